#include "conv/kanji.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.h"

namespace sumi {
namespace {

using sumi_test::bytes;
using sumi_test::hex;

TEST(KanjiArithmetic, PairsBothWays) {
  const struct {
    unsigned j1, j2, s1, s2;
  } cases[] = {
      {0x21, 0x21, 0x81, 0x40},  // first code of the set
      {0x21, 0x5F, 0x81, 0x7E},  // last trail byte before DEL
      {0x21, 0x60, 0x81, 0x80},  // odd rows skip 0x7F
      {0x21, 0x7E, 0x81, 0x9E},
      {0x22, 0x21, 0x81, 0x9F},  // even rows start at 0x9F
      {0x30, 0x21, 0x88, 0x9F},
      {0x5E, 0x7E, 0x9F, 0xFC},  // last lead before the katakana
      {0x5F, 0x21, 0xE0, 0x40},  // leads jump over 0xA0-0xDF
      {0x7E, 0x7E, 0xEF, 0xFC},  // last code of the set
  };
  for (const auto& c : cases) {
    byte_pair s = jis_to_sjis(c.j1, c.j2);
    EXPECT_EQ(s.first, c.s1) << std::hex << c.j1 << " " << c.j2;
    EXPECT_EQ(s.second, c.s2) << std::hex << c.j1 << " " << c.j2;
    // EUC bytes are the JIS bytes with the high bit set
    byte_pair e = jis_to_sjis(c.j1 | 0x80, c.j2 | 0x80);
    EXPECT_EQ(e.first, c.s1);
    EXPECT_EQ(e.second, c.s2);
    byte_pair j = sjis_to_jis(c.s1, c.s2);
    EXPECT_EQ(j.first, c.j1) << std::hex << c.s1 << " " << c.s2;
    EXPECT_EQ(j.second, c.j2) << std::hex << c.s1 << " " << c.s2;
  }
  // No range check: a user-defined lead byte still gets the arithmetic.
  byte_pair u = sjis_to_jis(0xF0, 0x40);
  EXPECT_EQ(u.first, 0x7F);
  EXPECT_EQ(u.second, 0x21);
}

// Every code both ways: JIS (and EUC) -> Shift-JIS -> JIS gives the code
// back, and the 94 x 94 codes land on distinct pairs that fill exactly the
// lead bytes 0x81-0x9F and 0xE0-0xEF with every trail byte, so that every
// such Shift-JIS pair goes to JIS and back too.
TEST(KanjiArithmetic, EveryCodeBothWays) {
  std::vector<bool> seen(0x10000);
  for (unsigned row = 0x21; row <= 0x7E; ++row) {
    for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
      byte_pair s = jis_to_sjis(row, cell);
      byte_pair e = jis_to_sjis(row | 0x80, cell | 0x80);
      ASSERT_EQ(s.first, e.first);
      ASSERT_EQ(s.second, e.second);
      bool lead = (s.first >= 0x81 && s.first <= 0x9F) ||
                  (s.first >= 0xE0 && s.first <= 0xEF);
      bool trail = s.second >= 0x40 && s.second <= 0xFC && s.second != 0x7F;
      ASSERT_TRUE(lead && trail) << std::hex << row << cell;
      unsigned key = s.first << 8 | s.second;
      ASSERT_FALSE(seen[key]) << std::hex << key << " reached twice";
      seen[key] = true;
      byte_pair j = sjis_to_jis(s.first, s.second);
      ASSERT_EQ(j.first, row);
      ASSERT_EQ(j.second, cell);
    }
  }
  for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      ASSERT_TRUE(seen[lead << 8 | trail]) << std::hex << lead << trail;
    }
  }
}

// A single byte on its own, ASCII or a half-width katakana, comes out
// unchanged in every output code, but for the single shift 0x8E that EUC
// writes before a katakana.
TEST(PlainConverter, SingleBytesPassEveryCode) {
  for (unsigned b = 0; b <= 0xDF; ++b) {
    if (b >= 0x80 && b < 0xA1) continue;
    std::string one(1, static_cast<char>(b));
    for (int code = OUT_SJIS; code <= OUT_NEC; ++code)
      EXPECT_EQ(sumi_test::convert(one, code),
                code == OUT_EUC && b >= 0xA1 ? "\x8E" + one : one)
          << b << " code " << code;
  }
}

struct line_case {
  const char* what;
  std::string in;
  int force;
  std::string out;
};

