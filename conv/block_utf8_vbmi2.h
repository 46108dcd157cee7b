// The UTF-8 writer's block operations for the AVX-512 level with VBMI2
// (conv/block_vbmi2.cpp): the places in the table of a block's characters
// are packed, so that the forms are looked up in a plain counted loop;
// each form is then expanded into a slot of four bytes for its byte, and
// one compression of sixteen slots keeps the bytes of each form, which a
// bit shuffle (BITALG) picks from the form's code.  EUC, whose every form
// is one of a pair, takes a slot of two bytes a byte (euc_utf8_put).  (A
// gather instruction took as long as sixteen lookups here, however few of
// its places were asked for.)
#ifndef SUMI_CONV_BLOCK_UTF8_VBMI2_H
#define SUMI_CONV_BLOCK_UTF8_VBMI2_H

#include <immintrin.h>

#include <cstring>

#include "conv/block_avx512.h"
#include "conv/utf8.h"

namespace sumi {
namespace {

struct vbmi2_utf8_ops : avx512_ops {
  static const bool EXPANDS_FORMS = true;

  static __m512i dword(uint32_t w) {
    __m512i v = _mm512_set1_epi32(static_cast<int>(w));
    __asm__("" : "+v"(v));  // kept in a register, as byte() is
    return v;
  }

  // The 16-bit numbers (low and high bytes in low and high) of the bytes
  // of units, in order, at at (which takes 96); how many.
  static unsigned pack_places(__m512i low, __m512i high, uint64_t units,
                              uint16_t* at) {
    __m512i first = _mm512_unpacklo_epi8(low, high);
    __m512i second = _mm512_unpackhi_epi8(low, high);
    __m512i lower = _mm512_permutex2var_epi64(
        first, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), second);
    __m512i upper = _mm512_permutex2var_epi64(
        first, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), second);
    uint32_t u0 = static_cast<uint32_t>(units), u1 = static_cast<uint32_t>(units >> 32);
    unsigned n0 = static_cast<unsigned>(__builtin_popcount(u0));
    _mm512_storeu_si512(at, _mm512_maskz_compress_epi16(u0, lower));
    _mm512_storeu_si512(at + n0, _mm512_maskz_compress_epi16(u1, upper));
    return n0 + static_cast<unsigned>(__builtin_popcount(u1));
  }

  static unsigned sjis_unit_places(const unsigned char* p, uint64_t starts,
                                   uint64_t units, uint16_t* at) {
    __m512i low, high;
    sjis_place_bytes(p, starts, &low, &high);
    return pack_places(low, high, units, at);
  }

  // The same for a block of EUC whose units are all pairs: each pair's
  // row of EUC forms and its second byte; but hiragana and katakana, two
  // pairs in three of Japanese text, whose forms euc_utf8_put works out
  // itself, are left out, their first bytes in *kana.
  static unsigned euc_unit_places(const unsigned char* p, uint64_t units,
                                  uint16_t* at, uint64_t* kana) {
    __m512i first = _mm512_loadu_si512(p), second = _mm512_loadu_si512(p + 1);
    uint64_t hiragana = _mm512_cmpeq_epi8_mask(first, byte(0xA4)) &
                        _mm512_cmple_epu8_mask(second, byte(0xF3));
    uint64_t katakana = _mm512_cmpeq_epi8_mask(first, byte(0xA5)) &
                        _mm512_cmple_epu8_mask(second, byte(0xF6));
    *kana = (hiragana | katakana) & units;
    __m512i high = _mm512_add_epi8(first, byte(static_cast<int>(EUC_ROWS_FROM) - 0xA1));
    return pack_places(second, high, units & ~*kana, at);
  }

