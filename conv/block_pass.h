// The passes of the block converter, written once over a set of block
// operations ("ops") and compiled once per instruction set by the file of
// each level; conv/block.cpp and the CPU detection take only the
// declarations at the top.
//
// A block is 64 bytes, and every class of byte in it becomes a 64-bit
// mask, one bit a byte.  A pair start swallows the next byte, so the pair
// starts of a run of candidate bytes are its 1st, 3rd, 5th ... byte; they
// come from the candidates by one addition (see pair_starts).  A newline
// is neither a lead, a trail nor an EUC byte, so pairing starts afresh at
// every line and a whole buffer of lines can be paired in one sweep.
//
// A level's file defines no symbol but its converter: everything it
// compiles, from here and from the headers below, has internal linkage,
// so each level keeps its own copy built with its own instructions, and
// the linker never hands one level's copy to another (or to the plain
// code).  The test level_objects (cmake/level-objects.cmake) reads every
// level's object in every build to hold this.
#ifndef SUMI_CONV_BLOCK_PASS_H
#define SUMI_CONV_BLOCK_PASS_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/byte_ranges.h"
#include "common/bytes.h"
#include "conv/block.h"
#include "conv/kanji.h"
#include "conv/utf8.h"

namespace sumi {

// Shared by every level (conv/block.cpp).
unsigned char* block_scratch(size_t n);  // TEXT_PAD on both sides
int convert_exact(const unsigned char* p, size_t n, out_stream* out,
                  int force_sjis);

// A level's entry points, those of conv/block.h.
struct level_fns {
  int (*convert)(const unsigned char* p, size_t n, out_stream* out,
                 int force_sjis);
  int (*convert_judged)(const unsigned char* p, size_t n, out_stream* out,
                        line_code code);
  void (*count_judged)(const unsigned char* p, size_t n, stretch_counts* c);
};
extern const level_fns convert_scalar, convert_sse2, convert_avx2,
    convert_avx512, convert_vbmi2;

// What the processor offers, and each level's converter: one file for
// x86-64 (conv/cpu_x86.cpp), one for every other processor, chosen by
// the build.
bool cpu_has_level(int level);
const level_fns* level_converter(int level);

namespace {

// The byte classes of one block.
struct byte_masks {
  uint64_t lead;   // Shift-JIS lead, SJIS_LEAD_1 or SJIS_LEAD_2
  uint64_t trail;  // Shift-JIS trail, SJIS_TRAIL_1 or SJIS_TRAIL_2
  uint64_t euc;    // EUC byte, EUC_BYTES
  uint64_t sj1;    // lead counted for Shift-JIS, SJIS_COUNTED
  uint64_t eu1;    // first byte counted for EUC, EUC_COUNTED
  uint64_t nl;
  uint64_t esc;
  uint64_t hi;  // 0xF0-0xFF: a lead from here on has no JIS row
  uint64_t ss;  // EUC's single shifts 0x8E, 0x8F
};

const uint64_t EVEN_BITS = 0x5555555555555555ULL;

// Bytes of a block that belong to the text when left bytes remain.
inline uint64_t valid_bits(size_t left) {
  return left >= 64 ? ~0ULL : (1ULL << left) - 1;
}

// Bits set in x, for levels whose processors may lack popcnt (the
// compiler's own would call into its run-time library).
inline int count_bits_portable(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

// The pair starts among the candidate bytes cand (a candidate pairs with
// the byte after it).  *carry is 1 when the last byte of the previous
// block started a pair, which swallows this block's first byte.  In each
// run of candidates the starts are the bytes at an even distance from the
// run's first byte: adding that first bit flips exactly the runs that
// begin on an even bit (and the bit after each), whose starts are then
// the even bits, and the odd bits of the others.
inline uint64_t pair_starts(uint64_t cand, uint64_t* carry) {
  uint64_t c = cand & ~*carry;
  uint64_t firsts = c & ~(c << 1);
  uint64_t even_runs = (c + (firsts & EVEN_BITS)) ^ c;
  uint64_t starts = c & (even_runs ^ ~EVEN_BITS);
  *carry = starts >> 63;
  return starts;
}

// Leads (and their trails) of the Shift-JIS pairs of a sweep: the pairing
// of write_line, and of normalise_line for a line taken as Shift-JIS.
struct sjis_pairing {
  uint64_t carry = 0;
  void next(const byte_masks& m, uint64_t valid, const unsigned char* p,
            size_t left, uint64_t* lead, uint64_t* trail) {
    uint64_t t = m.trail & valid;
    uint64_t tn = t >> 1;
    if (left > 64) tn |= static_cast<uint64_t>(is_sjis_trail(p[64])) << 63;
    uint64_t before = carry;
    *lead = pair_starts(m.lead & valid & tn, &carry);
    *trail = (*lead << 1) | before;
  }
};

// Levels whose instructions can insert the shift sequences of a block all
// at once say so with an insert_shifts of their own.
template <class T, class = void>
struct inserts_shifts : std::false_type {};
template <class T>
struct inserts_shifts<T, decltype(void(&T::template insert_shifts<0, 0, 1>))>
    : std::true_type {};

// A block of 7-bit JIS at o: its converted bytes conv[0..end) (a buffer
// of 128 bytes, aligned to 64), with the shift sequence IN (LEN bytes of
// the word, first byte lowest) before each byte of shift_in and OUT before
// each other byte of shifts; then the new end of the output.  It may write
// up to 320 bytes from o.
template <class ops, uint32_t IN, uint32_t OUT, unsigned LEN>
inline unsigned char* put_shifts(const unsigned char* conv, uint64_t shift_in,
                                 uint64_t shifts, unsigned end,
                                 unsigned char* o) {
  if constexpr (inserts_shifts<ops>::value) {
    return ops::template insert_shifts<IN, OUT, LEN>(conv, shift_in, shifts,
                                                     end, o);
  } else {
    const uint32_t in_word = IN, out_word = OUT;
    unsigned from = 0;
    while (shifts) {
      unsigned at = static_cast<unsigned>(__builtin_ctzll(shifts));
      memcpy(o, conv + from, 64);
      o += at - from;
      memcpy(o, (shift_in >> at) & 1 ? &in_word : &out_word, 4);
      o += LEN;
      from = at;
      shifts &= shifts - 1;
    }
    memcpy(o, conv + from, 64);
    return o + (end - from);
  }
}

// The UTF-8 passes, in conv/block_utf8.h (included at the end, as they
// build on what is above).
template <class ops>
struct utf8_passes;

// Where the inner loops below make no calls, the compiler keeps their
// constants in vector registers, which no call preserves; so each pass
// first sees how much fits in the output buffer, converts that much
// without a call, and flushes outside.
template <class ops>
struct passes {
  typedef utf8_passes<ops> utf8;

  // The blocks of a length-preserving pass, block(i, o) converting the 64
  // bytes from i to o, in stretches the output buffer holds.
  template <class block_fn>
  static int blockwise(size_t n, out_stream* out, block_fn block) {
    for (size_t i = 0; i < n;) {
      if (out->cap - out->len < 64 && out_flush(out) < 0) return -1;
      size_t stop = i + (out->cap - out->len) / 64 * 64;
      if (stop > n) stop = n;
      unsigned char* o = out->buf + out->len;
      for (; i < stop; i += 64, o += 64) block(i, o);
      out->len = static_cast<size_t>(o - out->buf) - (i - stop);
    }
    return 0;
  }

  // A Shift-JIS block in EUC (see sjis_to_euc), for that pass and for the
  // sweep (conv/block_sweep.h): its bytes at o, then the new end of the
  // output.  lead and trail are the bytes of the block's pairs, and end
  // how many of its bytes are text; lost holds the leads of its pairs
  // written as the GETA MARK, grown the bytes that gained SS2.
  struct euc_blocks {
    uint64_t geta_carry = 0;  // the previous block ended with a GETA lead
    uint64_t grown = 0, lost = 0;
    unsigned char* block(const unsigned char* p, const byte_masks& m,
                         uint64_t valid, uint64_t lead, uint64_t trail,
                         unsigned end, unsigned char* o) {
      ops::to_jis(p, lead, trail, 0x80, o);
      uint64_t geta = lead & m.hi;
      // 0xA1-0xDF outside pairs, and the rare 0xFD-0xFE, sorted below.
      uint64_t kana = m.euc & ~m.lead & ~trail & valid;
      lost = geta;
      grown = 0;
      unsigned char* next = o + end;
      if (geta | geta_carry | kana) {
        for (uint64_t k = kana; k; k &= k - 1)
          if (p[__builtin_ctzll(k)] <= KANA_BYTES.hi) grown |= k & -k;
        next = rewrite_euc(p, end, o, geta, (geta << 1) | geta_carry, kana);
      }
      geta_carry = geta >> 63;
      return next;
    }
  };

  // A Shift-JIS block in 7-bit JIS (see sjis_to_jis), as euc_blocks is;
  // shifts holds the bytes a shift sequence goes before, shift_in those
  // of them after which kanji begin.
  template <uint32_t IN, uint32_t OUT, unsigned LEN>
  struct jis_blocks {
    uint64_t after_pair = 0;  // the previous block ended with a trail byte
    uint64_t geta_carry = 0;  // and the pair it ended was a GETA MARK
    uint64_t shift_in = 0, shifts = 0, lost = 0;
    alignas(64) unsigned char conv[128] = {};
    unsigned char* block(const unsigned char* p, const byte_masks& m,
                         uint64_t valid, uint64_t lead, uint64_t trail,
                         unsigned end, unsigned char* o) {
      ops::to_jis(p, lead, trail, 0, conv);
      // A pair with no JIS row is the GETA MARK, which no arithmetic
      // gives; its trail may begin the next block.
      uint64_t geta = lead & m.hi;
      if (geta | geta_carry) {
        for (uint64_t g = (geta << 1) | geta_carry; g; g &= g - 1)
          conv[__builtin_ctzll(g)] = GETA_JIS.second;
        for (uint64_t g = geta; g; g &= g - 1)
          conv[__builtin_ctzll(g)] = GETA_JIS.first;
      }
      lost = geta;
      geta_carry = geta >> 63;
      uint64_t prev_trail = (trail << 1) | after_pair;
      after_pair = trail >> 63;
      // Kanji-in before a pair that follows a single byte (or starts the
      // text), kanji-out before a single byte that follows a pair.
      shift_in = lead & ~prev_trail;
      shifts = shift_in | (valid & ~(lead | trail) & prev_trail);
      return put_shifts<ops, IN, OUT, LEN>(conv, shift_in, shifts, end, o);
    }
  };

  // A Shift-JIS text in EUC.  Two things break the byte-for-byte
  // arithmetic, both rare: a pair with no JIS row becomes the GETA MARK,
  // and a half-width katakana gains the SS2 byte in front; a block with
  // either is rewritten from its converted bytes one at a time.
  static int sjis_to_euc(const unsigned char* p, size_t n, out_stream* out) {
    // Every byte a katakana doubles the block.
    const size_t block_max = 128;
    sjis_pairing pairs;
    euc_blocks w;
    for (size_t i = 0; i < n;) {
      if (out->cap - out->len < block_max && out_flush(out) < 0) return -1;
      unsigned char* o = out->buf + out->len;
      unsigned char* o_stop = out->buf + out->cap - block_max;
      for (; i < n && o <= o_stop; i += 64) {
        size_t left = n - i;
        uint64_t valid = valid_bits(left);
        byte_masks m = ops::classify(p + i);
        uint64_t lead, trail;
        pairs.next(m, valid, p + i, left, &lead, &trail);
        unsigned end = left < 64 ? static_cast<unsigned>(left) : 64;
        o = w.block(p + i, m, valid, lead, trail, end, o);
        if (w.lost) lost_chars += static_cast<size_t>(ops::count(w.lost));
      }
      out->len = static_cast<size_t>(o - out->buf);
    }
    return 0;
  }

  // The block's first end bytes again, from their conversion at o.
  static unsigned char* rewrite_euc(const unsigned char* p, unsigned end,
                                    unsigned char* o, uint64_t geta,
                                    uint64_t geta_trail, uint64_t kana) {
    unsigned char conv[64];
    memcpy(conv, o, 64);
    for (unsigned k = 0; k < end; ++k) {
      uint64_t bit = 1ULL << k;
      if (geta & bit) {
        *o++ = static_cast<unsigned char>(GETA_JIS.first | 0x80);
      } else if (geta_trail & bit) {
        *o++ = static_cast<unsigned char>(GETA_JIS.second | 0x80);
      } else if ((kana & bit) && p[k] <= 0xDF) {
        o[0] = EUC_SS2;
        o[1] = p[k];
        o += 2;
      } else {
        *o++ = conv[k];
      }
    }
    return o;
  }

  // A Shift-JIS text in 7-bit JIS: pairs become their JIS bytes, with
  // kanji-in (IN) before a pair that follows a single byte (or starts the
  // text) and kanji-out (OUT) before a single byte that follows a pair;
  // both sequences are LEN bytes of their words, first byte lowest.
  template <uint32_t IN, uint32_t OUT, unsigned LEN>
  static int sjis_to_jis(const unsigned char* p, size_t n, out_stream* out) {
    // A block grows at most to 64 bytes and three per shift (two shifts
    // every three bytes), and the last copy may run 64 bytes on.
    const size_t block_max = 320;
    sjis_pairing pairs;
    jis_blocks<IN, OUT, LEN> w;
    for (size_t i = 0; i < n;) {
      if (out->cap - out->len < block_max && out_flush(out) < 0) return -1;
      unsigned char* o = out->buf + out->len;
      unsigned char* o_stop = out->buf + out->cap - block_max;
      for (; i < n && o <= o_stop; i += 64) {
        size_t left = n - i;
        uint64_t valid = valid_bits(left);
        byte_masks m = ops::classify(p + i);
        uint64_t lead, trail;
        pairs.next(m, valid, p + i, left, &lead, &trail);
        unsigned end = left < 64 ? static_cast<unsigned>(left) : 64;
        o = w.block(p + i, m, valid, lead, trail, end, o);
        if (w.lost) lost_chars += static_cast<size_t>(ops::count(w.lost));
      }
      out->len = static_cast<size_t>(o - out->buf);
    }
    return 0;
  }

  // The Shift-JIS form of an EUC text, into out.
  static int euc_to_sjis(const unsigned char* p, size_t n, out_stream* out) {
    uint64_t carry = 0;
    return blockwise(n, out, [&](size_t i, unsigned char* o) {
      size_t left = n - i;
      uint64_t e = ops::classify(p + i).euc & valid_bits(left);
      uint64_t en = e >> 1;
      if (left > 64) en |= static_cast<uint64_t>(is_euc_byte(p[i + 64])) << 63;
      uint64_t before = carry;
      uint64_t lead = pair_starts(e & en, &carry);
      ops::to_sjis(p + i, lead, (lead << 1) | before, o);
    });
  }

  static int copy(const unsigned char* p, size_t n, out_stream* out) {
    while (n) {
      if (out->len == out->cap && out_flush(out) < 0) return -1;
      size_t k = out->cap - out->len < n ? out->cap - out->len : n;
      memcpy(out->buf + out->len, p, k);
      out->len += k;
      p += k;
      n -= k;
    }
    return 0;
  }

  // A Shift-JIS text (normalised already) in out_code; src is the input
  // it was made from byte for byte (itself, or EUC by euc_to_sjis), which
  // the UTF-8 writer asks what a failed pair's second byte was.
  static int write_sjis(const unsigned char* p, size_t n, out_stream* out) {
    return write_sjis(p, n, out, p);
  }
  static int write_sjis(const unsigned char* p, size_t n, out_stream* out,
                        const unsigned char* src) {
    switch (out_code) {
      case OUT_SJIS: return copy(p, n, out);
      case OUT_EUC: return sjis_to_euc(p, n, out);
      // ESC $ B, ESC ( J; ESC $ @, ESC ( H; ESC K, ESC H.
      case OUT_JIS83: return sjis_to_jis<0x42241B, 0x4A281B, 3>(p, n, out);
      case OUT_JIS78: return sjis_to_jis<0x40241B, 0x48281B, 3>(p, n, out);
      case OUT_UTF8: return utf8::sjis_to_utf8(p, n, out, src);
      default: return sjis_to_jis<0x4B1B, 0x481B, 2>(p, n, out);
    }
  }

  // How a line is handled: as it is judged, unless only the plain
  // converter follows it: a line with an ESC, and a line of EUC with a
  // single shift (a katakana, or a JIS X 0212 kanji that becomes a GETA
  // MARK; both change the line's length).  A line without pairs of either
  // code comes out the same whichever way it is judged; where UTF-8 is
  // read, a line of ASCII without ESC comes out the same as UTF-8 too.
  enum line_kind {
    NONE, SJIS_LINES, EUC_LINES, EXACT_LINES, ANY_LINES, UTF8_LINES,
    ASCII_LINES
  };

  // The pair starts of the line read so far, of every kind and of the two
  // kinds that count, its ESC bytes, and where UTF-8 is read its bytes that
  // are not well-formed UTF-8 and its bytes outside ASCII.
  struct line_counts {
    size_t pairs, sj, eu;
    uint64_t esc, ss, bad, wide;
    bool partial;  // a group scanned for UTF-8 alone gave no pairs
  };

  // What the first sweep gives of a block: its pair starts, of every kind
  // and of the two kinds that count, its ESC, single shift and newline
  // bytes, and where UTF-8 is read its utf8_masks.
  struct block_bits {
    uint64_t starts, sj, eu, esc, ss, nl, bad, wide;
  };

  static bool reads_utf8(int force_sjis) { return read_utf8 && !force_sjis; }

  // Where UTF-8 is read, every line is first checked for it: a UTF-8 line
  // need not hold a pair of either code.  The masks settle a line that
  // ends in a newline; the text's last line may end inside a sequence,
  // whose fault would show only past the text, so it is read through.
  static int kind_of(const line_counts& c, const unsigned char* line,
                     const unsigned char* end, int force_sjis) {
    if (reads_utf8(force_sjis)) {
      bool utf8 = end[-1] == '\n'
                      ? c.wide && !c.bad
                      : utf8_line_valid(line, static_cast<size_t>(end - line));
      if (utf8) return UTF8_LINES;
      if (!c.wide && !c.esc) return ASCII_LINES;
    }
    if (c.esc) return EXACT_LINES;
    return c.partial ? legacy_kind(recount(line, end), force_sjis)
                     : legacy_kind(c, force_sjis);
  }

  // The kind of a line that is not read as UTF-8, from its counts alone
  // (the one sweep of the legacy codes asks this too).
  static int legacy_kind(const line_counts& c, int force_sjis) {
    if (c.esc) return EXACT_LINES;
    if (c.pairs == 0) return ANY_LINES;
    if (force_sjis || c.sj >= c.eu) return SJIS_LINES;
    return c.ss ? EXACT_LINES : EUC_LINES;
  }

  // Consecutive lines of one kind, converted in one call; kept short
  // enough that the second sweep finds them still in the cache.
  struct run {
    const unsigned char* start;
    const unsigned char* end;
    int kind;
  };
  static const size_t RUN_MAX = 16 * 1024;

  static int flush(const run& r, out_stream* out, int force_sjis) {
    size_t n = static_cast<size_t>(r.end - r.start);
    switch (r.kind) {
      case SJIS_LINES:
        return write_sjis(r.start, n, out);
      case EUC_LINES: {
        if (out_code == OUT_SJIS) return euc_to_sjis(r.start, n, out);
        unsigned char* s = block_scratch(n);
        out_stream mid = {-1, s, 0, n + OUT_ROOM};
        euc_to_sjis(r.start, n, &mid);
        return write_sjis(s, n, out, r.start);
      }
      case EXACT_LINES:
        return convert_exact(r.start, n, out, force_sjis);
      case UTF8_LINES: {
        if (out_code == OUT_UTF8) return copy(r.start, n, out);
        if (out_code == OUT_SJIS)
          return utf8::utf8_to_legacy(r.start, n, out, unicode_sjis_forms());
        if (out_code == OUT_EUC)
          return utf8::utf8_to_legacy(r.start, n, out, unicode_euc_forms());
        unsigned char* s = block_scratch(n);
        out_stream mid = {-1, s, 0, n + OUT_ROOM};
        utf8::utf8_to_legacy(r.start, n, &mid, unicode_sjis_forms());
        return write_sjis(s, mid.len, out);
      }
    }
    return 0;
  }

  // A stretch of a line judged already (convert_judged): one run of its
  // kind, which needs no line to end in it.
  static int judged(const unsigned char* p, size_t n, out_stream* out,
                    line_code code) {
    static const int kinds[] = {SJIS_LINES, EUC_LINES, UTF8_LINES};
    return flush(run{p, p + n, kinds[code]}, out, 0);
  }

  static int take(run* r, const unsigned char* line, const unsigned char* end,
                  int kind, out_stream* out, int force_sjis) {
    // A line without pairs comes out alike in a run of either legacy code,
    // but not as UTF-8, which it is not, unless it is ASCII.
    bool legacy = r->kind == SJIS_LINES || r->kind == EUC_LINES;
    bool joins = kind == r->kind ||
                 ((kind == ANY_LINES || kind == ASCII_LINES) && legacy) ||
                 (kind == ASCII_LINES && r->kind == UTF8_LINES);
    if (joins &&
        static_cast<size_t>(end - r->start) <= RUN_MAX) {
      r->end = end;
      return 0;
    }
    if (flush(*r, out, force_sjis) < 0) return -1;
    *r = {line, end,
          kind == ANY_LINES || kind == ASCII_LINES ? SJIS_LINES : kind};
    return 0;
  }

  // Whether a line that ends in a block at a newline of nl is UTF-8: one
  // with a wide byte and no bad one, the first line taking c's too.  For
  // all lines at once: the first byte of m or nl from each line's start on
  // is the one a subtraction of the starts borrows from, and the line has
  // none of m just when that byte is its newline, not in m.
  static bool utf8_line_ends(const line_counts& c, uint64_t nl, uint64_t bad,
                             uint64_t wide) {
    uint64_t starts = (nl << 1) | 1;
    auto without = [&](uint64_t m) {
      uint64_t y = m | nl;
      return y & ~(y - starts) & nl & ~m;
    };
    uint64_t no_bad = without(bad), no_wide = without(wide);
    uint64_t first = nl & (0 - nl);
    if (c.bad) no_bad &= ~first;
    if (c.wide) no_wide &= ~first;
    return (nl & ~no_wide & no_bad) != 0;
  }

  // Whether every line that ends in a block is of the run's kind (or of
  // any kind), so that the run takes them all without a look at each:
  // for Shift-JIS, no EUC count; for EUC, every pair start an EUC count,
  // so a line either counts for EUC or has no pairs.  Where UTF-8 is
  // read, no such line may be UTF-8; and a run of UTF-8 takes lines with
  // no bad byte (UTF-8 or ASCII) as long as no ESC asks for a look.
  static bool same_kind(const run& r, const line_counts& c,
                        const block_bits& b, int force_sjis) {
    if (b.esc || c.esc) return false;
    if (c.partial && r.kind != UTF8_LINES) return false;
    if (reads_utf8(force_sjis)) {
      if (r.kind == UTF8_LINES) {
        uint64_t through = ~0ULL >> __builtin_clzll(b.nl);
        return !c.bad && !(b.bad & through);
      }
      if (utf8_line_ends(c, b.nl, b.bad, b.wide)) return false;
    }
    if (r.kind == SJIS_LINES) return force_sjis || (!b.eu && !c.eu);
    if (r.kind == EUC_LINES)
      return !b.sj && !(b.starts & ~b.eu) && c.pairs == c.eu;
    return false;
  }

  // Adds the bits of b within mask to the line's.
  static void count(line_counts* c, const block_bits& b, uint64_t mask) {
    c->pairs += static_cast<size_t>(ops::count(b.starts & mask));
    c->sj += static_cast<size_t>(ops::count(b.sj & mask));
    c->eu += static_cast<size_t>(ops::count(b.eu & mask));
    c->esc |= b.esc & mask;
    c->ss |= b.ss & mask;
    c->bad |= b.bad & mask;
    c->wide |= b.wide & mask;
  }

  // The same from the legacy codes' masks alone, for the one sweep.
  static void count(line_counts* c, uint64_t starts, uint64_t sj_bits,
                    uint64_t eu_bits, uint64_t esc_bits, uint64_t ss_bits) {
    c->pairs += static_cast<size_t>(ops::count(starts));
    c->sj += static_cast<size_t>(ops::count(sj_bits));
    c->eu += static_cast<size_t>(ops::count(eu_bits));
    c->esc |= esc_bits;
    c->ss |= ss_bits;
  }

  static constexpr line_counts NO_COUNTS = {0, 0, 0, 0, 0, 0, 0, false};

  static const size_t GROUP = 64;  // blocks scanned before they are used

  // The first sweep finds the pairs of either code together, as the
  // detection rules do, and counts the pair starts that are common EUC
  // (0xA1-0xCF) or common Shift-JIS (0x81-0x97).  The shift sequences need
  // no care here: their bytes are ASCII, which never starts or ends a pair.
  // The block at p has n bytes of the text from there.
  static block_bits legacy_bits(const unsigned char* p, size_t n,
                                uint64_t* carry) {
    uint64_t valid = valid_bits(n);
    byte_masks m = ops::classify(p);
    uint64_t lead = m.lead & valid, trail = m.trail & valid;
    uint64_t e = m.euc & valid;
    uint64_t tn = trail >> 1, en = e >> 1;
    if (n > 64) {
      tn |= static_cast<uint64_t>(is_sjis_trail(p[64])) << 63;
      en |= static_cast<uint64_t>(is_euc_byte(p[64])) << 63;
    }
    uint64_t starts = pair_starts((lead & tn) | (e & en), carry);
    return {starts, starts & m.sj1, starts & m.eu1, m.esc & valid,
            m.ss & valid, m.nl & valid, 0, 0};
  }

  // Where UTF-8 is read, the sweep also finds the bytes that tell UTF-8
  // lines; first, when set, stands for p's first block with nothing before
  // it.  Within a run of UTF-8 lines it finds those alone (pairs false):
  // most lines are UTF-8 again, and the rare line that is not has its pairs
  // counted when it is judged.  The pairing after such a group starts
  // afresh, as it does at every line.
  static void scan(const unsigned char* p, size_t n, size_t blocks,
                   block_bits* bits, uint64_t* carry, bool utf8, bool pairs,
                   const unsigned char* first) {
    for (size_t k = 0; k < blocks; ++k, p += 64, n -= 64) {
      uint64_t valid = valid_bits(n);
      if (pairs) {
        bits[k] = legacy_bits(p, n, carry);
      } else {
        bits[k] = {0, 0, 0, ops::bytes_equal(p, ESC) & valid, 0,
                   ops::bytes_equal(p, '\n') & valid, 0, 0};
      }
      if (utf8) {
        auto u = ops::utf8_check(k == 0 && first ? first : p);
        bits[k].bad = u.bad & valid;
        bits[k].wide = u.wide & valid;
      }
    }
    if (!pairs) *carry = 0;
  }

  // What count_judged adds for p[0..n).
  static void count_judged(const unsigned char* p, size_t n,
                           stretch_counts* c) {
    uint64_t carry = 0, bad = 0, wide = 0;
    for (size_t i = 0; i < n; i += 64) {
      block_bits b = legacy_bits(p + i, n - i, &carry);
      c->sjis += static_cast<size_t>(ops::count(b.sj));
      c->euc += static_cast<size_t>(ops::count(b.eu));
      if (read_utf8) {
        uint64_t valid = valid_bits(n - i);
        auto u = ops::utf8_check(p + i);
        bad |= u.bad & valid;
        wide |= u.wide & valid;
      }
    }
    c->bad = c->bad || bad;
    c->wide = c->wide || wide;
  }

  // The counts of the line from line to end, which the sweep left out.
  static line_counts recount(const unsigned char* line,
                             const unsigned char* end) {
    line_counts c = NO_COUNTS;
    uint64_t carry = 0;
    for (const unsigned char* b = line; b < end; b += 64)
      count(&c, legacy_bits(b, static_cast<size_t>(end - b), &carry), ~0ULL);
    return c;
  }

  // Then each line is judged, and whole lines of a kind are gathered into
  // runs.
  static int convert(const unsigned char* p, size_t n, out_stream* out,
                     int force_sjis) {
    run r = {p, p, NONE};
    const unsigned char* line = p;
    line_counts c = NO_COUNTS;
    uint64_t carry = 0;
    block_bits group[GROUP];
    bool utf8 = reads_utf8(force_sjis);
    // The text's first block, after bytes that continue no sequence.
    alignas(64) unsigned char head[128] = {};
    if (utf8) memcpy(head + 64, p, 64);
    for (size_t g = 0; g < n; g += GROUP * 64) {
      size_t blocks = (n - g + 63) / 64;
      if (blocks > GROUP) blocks = GROUP;
      // A group that a run of UTF-8 reaches is scanned for UTF-8 alone,
      // and leaves the line under way without its pairs.
      bool pairs = !utf8 || r.kind != UTF8_LINES;
      scan(p + g, n - g, blocks, group, &carry, utf8, pairs,
           g == 0 ? head + 64 : nullptr);
      if (!pairs) c.partial = true;
      for (size_t k = 0; k < blocks; ++k) {
        const unsigned char* block = p + g + k * 64;
        block_bits b = group[k];
        if (b.nl && same_kind(r, c, b, force_sjis)) {
          int last = 63 - __builtin_clzll(b.nl);
          const unsigned char* end = block + last + 1;
          if (static_cast<size_t>(end - r.start) <= RUN_MAX) {
            r.end = line = end;
            c = NO_COUNTS;
            c.partial = !pairs;
            if (last < 63) count(&c, b, ~0ULL << (last + 1));
            continue;
          }
        }
        uint64_t done = 0;
        for (uint64_t nl = b.nl; nl; nl &= nl - 1) {
          uint64_t upto = ~0ULL >> (63 - __builtin_ctzll(nl));
          count(&c, b, upto & ~done);
          done = upto;
          const unsigned char* end = block + __builtin_ctzll(nl) + 1;
          if (take(&r, line, end, kind_of(c, line, end, force_sjis), out,
                   force_sjis) < 0)
            return -1;
          line = end;
          c = NO_COUNTS;
          c.partial = !pairs;
        }
        count(&c, b, ~done);
      }
    }
    if (line < p + n &&
        take(&r, line, p + n, kind_of(c, line, p + n, force_sjis), out,
             force_sjis) < 0)
      return -1;
    return flush(r, out, force_sjis);
  }
};

}  // namespace
}  // namespace sumi

#include "conv/block_utf8.h"

#endif
