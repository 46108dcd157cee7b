// The block converter's passes in plain C++, for processors without a
// vector level of their own: the block masks are built a byte at a time
// from a table, and pairs are converted one by one.
#include "conv/block_sweep.h"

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

  // Bytes from 0x80 on, eight at a time: their top bits moved to the bottom
  // of each byte, one multiplication gathers them into the top byte, the
  // first byte's at bit 56 (its bytes put in the order of a little-endian
  // word first).
  static uint64_t wide(const unsigned char* p) {
    uint64_t w = 0;
    for (int k = 0; k < 64; k += 8) {
      uint64_t word;
      memcpy(&word, p + k, 8);
      if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
        word = __builtin_bswap64(word);
      uint64_t tops = (word >> 7) & 0x0101010101010101ULL;
      w |= ((tops * 0x0102040810204080ULL) >> 56) << k;
    }
    return w;
  }

  static sjis_masks sjis_bytes(const unsigned char* p) {
    sjis_masks m = {0, 0, wide(p)};
    if (!m.wide) return m;
    for (int i = 0; i < 64; ++i) {
      unsigned c = table.of[p[i]];
      m.lead |= static_cast<uint64_t>(c & CLASS_LEAD) << i;
      m.pairs_with |= static_cast<uint64_t>((c >> 1) & 1) << i;
    }
    m.pairs_with |= m.wide;
    return m;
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

  // Eight at a time where none is b: a byte of x is 0 just where its low
  // seven bits plus 0x7F, or it, leave its top bit clear.
  static uint64_t bytes_equal(const unsigned char* p, int b) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    uint64_t m = 0;
    for (int k = 0; k < 64; k += 8) {
      uint64_t x;
      memcpy(&x, p + k, 8);
      x ^= 0x0101010101010101ULL * static_cast<unsigned char>(b);
      if (!(~(((x & low7) + low7) | x) & ~low7)) continue;
      for (int i = k; i < k + 8; ++i) m |= static_cast<uint64_t>(p[i] == b) << i;
    }
    return m;
  }

  static uint64_t bytes_from(const unsigned char* p, int lo) {
    if (lo >= 0x80 && !wide(p)) return 0;
    uint64_t w = 0;
    for (int i = 0; i < 64; ++i) w |= static_cast<uint64_t>(p[i] >= lo) << i;
    return w;
  }

  // A byte can be at fault only if it is outside ASCII or follows such a
  // byte, so only those are tested; and a line needs no fault but its
  // first, so the rest of it up to its newline goes untested.
  static utf8_masks utf8_check(const unsigned char* p) {
    utf8_masks u = {0, wide(p)};
    uint64_t suspects = u.wide | (u.wide << 1) | (p[-1] >> 7);
    if (!suspects) return u;
    uint64_t nl = bytes_equal(p, '\n');
    while (suspects) {
      int i = __builtin_ctzll(suspects);
      suspects &= suspects - 1;
      if (!utf8_bad_byte(p[i - 3], p[i - 2], p[i - 1], p[i])) continue;
      u.bad |= 1ULL << i;
      // The newline that ends the line, which may be the fault itself.
      uint64_t ends = nl & (~0ULL << i);
      suspects &= ends ? ~0ULL << __builtin_ctzll(ends) : 0;
    }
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

}  // namespace

const level_fns convert_scalar = level_entries<scalar_ops>();

}  // namespace sumi
