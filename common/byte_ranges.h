// The byte ranges of the kanji codes, written once for the plain
// converters, the command-line expansion and every vector level of the
// block converter.  Only constants and functions of internal linkage live
// here, so that a file compiled for one instruction set can include it
// without leaving behind a copy that the linker might hand to another.
#ifndef SUMI_COMMON_BYTE_RANGES_H
#define SUMI_COMMON_BYTE_RANGES_H

namespace sumi {

struct byte_range {
  unsigned char lo, hi;  // both included
};

// Shift-JIS: a lead byte, then a trail byte.  The half-width katakana
// 0xA1-0xDF lie between the two lead ranges and are one byte each.
constexpr byte_range SJIS_LEAD_1 = {0x81, 0x9F}, SJIS_LEAD_2 = {0xE0, 0xFC};
constexpr byte_range SJIS_TRAIL_1 = {0x40, 0x7E}, SJIS_TRAIL_2 = {0x80, 0xFC};

// Either byte of an EUC pair, and of a JIS pair after kanji-in.
constexpr byte_range EUC_BYTES = {0xA1, 0xFE};
constexpr byte_range JIS_BYTES = {0x21, 0x7E};

// Half-width katakana: single bytes in Shift-JIS, after the single shift
// 0x8E in EUC.
constexpr byte_range KANA_BYTES = {0xA1, 0xDF};

// The first bytes that count when a line is judged: the leads of common
// Shift-JIS kanji and the first bytes of common EUC kanji.  The two do not
// overlap, so no pair counts for both codes.
constexpr byte_range SJIS_COUNTED = {0x81, 0x97};
constexpr byte_range EUC_COUNTED = {0xA1, 0xCF};

namespace {

constexpr bool in_range(unsigned b, byte_range r) {
  return b >= r.lo && b <= r.hi;
}
constexpr bool is_euc_byte(unsigned char b) { return in_range(b, EUC_BYTES); }
constexpr bool is_jis_byte(unsigned char b) { return in_range(b, JIS_BYTES); }
constexpr bool is_kana_byte(unsigned char b) { return in_range(b, KANA_BYTES); }

}  // namespace
}  // namespace sumi

#endif