  // The forms of the n places at places into forms, eight at a time (the
  // count rounded up, past it to places the table holds).  Four places
  // come in one load, and the forms are loaded into a vector register for
  // one store of eight: less than half the loads and stores of taking
  // each through a register of its own, which bound this loop.  (Shift-JIS
  // and EUC into UTF-8 became 7-8% faster with it.)  Which of FORM_LOST
  // and FORM_SHORT any of the forms has, so that a group with neither
  // (nearly every group) skips the tests for them block by block.
  template <class form>
  static unsigned look_up(const uint16_t* places, unsigned n, const form* table,
                      uint32_t* forms) {
    static_assert(sizeof(form) == 4, "a form fills a slot");
    const int* t = reinterpret_cast<const int*>(table);
    auto four = [t](uint64_t at) {
      __m128i v = _mm_cvtsi32_si128(t[at & 0xFFFF]);
      v = _mm_insert_epi32(v, t[at >> 16 & 0xFFFF], 1);
      v = _mm_insert_epi32(v, t[at >> 32 & 0xFFFF], 2);
      return _mm_insert_epi32(v, t[at >> 48], 3);
    };
    __m256i all = _mm256_setzero_si256();
    for (unsigned k = 0; k < n; k += 8) {
      uint64_t p0, p1;
      memcpy(&p0, places + k, 8);
      memcpy(&p1, places + k + 4, 8);
      __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(four(p0)), four(p1), 1);
      _mm256_store_si256(reinterpret_cast<__m256i*>(forms + k), v);
      all = _mm256_or_si256(all, v);
    }
    auto any = [all](unsigned char flag) {
      return _mm256_testz_si256(all, _mm256_set1_epi32(static_cast<int>(flag) << 24)) ? 0u : flag;
    };
    return any(FORM_LOST) | any(FORM_SHORT);
  }

  // The forms of the units, forms[0..) in order (with 16 readable past
  // the last), each into its byte's slot of s (s[q] for bytes 16 * q on).
  static void expand_units(const uint32_t* forms, uint64_t units, __m512i* s) {
    for (int q = 0; q < 4; ++q) {
      __mmask16 m = static_cast<__mmask16>(units >> (16 * q));
      s[q] = _mm512_mask_expand_epi32(s[q], m, _mm512_loadu_si512(forms));
      forms += __builtin_popcount(m);
    }
  }

  // Shift-JIS into UTF-8 (utf8_passes::sjis_to_utf8_expanded_forms): each unit
  // from forms, each other byte itself; then (sjis_utf8_put) a trail or a
  // byte past the text, each a byte of none, with no form.  A form's code
  // is its length less one, 3 for none.  The bits of the units whose form
  // is a replacement go to *lost, and of those that are pairs to
  // *lost_pairs.
  struct sjis_slots {
    __m512i s[4];
  };

  static sjis_slots sjis_utf8_slots(const unsigned char* p,
                                    const uint32_t* forms, uint64_t units,
                                    bool any_lost, uint64_t* lost,
                                    uint64_t* lost_pairs) {
    // Each sixteen bytes widened as they are loaded: four loads in place of
    // four extractions from one, which compete with the shuffles below.
    auto from = [p](int q) {
      return _mm512_maskz_cvtepu8_epi32(
          0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q)));
    };
    sjis_slots r = {{from(0), from(1), from(2), from(3)}};
    expand_units(forms, units, r.s);
    uint64_t l = 0, pairs = 0;
    // Replacements are rare: one test for the block first, where its
    // group has any.
    __m512i any = _mm512_or_si512(_mm512_or_si512(r.s[0], r.s[1]),
                                  _mm512_or_si512(r.s[2], r.s[3]));
    if (!any_lost ||
        !_mm512_test_epi32_mask(any, dword(static_cast<uint32_t>(FORM_LOST) << 24))) {
      *lost = *lost_pairs = 0;
      return r;
    }
    for (int q = 0; q < 4; ++q) {
      l |= static_cast<uint64_t>(_mm512_test_epi32_mask(
               r.s[q], dword(static_cast<uint32_t>(FORM_LOST) << 24)))
           << (16 * q);
      pairs |= static_cast<uint64_t>(_mm512_test_epi32_mask(
                   r.s[q], dword(static_cast<uint32_t>(FORM_PAIR) << 24)))
               << (16 * q);
    }
    *lost = l & units;
    *lost_pairs = l & pairs & units;
    return r;
  }

  static unsigned char* sjis_utf8_put(const sjis_slots& r, uint64_t none,
                                      unsigned char* o) {
    const __m512i no_form = dword(3u << 24);
    // Each code's bytes to keep as bits (by its low six bits: the pair
    // flag is bit 2), then bit k of the code byte chosen for byte k of its
    // slot.
    const __m512i keep_bits = dword(0x00070301);
    const __m512i pick = _mm512_set1_epi64(0x3B3A39381B1A1918LL);
    for (int q = 0; q < 4; ++q) {
      __m512i s = _mm512_mask_mov_epi32(
          r.s[q], static_cast<__mmask16>(none >> (16 * q)), no_form);
      // (The zero-masking form, as in avx512_ops::pack.)
      uint64_t keep = _mm512_bitshuffle_epi64_mask(
          _mm512_maskz_permutexvar_epi8(~0ULL, s, keep_bits), pick);
      _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, s));
      o += __builtin_popcountll(keep);
    }
    return o;
  }

  // EUC into UTF-8 (see utf8_passes::sjis_to_utf8_expanded_forms): every
  // form of a pair is two or three bytes, and a pair has two bytes of
  // input, so two bytes a byte hold it, the form's first two over its
  // first byte and the third, with the code of its length, over its
  // second.  One expansion of 16-bit words over the pairs' bytes then
  // places half a block's forms, where four of 32-bit slots were needed,
  // and half as many bytes are compressed.  words: the forms of the
  // block's leads but kana, in order, as 16-bit words (with 32 readable
  // past the last); kana: the leads of hiragana (0xA4 0xA1-0xF3) and
  // katakana (0xA5 0xA1-0xF6), whose forms follow from their second byte
  // (the cells after them are looked up, and have none); trails: the second
  // bytes of all, bit 0 that of a pair begun in the block before, whose
  // word is *tail and becomes that of the block's last pair where it goes
  // on into the next block.  flags: which of FORM_LOST and FORM_SHORT
  // words may have; replacements are counted into *lost, and where no form
  // is short, which bytes are kept follows from the masks alone, without
  // waiting for the forms.
  static unsigned char* euc_utf8_put(const unsigned char* p, const uint16_t* words,
                                     uint64_t looked_up, uint64_t kana,
                                     uint64_t trails, uint64_t valid,
                                     unsigned flags, uint16_t* tail,
                                     size_t* lost, unsigned char* o) {
    uint64_t leads = looked_up | kana;
    uint64_t own = looked_up | (looked_up << 1);  // the bytes the words are for
    __m512i half[2];
    for (int h = 0; h < 2; ++h) {
      // (The zero-masking form, as in avx512_ops::pack.)
      half[h] = _mm512_maskz_cvtepu8_epi16(
          ~0u, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * h)));
    }
    const uint16_t tail_in = *tail;
    half[0] = _mm512_mask_set1_epi16(half[0], static_cast<__mmask32>(trails & 1),
                                     static_cast<short>(tail_in));
    uint32_t own0 = static_cast<uint32_t>(own), own1 = static_cast<uint32_t>(own >> 32);
    half[0] = _mm512_mask_expand_epi16(half[0], own0, _mm512_loadu_si512(words));
    words += __builtin_popcount(own0);
    half[1] = _mm512_mask_expand_epi16(half[1], own1, _mm512_loadu_si512(words));
    if (kana) {
      // U+3041 on for hiragana (0xA4 0xA1 on), U+30A1 on for katakana
      // (0xA5 0xA1 on): 0xE3, then 0x81 or 0x82 (0x82 or 0x83) as the
      // second byte is below 0xE0 (0xC0) or not, then 0x80 and the low
      // six bits of the second byte, 0x20 added for hiragana.
      __m512i first = _mm512_loadu_si512(p), second = _mm512_loadu_si512(p + 1);
      uint64_t katakana = _mm512_cmpeq_epi8_mask(first, byte(0xA5)) & kana;
      uint64_t carried = _mm512_cmpge_epu8_mask(second, byte(0xE0)) |
                         (_mm512_cmpge_epu8_mask(second, byte(0xC0)) & katakana);
      __m512i middle = _mm512_mask_add_epi8(byte(0x81), katakana, byte(0x81), byte(1));
      middle = _mm512_mask_add_epi8(middle, carried, middle, byte(1));
      __m512i last = _mm512_mask_add_epi8(first, (kana & ~katakana) << 1, first, byte(0x20));
      last = _mm512_ternarylogic_epi32(last, byte(0x3F), byte(0x80), 0xEA);  // (a & b) | c
      __m512i low = _mm512_mask_mov_epi8(last, kana, byte(0xE3));
      __m512i high = _mm512_mask_mov_epi8(byte(0x02), kana, middle);
      uint64_t kana_bytes = kana | (kana << 1);
      const __m512i lower = _mm512_set_epi8(
          95, 31, 94, 30, 93, 29, 92, 28, 91, 27, 90, 26, 89, 25, 88, 24,
          87, 23, 86, 22, 85, 21, 84, 20, 83, 19, 82, 18, 81, 17, 80, 16,
          79, 15, 78, 14, 77, 13, 76, 12, 75, 11, 74, 10, 73, 9, 72, 8,
          71, 7, 70, 6, 69, 5, 68, 4, 67, 3, 66, 2, 65, 1, 64, 0);
      const __m512i upper = _mm512_add_epi8(lower, byte(32));
      half[0] = _mm512_mask_mov_epi16(half[0], static_cast<__mmask32>(kana_bytes),
                                      _mm512_permutex2var_epi8(low, lower, high));
      half[1] = _mm512_mask_mov_epi16(half[1], static_cast<__mmask32>(kana_bytes >> 32),
                                      _mm512_permutex2var_epi8(low, upper, high));
    }
    // A replacement counts in the block of its first byte: the next block
    // may be of another group, whose forms have none.
    if (leads >> 63) {
      if (kana >> 63) {
        *tail = static_cast<uint16_t>(0x0280 | ((p[64] + (p[63] == 0xA4 ? 0x20 : 0)) & 0x3F));
      } else {
        // (The words are those of 32-bit forms: read as bytes.)
        memcpy(tail, words + __builtin_popcount(own1), sizeof *tail);
      }
      *lost += *tail >> 15;
    }
    for (int h = 0; h < 2; ++h) {
      uint32_t t = static_cast<uint32_t>(trails >> (32 * h));
      if (flags & FORM_LOST)
        *lost += static_cast<size_t>(__builtin_popcount(_mm512_mask_test_epi16_mask(
            t & ~static_cast<uint32_t>(h == 0), half[h], _mm512_set1_epi16(static_cast<short>(FORM_LOST << 8)))));
      // The pair begun in the block before may be of another group.
      uint32_t two = h == 0 ? static_cast<uint32_t>(trails & tail_in >> 14 & 1) : 0;
      if (flags & FORM_SHORT) {
        two = _mm512_mask_test_epi16_mask(t, half[h], _mm512_set1_epi16(static_cast<short>(FORM_SHORT << 8)));
      }
      uint64_t first = _pdep_u64(static_cast<uint32_t>(valid >> (32 * h)) & ~two,
                                 0x5555555555555555ULL);
      uint64_t keep = first | _pdep_u64(static_cast<uint32_t>(leads >> (32 * h)),
                                        0xAAAAAAAAAAAAAAAAULL);
      _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, half[h]));
      o += __builtin_popcountll(keep);
    }
    return o;
  }

  // UTF-8 into the legacy codes a group of blocks at a time
  // (utf8_passes::utf8_to_legacy_grouped): the code points of a block's
  // leads, in order at cps; how many.
  static unsigned lead_code_points(const unsigned char* p, uint64_t leads,
                                   uint16_t* cps) {
    __m512i low, high;
    code_point_bytes(p, &low, &high);
    return pack_places(low, high, leads, cps);
  }

  // The forms of four code points (at, 16 bits each) into v from lane from.
  template <int from>
  static __m128i four_forms(__m128i v, const unsigned short* table, uint64_t at) {
    v = _mm_insert_epi16(v, table[at & 0xFFFF], from);
    v = _mm_insert_epi16(v, table[at >> 16 & 0xFFFF], from + 1);
    v = _mm_insert_epi16(v, table[at >> 32 & 0xFFFF], from + 2);
    return _mm_insert_epi16(v, table[at >> 48], from + 3);
  }

  // The forms (two bytes, legacy_form_bytes) of the n code points at cps
  // into forms, eight at a time as look_up does, the count rounded up past
  // it to code points the table holds.
  static void look_up_forms(const uint16_t* cps, unsigned n,
                            const unsigned short* table, uint16_t* forms) {
    for (unsigned k = 0; k < n; k += 8) {
      uint64_t p0, p1;
      memcpy(&p0, cps + k, 8);
      memcpy(&p1, cps + k + 4, 8);
      __m128i v = four_forms<0>(_mm_setzero_si128(), table, p0);
      _mm_store_si128(reinterpret_cast<__m128i*>(forms + k),
                      four_forms<4>(v, table, p1));
    }
  }

  // The block at p with each lead's form over it and the byte after it,
  // from forms (those of its leads in order, with 32 readable): v, and
  // the second byte of a form at the block's last byte.  replaced: the
  // leads whose form is a replacement (both bytes 0); pairs: those whose
  // form has two bytes.  A block of well-formed UTF-8 has at most 32
  // leads, each with a byte after it.
  struct legacy_block {
    __m512i v;
    unsigned char past;
    uint64_t replaced, pairs;
  };

  static legacy_block legacy_forms(const unsigned char* p, const uint16_t* forms,
                                   uint64_t leads) {
    __m512i f = _mm512_loadu_si512(forms);
    // (The zero-masking forms, as in avx512_ops::pack.)
    __m256i second = _mm512_maskz_cvtepi16_epi8(~0u, _mm512_srli_epi16(f, 8));
    __m512i firsts = _mm512_maskz_mov_epi64(
        0x0F, _mm512_castsi256_si512(_mm512_maskz_cvtepi16_epi8(~0u, f)));
    __m512i seconds = _mm512_maskz_mov_epi64(0x0F, _mm512_castsi256_si512(second));
    __m512i v = _mm512_mask_expand_epi8(_mm512_loadu_si512(p), leads, firsts);
    v = _mm512_mask_expand_epi8(v, leads << 1, seconds);
    uint64_t none = _mm512_cmpeq_epi8_mask(firsts, _mm512_setzero_si512()) & 0xFFFFFFFF;
    uint64_t no_second = _mm512_cmpeq_epi8_mask(seconds, _mm512_setzero_si512()) & 0xFFFFFFFF;
    legacy_block b;
    b.v = v;
    b.past = 0;
    if (leads >> 63) {
      alignas(32) unsigned char last[32];
      _mm256_store_si256(reinterpret_cast<__m256i*>(last), second);
      b.past = last[(__builtin_popcountll(leads) - 1) & 31];
    }
    b.replaced = _pdep_u64(none, leads);
    b.pairs = (leads & ~_pdep_u64(no_second, leads)) | b.replaced;
    return b;
  }

  // That block at v[0..65), as utf8_passes::pack_forms takes it.
  static void store_forms(const legacy_block& b, unsigned char* v) {
    _mm512_storeu_si512(v, b.v);
    v[64] = b.past;
  }

  // As avx512_ops::pack (for utf8_passes::utf8_to_legacy_packed), in one
  // compression of bytes where AVX-512 alone needs four of 32-bit numbers.
  static size_t pack(const unsigned char* v, uint64_t keep, unsigned char* o) {
    return pack(_mm512_loadu_si512(v), keep, o);
  }
  static size_t pack(__m512i v, uint64_t keep, unsigned char* o) {
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, v));
    return static_cast<size_t>(__builtin_popcountll(keep));
  }
};

}  // namespace
}  // namespace sumi

#endif
