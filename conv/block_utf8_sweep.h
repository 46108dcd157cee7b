// Where UTF-8 is read, the block converter's sweep over stretches of
// lines, for every level.
//
// Text is UTF-8, or not, for long stretches.  Every line of a stretch of
// UTF-8 comes out as a run of UTF-8 lines would (a line of ASCII without
// ESC comes out the same whichever way it is judged), so such a stretch
// needs no counts and no look at each line: its blocks are checked for
// UTF-8 and ESC alone, up to the first byte that spoils a line, and the
// whole lines before it are converted as one run.  Other lines go to the
// one sweep of the legacy codes (conv/block_sweep.h), which checks them
// for UTF-8 from the same blocks as it judges them, and stops at a line
// that is UTF-8 as at a line of another kind.  A line that is neither
// (UTF-8 with an ESC, or the text's last line without its newline) goes to
// the passes (conv/block_pass.h), which judge it as they judge every line.
#ifndef SUMI_CONV_BLOCK_UTF8_SWEEP_H
#define SUMI_CONV_BLOCK_UTF8_SWEEP_H

#include <cstdint>
#include <cstring>

#include "conv/block_sweep.h"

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

  // The UTF-8 masks of the block at p[q].
  static utf8_masks check(const unsigned char* p, size_t q) {
    return sweep<ops>::utf8_at(p, p + q);
  }

  // The end of the last line in p[at..stop), or at if none ends there.
  static size_t last_line_end(const unsigned char* p, size_t at, size_t stop) {
    while (stop > at) {
      size_t q = stop - at > 64 ? stop - 64 : at;
      uint64_t nl = ops::bytes_equal(p + q, '\n') & valid_bits(stop - q);
      if (nl) return q + 64 - static_cast<size_t>(__builtin_clzll(nl));
      stop = q;
    }
    return at;
  }

  // The end of the whole lines from p[at] on (at a line start) that are
  // UTF-8 or ASCII and hold no ESC, once they are about max long: at
  // itself if the first line is not such a line.  A line longer than max
  // is taken whole, as a run takes it.  Up to max, the blocks are only
  // checked on the way, and the last line end before where the check
  // stops is found once (a fault at a newline spoils the line that the
  // newline ends); past it, a long line's blocks are searched for its end.
  static size_t clean_end(const unsigned char* p, size_t n, size_t at,
                          size_t max) {
    size_t q = at;
    for (; q < n; q += 64) {
      uint64_t valid = valid_bits(n - q);
      uint64_t spoilt = (check(p, q).bad | ops::bytes_equal(p + q, ESC)) & valid;
      if (spoilt)
        return last_line_end(p, at, q + static_cast<size_t>(__builtin_ctzll(spoilt)));
      if (q + 64 - at >= max) break;
    }
    if (q >= n) return last_line_end(p, at, n);
    size_t end = last_line_end(p, at, q + 64 < n ? q + 64 : n);
    if (end > at) return end;
    for (q += 64; q < n; q += 64) {
      uint64_t valid = valid_bits(n - q);
      uint64_t spoilt = (check(p, q).bad | ops::bytes_equal(p + q, ESC)) & valid;
      uint64_t nl = ops::bytes_equal(p + q, '\n') & valid;
      if (spoilt) nl &= (spoilt & (0 - spoilt)) - 1;
      if (nl) return q + 64 - static_cast<size_t>(__builtin_clzll(nl));
      if (spoilt) break;
    }
    return at;
  }

  typedef sweep<ops> legacy;

  // The text p[0..n) of whole lines, where UTF-8 is read.
  static int convert(const unsigned char* p, size_t n, out_stream* out,
                     int force_sjis) {
    const bool copies = out_code == OUT_UTF8;
    // The lines up to the last newline; the one after it, if any, is read
    // through to its end by the passes.
    size_t whole = n;
    while (whole && p[whole - 1] != '\n') --whole;
    int guess = pass::SJIS_LINES;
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
      if (i < whole) {
        size_t done;
        if (legacy::template lines_through<true>(p, i, whole, out, force_sjis,
                                                 &guess, &done) < 0)
          return -1;
        if (done > i) {
          i = done;
          continue;
        }
      }
      // A line of UTF-8 with ESC, or the last line without its newline.
      e = legacy::line_end(p, i, n);
      if (pass::convert(p + i, e - i, out, force_sjis) < 0) return -1;
      i = e;
    }
    return 0;
  }
};

}  // namespace
}  // namespace sumi

#endif
