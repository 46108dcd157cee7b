// Block operations for the block converter on instruction sets without mask
// registers (SSE2, AVX2): the block is worked in vectors of V::WIDTH
// bytes, and a class test yields a vector of 0x00 / 0xFF bytes that
// movemask turns into bits.  V supplies the few primitives; the formulas
// are here once for both.
#ifndef SUMI_CONV_BLOCK_LANES_H
#define SUMI_CONV_BLOCK_LANES_H

#include "conv/block_pass.h"

namespace sumi {
namespace {

template <class V>
struct lane_ops {
  typedef typename V::vec vec;
  static const int WIDTH = V::WIDTH;

  static int count(uint64_t x) { return V::count(x); }

  // lo - 1 - x is 255 - (x - lo), which is above 254 - (hi - lo) just when
  // x is in range; moved by 0x80 that is one signed compare, so two
  // instructions where an unsigned compare takes three.  The constants are
  // the one subtracted from and the one compared with, the places where
  // SSE2's two-operand forms need no copy of a register.
  static vec in_range(vec x, int lo, int hi) {
    vec v = V::sub(V::byte(lo + 0x7F), x);
    return V::gt_signed(v, V::byte(0x7E - (hi - lo)));
  }
  static vec in_range(vec x, byte_range r) { return in_range(x, r.lo, r.hi); }
  // A range from 0x80 on is, as signed bytes, -128 to r.hi - 256: one
  // compare.
  static vec in_high_range(vec x, byte_range r) {
    return V::gt_signed(V::byte(r.hi - 255), x);
  }
  static_assert(SJIS_TRAIL_2.lo == 0x80, "in_high_range fits the trails");
  static vec at_least(vec x, int lo) { return V::eq(V::max_u(x, V::byte(lo)), x); }
  // at_least of x, given xs = x + 0x80 (one addition shared by several
  // tests of x).
  static vec at_least_moved(vec xs, int lo) {
    return V::gt_signed(xs, V::byte(lo - 0x81));
  }
  static vec negative(vec x) { return V::gt_signed(V::byte(0), x); }

  // The test of each byte of a block's trails: a trail follows its lead,
  // so the tests of the leads one byte on, the first coming from the
  // previous vector, or for the block's first byte from bit 0 of trail
  // (a pair begun in the previous block).
  struct trail_tests {
    vec prev;
    explicit trail_tests(uint64_t trail)
        : prev(V::expand(static_cast<uint32_t>(trail & 1) << (WIDTH - 1))) {}
    vec next(vec lead) {
      vec t = V::follow(lead, prev);
      prev = lead;
      return t;
    }
  };

  static byte_masks classify(const unsigned char* p) {
    byte_masks m = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 64; k += WIDTH) {
      vec x = V::load(p + k);
      m.lead |= V::bits(V::or_(in_range(x, SJIS_LEAD_1), in_range(x, SJIS_LEAD_2))) << k;
      m.trail |= V::bits(V::or_(in_range(x, SJIS_TRAIL_1), in_high_range(x, SJIS_TRAIL_2))) << k;
      m.euc |= V::bits(in_range(x, EUC_BYTES)) << k;
      m.sj1 |= V::bits(in_range(x, SJIS_COUNTED)) << k;
      m.eu1 |= V::bits(in_range(x, EUC_COUNTED)) << k;
      m.nl |= V::bits(V::eq(x, V::byte('\n'))) << k;
      m.esc |= V::bits(V::eq(x, V::byte(ESC))) << k;
      m.hi |= V::bits(at_least(x, SJIS_NO_JIS)) << k;
      m.ss |= V::bits(V::eq(V::or_(x, V::byte(1)), V::byte(0x8F))) << k;
    }
    return m;
  }

  // Where V can shuffle bytes, the UTF-8 writers pack a block's bytes
  // (conv/block_utf8.h).
  static const bool HAS_PACK = V::HAS_LOOKUP;
  static const bool HAS_EXPAND = V::HAS_LOOKUP;

  static void widen4(const unsigned char* p, uint32_t* out) { V::widen4(p, out); }

  // a where m has the byte, b elsewhere.
  static void bytes_by_mask(uint64_t m, int a, int b, unsigned char* out) {
    for (int k = 0; k < 64; k += WIDTH)
      V::store(out + k, V::blend(V::expand(static_cast<uint32_t>(m >> k)),
                                 V::byte(b), V::byte(a)));
  }

  static void shuffle16(const void* bytes, const unsigned char* order,
                        unsigned char* out) {
    V::shuffle16(bytes, order, out);
  }
  static size_t pack(const unsigned char* v, uint64_t keep, unsigned char* o) {
    return V::pack(v, keep, o);
  }

