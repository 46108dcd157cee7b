// Where UTF-8 is read, the block converter's sweep over stretches of
// lines that are well-formed UTF-8, for every level.
//
// Text that is UTF-8 is UTF-8 for long stretches, and every line of such a
// stretch comes out as a run of UTF-8 lines would: a line of ASCII without
// ESC comes out the same whichever way it is judged.  So the sweep needs
// no counts and no look at each line: it checks blocks for UTF-8 and ESC
// only, up to the first byte that spoils a line, and converts the whole
// lines before it as one run.  The lines from there on, up to a piece's
// length, go to the passes (conv/block_pass.h), which judge them line by
// line; then the sweep tries again.
#ifndef SUMI_CONV_BLOCK_UTF8_SWEEP_H
#define SUMI_CONV_BLOCK_UTF8_SWEEP_H

#include <cstdint>
#include <cstring>

#include "conv/block_pass.h"

namespace sumi {
namespace {

template <class ops>
struct utf8_sweep {
  typedef passes<ops> pass;

  // A stretch is converted soon after it is checked, so that the second
  // sweep finds it still in the cache; into UTF-8 it goes out as it is,
  // and may be longer.
  static const size_t STRETCH_MAX = pass::RUN_MAX;
  static const size_t COPY_MAX = 64 * 1024;
  // Lines handed to the passes at a time once a stretch has ended.
  static const size_t PIECE = 64 * 1024;

  // The end of the whole lines from p[at] on (at a line start) that are
  // UTF-8 or ASCII and hold no ESC, once they are about max long: at
  // itself if the first line is not such a line.  A line longer than max
  // is taken whole, as a run takes it.
  static size_t clean_end(const unsigned char* p, size_t n, size_t at,
                          size_t max) {
    size_t end = at;
    for (size_t q = at; q < n; q += 64) {
      uint64_t valid = valid_bits(n - q);
      utf8_masks u;
      if (q == 0) {
        // The text's first block, after bytes that continue no sequence.
        // Elsewhere the bytes before are a newline and what precedes it,
        // which make nothing due after the newline.
        alignas(64) unsigned char head[128] = {};
        memcpy(head + 64, p, 64);
        u = ops::utf8_check(head + 64);
      } else {
        u = ops::utf8_check(p + q);
      }
      uint64_t spoilt = (u.bad | ops::bytes_equal(p + q, ESC)) & valid;
      uint64_t nl = ops::bytes_equal(p + q, '\n') & valid;
      // A fault at a newline spoils the line that the newline ends.
      if (spoilt) nl &= (spoilt & (0 - spoilt)) - 1;
      if (nl) end = q + 64 - static_cast<size_t>(__builtin_clzll(nl));
      if (spoilt || (end > at && q + 64 - at >= max)) break;
    }
    return end;
  }

  // The end of the line that begins at or before p[at]: after its
  // newline, or n.
  static size_t line_end(const unsigned char* p, size_t at, size_t n) {
    const void* nl = memchr(p + at, '\n', n - at);
    return nl ? static_cast<size_t>(static_cast<const unsigned char*>(nl) - p) + 1
              : n;
  }

  // The text p[0..n) of whole lines, where UTF-8 is read.
  static int convert(const unsigned char* p, size_t n, out_stream* out,
                     int force_sjis) {
    const bool copies = out_code == OUT_UTF8;
    for (size_t i = 0; i < n;) {
      size_t e = clean_end(p, n, i, copies ? COPY_MAX : STRETCH_MAX);
      if (e > i) {
        int r = copies ? out_write(out, p + i, e - i)
                       : pass::flush(typename pass::run{p + i, p + e,
                                                        pass::UTF8_LINES},
                                     out, force_sjis);
        if (r < 0) return -1;
        i = e;
        continue;
      }
      size_t k = n - i <= PIECE ? n : line_end(p, i + PIECE, n);
      if (pass::convert(p + i, k - i, out, force_sjis) < 0) return -1;
      i = k;
    }
    return 0;
  }
};

}  // namespace
}  // namespace sumi

#endif