const line_case normalise_cases[] = {
    {"ASCII only", "hello, world\r\n", 0, "hello, world\r\n"},
    {"EUC pair", "\xB0\xA1\n", 0, "\x88\x9F\n"},
    {"Shift-JIS pair", "\x88\x9F\n", 0, "\x88\x9F\n"},
    {"a tie is Shift-JIS", "\x88\x9F\xB0\xA1\n", 0, "\x88\x9F\xB0\xA1\n"},
    // The Shift-JIS character of an EUC line is copied byte by byte, so
    // its trail byte pairs with the next EUC byte.
    {"EUC majority splits a Shift-JIS pair",
     "\x88\xA1\xB0\xA1\xB0\xA1\n", 0, "\x88\x81\x4F\x81\x4F\xA1\n"},
    // Leads 0x98-0x9F and 0xE0-0xFC do not count, katakana pairs do.
    {"half-width katakana tip a line to EUC", "\x98\x9F\xB1\xB2\n", 0,
     "\x98\x9F\x89\x51\n"},
    {"-e keeps it Shift-JIS", "\x98\x9F\xB1\xB2\n", 1, "\x98\x9F\xB1\xB2\n"},
    {"-e leaves EUC pairs but converts JIS",
     "\xB0\xA1\x1B$B\x30\x21\n", 1, "\xB0\xA1\x88\x9F\n"},
    {"half-width katakana in Shift-JIS", "\x88\x9F\xB1\xDF\n", 0,
     "\x88\x9F\xB1\xDF\n"},
    // JIS shift sequences, honoured whatever the line's code
    {"ESC $ B ... ESC ( B", "\x1B$B\x30\x21\x1B(B\n", 0, "\x88\x9F\n"},
    {"ESC $ @ ... ESC ( J", "\x1B$@\x30\x21\x30\x22\x1B(Jab\n", 0,
     "\x88\x9F\x88\xA0" "ab\n"},
    {"ESC K ... ESC H", "\x1BK\x30\x21\x1BH!\n", 0, "\x88\x9F!\n"},
    {"ESC ( H shifts out", "\x1B$B\x30\x21\x1B(H\x30\x21\n", 0,
     "\x88\x9F\x30\x21\n"},
    {"kanji state ends with the line", "\x30\x21\n", 0, "\x30\x21\n"},
    {"odd byte in a kanji run", "\x1B$B\x30\n", 0, "\x30\n"},
    {"an EUC pair ends the kanji run", "\x1B$B\xB0\xA1\x30\x21\n", 0,
     "\x88\x9F\x30\x21\n"},
    {"unknown sequence copied", "\x1B$A\x30\x21\n", 0, "\x1B$A\x30\x21\n"},
    {"cut sequences copied", "a\x1B$", 0, "a\x1B$"},
    {"ESC alone", "\x1B", 0, "\x1B"},
    // NUL is an ordinary byte
    {"NUL inside an EUC line", std::string("\xB0\xA1\0\xB0\xA1\n", 6), 0,
     std::string("\x88\x9F\0\x88\x9F\n", 6)},
    {"lead byte before NUL", std::string("\x88\0\n", 3), 0,
     std::string("\x88\0\n", 3)},
    {"lead byte at the end", "ab\x88", 0, "ab\x88"},
    {"EUC first byte at the end", "\xB0\xA1\xB0", 0, "\x88\x9F\xB0"},
    {"empty line", "", 0, ""},
};

std::string normalise(const std::string& in, int force) {
  std::string out(in.size() + 1, '\x55');
  size_t n = normalise_line(bytes(in), in.size(),
                            reinterpret_cast<unsigned char*>(out.data()),
                            force);
  EXPECT_LE(n, in.size());
  EXPECT_EQ(out[in.size()], '\x55') << "wrote past the line's length";
  out.resize(n);
  return out;
}

TEST(NormaliseLine, Table) {
  for (const auto& c : normalise_cases)
    EXPECT_EQ(hex(normalise(c.in, c.force)), hex(c.out)) << c.what;
}

TEST(NormaliseLine, AsciiBeforeChangesNothing) {
  // ASCII counts for neither code, so any amount of it in front of a line
  // must leave the rest of the result alone.
  for (const auto& c : normalise_cases) {
    for (size_t k = 1; k <= 70; k += 23) {
      std::string pad(k, 'x');
      EXPECT_EQ(hex(normalise(pad + c.in, c.force)), hex(pad + c.out))
          << c.what << " after " << k << " bytes";
    }
  }
}

// Encodes a Shift-JIS line through an output buffer of the given capacity,
// so that small capacities force flushes mid-line.
std::string encode(const std::string& in, int code, size_t cap) {
  sumi_test::settings_guard keep;
  out_code = code;
  return sumi_test::written_to_file([&](int fd) {
    std::string buf(cap, '\0');
    out_stream out = {fd, reinterpret_cast<unsigned char*>(buf.data()), 0, cap};
    EXPECT_EQ(write_line(bytes(in), in.size(), &out), 0);
    EXPECT_EQ(out_flush(&out), 0);
  });
}

TEST(WriteLine, Table) {
  const struct {
    std::string in;
    int code;
    std::string out;
  } cases[] = {
      {std::string("any\x88\x9F\0\xFF\n", 8), OUT_SJIS,
       std::string("any\x88\x9F\0\xFF\n", 8)},
      {"\x81\x40\n", OUT_EUC, "\xA1\xA1\n"},
      {"a\xB1\x88\x9F" "b\n", OUT_EUC, "a\x8E\xB1\xB0\xA1" "b\n"},
      {"\x88\x9F\n", OUT_JIS83, "\x1B$B\x30\x21\x1B(J\n"},
      {"\x88\x9F\n", OUT_JIS78, "\x1B$@\x30\x21\x1B(H\n"},
      {"\x88\x9F\x88\xA0\n", OUT_NEC, "\x1BK\x30\x21\x30\x22\x1BH\n"},
      // katakana are single bytes in every code and close a kanji run
      {"\x88\x9F\xB1\x88\x9F\n", OUT_JIS83,
       "\x1B$B\x30\x21\x1B(J\xB1\x1B$B\x30\x21\x1B(J\n"},
      // no kanji-out at the end of the text
      {"ab\x88\x9F", OUT_JIS83, "ab\x1B$B\x30\x21"},
      {"ab\x88\x9F", OUT_NEC, "ab\x1BK\x30\x21"},
      {"\x88", OUT_EUC, "\x88"},
      {std::string("\x88\0", 2), OUT_JIS83, std::string("\x88\0", 2)},
      {"\xF0\x40\n", OUT_EUC, "\xA2\xAE\n"},
  };
  for (const auto& c : cases)
    for (size_t cap : {1024, 5, 6, 7, 8})
      EXPECT_EQ(hex(encode(c.in, c.code, cap)), hex(c.out))
          << hex(c.in) << ", code " << c.code << ", capacity " << cap;
}

}  // namespace
}  // namespace sumi