  // The code point of a sequence that would begin at each byte of
  // p[0..64): of two bytes, of three, and from a lead of four U+FFFF, which
  // has no form.  Worked out a byte at a time, high and low, and stored as
  // 16-bit numbers.
  static void code_points(const unsigned char* p, uint16_t* cps) {
    const vec six = V::byte(0x3F);
    for (int k = 0; k < 64; k += WIDTH) {
      const unsigned char* q = p + k;
      vec b0 = V::load(q), b1 = V::load(q + 1), b2 = V::load(q + 2);
      vec c1 = V::and_(b1, six), c2 = V::and_(b2, six);
      vec high3 = V::or_(V::template shl<4>(b0), V::template shr<2>(c1));
      vec low3 = V::or_(V::template shl<6>(b1), c2);
      vec high2 = V::template shr<2>(V::and_(b0, V::byte(0x1F)));
      vec low2 = V::or_(V::template shl<6>(b0), c1);
      vec b0s = V::add(b0, V::byte(0x80));
      vec three = at_least_moved(b0s, 0xE0), four = at_least_moved(b0s, 0xF0);
      V::store_words(cps + k, V::or_(V::blend(three, low2, low3), four),
                     V::or_(V::blend(three, high2, high3), four));
    }
  }

  static sjis_masks sjis_bytes(const unsigned char* p) {
    sjis_masks m = {0, 0, 0};
    for (int k = 0; k < 64; k += WIDTH) {
      vec x = V::load(p + k);
      vec wide = negative(x);
      vec lead = V::or_(in_range(x, SJIS_LEAD_1), in_range(x, SJIS_LEAD_2));
      m.lead |= V::bits(lead) << k;
      m.pairs_with |= V::bits(V::or_(in_range(x, SJIS_TRAIL_1), wide)) << k;
      m.wide |= V::bits(wide) << k;
    }
    return m;
  }

  // The place in sjis_utf8_forms of a character at each byte of p[0..64):
  // of the pair that begins there where starts has it, of the byte alone
  // elsewhere.  The rows of sjis_lead_rows are the lead bytes in order,
  // 0x81-0x9F from row 1 and 0xE0-0xFC from row 0x20.
  static void sjis_form_places(const unsigned char* p, uint64_t starts,
                               uint64_t, uint16_t* places) {
    for (int k = 0; k < 64; k += WIDTH) {
      vec c = V::load(p + k), d = V::load(p + k + 1);
      vec pair = V::expand(static_cast<uint32_t>(starts >> k));
      vec row = V::sub(V::sub(c, V::byte(0x80)),
                       V::and_(at_least(c, 0xE0), V::byte(0x40)));
      V::store_words(places + k, V::blend(pair, c, d),
                     V::blend(pair, V::byte(SINGLE_BYTES_ROW), row));
    }
  }

  // The bytes of p[0..64) that are b.
  static uint64_t bytes_equal(const unsigned char* p, int b) {
    uint64_t m = 0;
    for (int k = 0; k < 64; k += WIDTH)
      m |= V::bits(V::eq(V::load(p + k), V::byte(b))) << k;
    return m;
  }

  // The bytes of p[0..64) from lo on.
  static uint64_t bytes_from(const unsigned char* p, int lo) {
    uint64_t w = 0;
    for (int k = 0; k < 64; k += WIDTH)
      w |= V::bits(at_least(V::load(p + k), lo)) << k;
    return w;
  }

  // 0x80-0xBF, the bytes that are -128 to -65 as signed bytes.
  static vec continuation(vec x) { return V::gt_signed(V::byte(0xC0), x); }

  // The test of utf8_masks (conv/block_utf8.h) with x's three bytes before
  // it loaded from memory: by the tables there where V has a byte shuffle,
  // by comparisons otherwise.
  static utf8_masks utf8_check(const unsigned char* p) {
    if constexpr (V::HAS_LOOKUP) {
      return utf8_check_by_tables(p);
    } else {
      return utf8_check_by_tests(p);
    }
  }

  // A fault in a pair is a bit the three entries share; the continuation
  // byte due after two or three bytes turns the bit of TWO_CONTS over, so
  // that it stands for a fault exactly where set.
  static utf8_masks utf8_check_by_tables(const unsigned char* p) {
    utf8_masks u = {0, 0};
    const vec move = V::byte(0x80), low = V::byte(0x0F);
    const uint64_t lane = (1ULL << WIDTH) - 1;
    for (int k = 0; k < 64; k += WIDTH) {
      const unsigned char* q = p + k;
      vec x = V::load(q), a = V::load(q - 1);
      vec b = V::load(q - 2), c = V::load(q - 3);
      vec faults = V::and_(
          V::and_(V::lookup(FAULTS_BY_HIGH_BEFORE, V::high_nibble(a)),
                  V::lookup(FAULTS_BY_LOW_BEFORE, V::and_(a, low))),
          V::lookup(FAULTS_BY_HIGH, V::high_nibble(x)));
      vec due = V::and_(
          continuation(a), V::or_(at_least_moved(V::add(b, move), 0xE0),
                                  at_least_moved(V::add(c, move), 0xF0)));
      vec bad = V::xor_(faults, V::and_(due, move));
      u.bad |= (V::bits(V::eq(bad, V::byte(0))) ^ lane) << k;
      u.wide |= V::bits(negative(x)) << k;
    }
    return u;
  }

