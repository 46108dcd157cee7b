#include "common/bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace sumi {
namespace {

TEST(ByteClass, BoundariesOfLeadAndTrail) {
  struct {
    unsigned char b;
    bool lead, trail;
  } cases[] = {
      {0x3F, false, false}, {0x40, false, true}, {0x7E, false, true},
      {0x7F, false, false},  // DEL is never a trail byte
      {0x80, false, true},  {0x81, true, true},  {0x9F, true, true},
      {0xA0, false, true},  {0xA1, false, true},  // half-width katakana
      {0xDF, false, true},  {0xE0, true, true},  {0xFC, true, true},
      {0xFD, false, false}, {0x00, false, false}, {0x0A, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_sjis_lead(c.b), c.lead) << std::hex << int(c.b);
    EXPECT_EQ(is_sjis_trail(c.b), c.trail) << std::hex << int(c.b);
  }
}

struct char_case {
  char_mode mode;
  const char* text;
  size_t length;
  unsigned value;
};

TEST(ReadChar, BothModes) {
  const char_case cases[] = {
      // Shift-JIS: a lead byte takes a valid trail byte only
      {CHARS_SJIS, "\x88\x9F", 2, 0x889F},
      {CHARS_SJIS, "\x83\x41", 2, 0x8341},
      {CHARS_SJIS, "\x88\x0A", 1, 0x88},
      {CHARS_SJIS, "\x88", 1, 0x88},
      {CHARS_SJIS, "\xB1\xB2", 1, 0xB1},  // half-width katakana
      {CHARS_SJIS, "A", 1, 'A'},
      {CHARS_SJIS, "", 0, 0},
      // UTF-8: whole valid sequences, anything else one byte
      {CHARS_UTF8, "\xC3\xA9", 2, 0xE9},
      {CHARS_UTF8, "\xE6\x97\xA5", 3, 0x65E5},
      {CHARS_UTF8, "\xF0\x9F\x98\x80", 4, 0x1F600},
      {CHARS_UTF8, "\xC0\xAF", 1, 0xC0},      // overlong
      {CHARS_UTF8, "\xED\xA0\x80", 1, 0xED},  // surrogate
      {CHARS_UTF8, "\xE6\x97", 1, 0xE6},      // cut short
      {CHARS_UTF8, "\x93/", 1, 0x93},         // stray continuation
      {CHARS_UTF8, "\x88\x9F", 1, 0x88},
  };
  for (const auto& c : cases) {
    unsigned v = 12345;
    size_t n = read_char(reinterpret_cast<const unsigned char*>(c.text),
                         c.mode, &v);
    EXPECT_EQ(n, c.length) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(LowerAscii, LettersOnlyAndNeverInsideACharacter) {
  const struct {
    char_mode mode;
    const char* in;
    const char* out;
  } cases[] = {
      {CHARS_SJIS, "SRC\\MAIN.C", "src\\main.c"},
      // the trail byte 0x41 of a double-byte character is not an "A"
      {CHARS_SJIS, "\x83\x41" "B", "\x83\x41" "b"},
      // a lead byte steps over whatever non-NUL byte follows
      {CHARS_SJIS, "\x83" "AB", "\x83" "Ab"},
      {CHARS_SJIS, "Z\x83", "z\x83"},
      {CHARS_SJIS, "\xC1", "\xC1"},
      {CHARS_UTF8, "\xC5\x91" "AB", "\xC5\x91" "ab"},
      {CHARS_UTF8, "\x83" "AB", "\x83" "ab"},
      {CHARS_UTF8, "@[`{", "@[`{"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(lower_ascii(s.data(), c.mode), s.data());
    EXPECT_EQ(s, c.out) << c.in;
  }
}

}  // namespace
}  // namespace sumi
