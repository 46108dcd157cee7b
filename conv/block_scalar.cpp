// The block converter's passes in plain C++, for processors without a
// vector level of their own: the block masks are built a byte at a time
// from a table, and pairs are converted one by one.
#include "conv/block_pass.h"

namespace sumi {
namespace {

enum {
  CLASS_LEAD = 1,
  CLASS_TRAIL = 2,
  CLASS_EUC = 4,
  CLASS_SJ1 = 8,
  CLASS_EU1 = 16,
  CLASS_NL = 32,
  CLASS_ESC = 64,
  CLASS_HI = 128,
  CLASS_SS = 256,
};

// Made by the compiler, so that no start-up code (and no run-time
// library) is needed for it.
struct class_table {
  unsigned short of[256] = {};
  constexpr class_table() {
    for (int b = 0; b < 256; ++b) {
      int c = 0;
      if (in_range(b, SJIS_LEAD_1) || in_range(b, SJIS_LEAD_2)) c |= CLASS_LEAD;
      if (in_range(b, SJIS_TRAIL_1) || in_range(b, SJIS_TRAIL_2)) c |= CLASS_TRAIL;
      if (in_range(b, EUC_BYTES)) c |= CLASS_EUC;
      if (in_range(b, SJIS_COUNTED)) c |= CLASS_SJ1;
      if (in_range(b, EUC_COUNTED)) c |= CLASS_EU1;
      if (b == '\n') c |= CLASS_NL;
      if (b == ESC) c |= CLASS_ESC;
      if (b >= SJIS_NO_JIS) c |= CLASS_HI;
      if (b == 0x8E || b == 0x8F) c |= CLASS_SS;
      of[b] = static_cast<unsigned short>(c);
    }
  }
};

constexpr class_table table;

struct scalar_ops {
  static int count(uint64_t x) { return count_bits_portable(x); }
  static const bool HAS_PACK = false, HAS_EXPAND = false;

  static sjis_masks sjis_bytes(const unsigned char* p) {
    byte_masks c = classify(p);
    uint64_t wide = bytes_from(p, 0x80);
    return {c.lead, c.trail | wide, wide};
  }

  // The place in sjis_utf8_forms of each character that units has: of
  // the pair that begins there where starts has it, of the byte alone
  // elsewhere.
  static void sjis_form_places(const unsigned char* p, uint64_t starts,
                               uint64_t units, uint16_t* places) {
    for (; units; units &= units - 1) {
      int t = __builtin_ctzll(units);
      places[t] = static_cast<uint16_t>(
          (starts >> t & 1) ? sjis_lead_rows[p[t]] * 256u + p[t + 1]
                            : SINGLE_BYTES_ROW * 256u + p[t]);
    }
  }

  static uint64_t bytes_equal(const unsigned char* p, int b) {
    uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= static_cast<uint64_t>(p[i] == b) << i;
    return m;
  }

  static uint64_t bytes_from(const unsigned char* p, int lo) {
    uint64_t w = 0;
    for (int i = 0; i < 64; ++i) w |= static_cast<uint64_t>(p[i] >= lo) << i;
    return w;
  }

  static utf8_masks utf8_check(const unsigned char* p) {
    utf8_masks u = {0, bytes_from(p, 0x80)};
    for (int i = 0; i < 64; ++i)
      u.bad |= static_cast<uint64_t>(
                   utf8_bad_byte(p[i - 3], p[i - 2], p[i - 1], p[i]))
               << i;
    return u;
  }

  static byte_masks classify(const unsigned char* p) {
    byte_masks m = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 64; ++i) {
      unsigned c = table.of[p[i]];
      m.lead |= static_cast<uint64_t>(c & 1) << i;
      m.trail |= static_cast<uint64_t>((c >> 1) & 1) << i;
      m.euc |= static_cast<uint64_t>((c >> 2) & 1) << i;
      m.sj1 |= static_cast<uint64_t>((c >> 3) & 1) << i;
      m.eu1 |= static_cast<uint64_t>((c >> 4) & 1) << i;
      m.nl |= static_cast<uint64_t>((c >> 5) & 1) << i;
      m.esc |= static_cast<uint64_t>((c >> 6) & 1) << i;
      m.hi |= static_cast<uint64_t>((c >> 7) & 1) << i;
      m.ss |= static_cast<uint64_t>((c >> 8) & 1) << i;
    }
    return m;
  }

  // Each byte of a pair is converted where it lies, a trail with the lead
  // before it (which may be the last byte of the previous block).
  static void to_jis(const unsigned char* p, uint64_t lead, uint64_t trail,
                     int add, unsigned char* o) {
    memcpy(o, p, 64);
    for (; lead; lead &= lead - 1) {
      int i = __builtin_ctzll(lead);
      o[i] = static_cast<unsigned char>(sjis_to_jis(p[i], p[i + 1]).first + add);
    }
    for (; trail; trail &= trail - 1) {
      int i = __builtin_ctzll(trail);
      o[i] = static_cast<unsigned char>(sjis_to_jis(p[i - 1], p[i]).second + add);
    }
  }

  static void to_sjis(const unsigned char* p, uint64_t lead, uint64_t trail,
                      unsigned char* o) {
    memcpy(o, p, 64);
    for (; lead; lead &= lead - 1) {
      int i = __builtin_ctzll(lead);
      o[i] = jis_to_sjis(p[i], p[i + 1]).first;
    }
    for (; trail; trail &= trail - 1) {
      int i = __builtin_ctzll(trail);
      o[i] = jis_to_sjis(p[i - 1], p[i]).second;
    }
  }
};

int convert(const unsigned char* p, size_t n, out_stream* out,
            int force_sjis) {
  return passes<scalar_ops>::convert(p, n, out, force_sjis);
}

}  // namespace

const convert_fn convert_scalar = convert;

}  // namespace sumi
