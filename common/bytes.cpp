/*
 * Splits strings into characters in two encodings: Shift-JIS through a table of byte classes,
 * UTF-8 through utf8_length. A later byte is looked at only once those before it have passed their
 * tests, which a NUL fails, so no reader goes past the end of the string.
 */
#include "common/bytes.h"

namespace sumi {

namespace {

constexpr unsigned char classify(int b) {
  return (in_range(b, SJIS_LEAD_1) || in_range(b, SJIS_LEAD_2)
              ? BYTE_SJIS_LEAD : 0) |
         (in_range(b, SJIS_TRAIL_1) || in_range(b, SJIS_TRAIL_2)
              ? BYTE_SJIS_TRAIL : 0);
}

inline bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at s, or 0 if none starts there.
// Overlong forms, surrogates and values past U+10FFFF are not valid.
size_t utf8_length(const unsigned char* s) {
  unsigned char b = s[0];
  if (b >= 0xC2 && b <= 0xDF) return is_cont(s[1]) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    // Only the second byte's range varies: after 0xE0 it starts at 0xA0, since less would fit in
    // two bytes, and after 0xED it stops at 0x9F, just below the surrogates.
    unsigned char lo = b == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = b == 0xED ? 0x9F : 0xBF;
    return s[1] >= lo && s[1] <= hi && is_cont(s[2]) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    unsigned char lo = b == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;
    return s[1] >= lo && s[1] <= hi && is_cont(s[2]) && is_cont(s[3]) ? 4
                                                                       : 0;
  }
  return 0;
}

}  // namespace

const unsigned char byte_class[256] = {
#define R(b) classify(b), classify(b + 1), classify(b + 2), classify(b + 3)
#define R16(b) R(b), R(b + 4), R(b + 8), R(b + 12)
    R16(0x00), R16(0x10), R16(0x20), R16(0x30), R16(0x40), R16(0x50),
    R16(0x60), R16(0x70), R16(0x80), R16(0x90), R16(0xA0), R16(0xB0),
    R16(0xC0), R16(0xD0), R16(0xE0), R16(0xF0),
#undef R16
#undef R
};

size_t read_char(const unsigned char* s, char_mode mode, unsigned* value) {
  if (s[0] == 0) {
    *value = 0;
    return 0;
  }
  if (mode == CHARS_SJIS) {
    if (is_sjis_lead(s[0]) && is_sjis_trail(s[1])) {
      *value = s[0] * 256u + s[1];
      return 2;
    }
  } else if (size_t n = utf8_length(s)) {
    // The shift leaves the lead's payload bits: for E6 97 A5, n is 3 and the mask 0x0F, so v goes
    // 0x6, 0x197, 0x65E5.
    unsigned v = s[0] & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) v = v << 6 | (s[i] & 0x3F);
    *value = v;
    return n;
  }
  *value = s[0];
  return 1;
}

size_t char_step(const unsigned char* s, char_mode mode) {
  if (s[0] == 0) return 0;
  if (mode == CHARS_SJIS)
    return is_sjis_lead(s[0]) && s[1] != 0 ? 2 : 1;
  size_t n = utf8_length(s);
  return n ? n : 1;
}

char* lower_ascii(char* s, char_mode mode) {
  unsigned char* p = reinterpret_cast<unsigned char*>(s);
  // A lead byte right before the NUL steps by 1, not 2, so the loop still meets the NUL and ends.
  while (size_t n = char_step(p, mode)) {
    if (n == 1 && *p >= 'A' && *p <= 'Z') *p += 0x20;
    p += n;
  }
  return s;
}

}  // namespace sumi