  // The lead tests on the values moved by 0x80.
  static utf8_masks utf8_check_by_tests(const unsigned char* p) {
    utf8_masks u = {0, 0};
    const vec move = V::byte(0x80);
    for (int k = 0; k < 64; k += WIDTH) {
      const unsigned char* q = p + k;
      vec x = V::load(q), a = V::load(q - 1);
      vec b = V::load(q - 2), c = V::load(q - 3);
      vec after_one = V::and_(
          continuation(a), V::or_(at_least_moved(V::add(b, move), 0xE0),
                                  at_least_moved(V::add(c, move), 0xF0)));
      vec due = V::or_(at_least_moved(V::add(a, move), 0xC0), after_one);
      vec bad = V::xor_(due, continuation(x));
      vec xs = V::add(x, move);
      bad = V::or_(bad, at_least_moved(xs, 0xF5));
      bad = V::or_(bad, V::eq(V::or_(x, V::byte(1)), V::byte(0xC1)));
      vec below_a0 = V::gt_signed(V::byte(0xA0 - 0x80), xs);
      vec below_90 = V::gt_signed(V::byte(0x90 - 0x80), xs);
      bad = V::or_(bad, V::blend(below_a0, V::eq(a, V::byte(0xED)),
                                 V::eq(a, V::byte(0xE0))));
      bad = V::or_(bad, V::blend(below_90, V::eq(a, V::byte(0xF4)),
                                 V::eq(a, V::byte(0xF0))));
      u.bad |= V::bits(bad) << k;
      u.wide |= V::bits(negative(x)) << k;
    }
    return u;
  }

  static_assert(SJIS_LEAD_1.hi < 0xC0 && SJIS_LEAD_2.lo >= 0xC0,
                "bit 6 tells the two lead ranges apart");

  // The arithmetic of avx512_ops::to_jis; a true test is -1 in each byte,
  // so subtracting it adds one.  The trails are the leads moved on a
  // byte, with a pair begun in the previous block in bit 0.
  static void to_jis(const unsigned char* p, uint64_t lead, uint64_t trail,
                     int add, unsigned char* o) {
    trail_tests trails(trail);
    for (int k = 0; k < 64; k += WIDTH) {
      vec x = V::load(p + k), next = V::load(p + k + 1);
      vec xs = V::add(x, V::byte(0x80));
      vec a = V::and_(x, V::byte(0xBF));
      vec l = V::add(V::add(a, a), V::byte(add - 0xE1));
      l = V::sub(l, at_least_moved(V::add(next, V::byte(0x80)), 0x9F));
      vec t = V::add(x, V::byte(add - 0x1F));
      t = V::add(t, negative(x));
      t = V::sub(t, V::and_(at_least_moved(xs, 0x9F), V::byte(0x5E)));
      vec lead_test = V::expand(static_cast<uint32_t>(lead >> k));
      vec r = V::blend(lead_test, x, l);
      r = V::blend(trails.next(lead_test), r, t);
      V::store(o + k, r);
    }
  }

  // The arithmetic of avx512_ops::to_sjis, the trails found as in to_jis.
  static void to_sjis(const unsigned char* p, uint64_t lead, uint64_t trail,
                      unsigned char* o) {
    trail_tests trails(trail);
    for (int k = 0; k < 64; k += WIDTH) {
      vec x = V::load(p + k), prev = V::load(p + k - 1);
      vec low = V::and_(x, V::byte(0x7F));
      vec r = V::add(V::avg(low, V::byte(0)), V::byte(0x70));
      r = V::add(r, V::and_(at_least(r, 0xA0), V::byte(0x40)));
      vec odd = V::add(low, V::byte(0x1F));
      odd = V::sub(odd, at_least(odd, 0x7F));
      vec even = V::add(low, V::byte(0x7E));
      vec prev_odd = V::eq(V::and_(prev, V::byte(1)), V::byte(1));
      vec t = V::blend(prev_odd, even, odd);
      vec lead_test = V::expand(static_cast<uint32_t>(lead >> k));
      vec out = V::blend(lead_test, x, r);
      out = V::blend(trails.next(lead_test), out, t);
      V::store(o + k, out);
    }
  }
};

}  // namespace
}  // namespace sumi

#endif
