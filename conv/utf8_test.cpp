/*
 * Checks the code page 932 lookups in both directions and the functions that convert or validate
 * whole lines. Tables pair codes with code points; two small encoders turn them into bytes, which
 * the converter wrappers pass through the code under test. Both wrappers zero the shared counter
 * lost_chars before and after a conversion, so a count belongs to one line and does not leak into
 * the next test. Hand-written cases cover the edges, then two sweeps walk the double-byte codes
 * and the code points below 0x10000 and compare totals, so an entry missing from the table also
 * shows.
 */
#include "conv/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/bytes.h"
#include "conv/kanji.h"
#include "tests/support.h"
#include "tests/run.h"

namespace sumi {
namespace {

using sumi_test::bytes;
using sumi_test::hex;

// High byte first: 0x889F gives 88 9F. A code below 0x100 is one byte, and code 0 gives a string
// holding one NUL, not an empty one.
std::string sjis_code(unsigned code) {
  if (code < 0x100) return std::string(1, static_cast<char>(code));
  // The braces list two characters; with parentheses the first would be taken as a repeat count.
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code)};
}

// Code points below 0x10000 go through put_utf8, so those bytes come from the code under test;
// four-byte forms are built here. Shifts bind tighter than & and |, so U+1F600 gives F0, 80|1F =
// 9F, 80|18 = 98 and 80.
std::string utf8(unsigned cp) {
  unsigned char b[4];
  if (cp >= 0x10000) {
    b[0] = static_cast<unsigned char>(0xF0 | cp >> 18);
    b[1] = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F));
    b[2] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
    b[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return std::string(reinterpret_cast<char*>(b), 4);
  }
  // put_utf8 returns the position after its last byte, so the difference is the length.
  return std::string(reinterpret_cast<char*>(b), put_utf8(cp, b) - b);
}

// A Shift-JIS line as UTF-8, through an output buffer of capacity cap, so
// that small capacities force flushes mid-line; *lost is what the line
// added to lost_chars.
std::string to_utf8(const std::string& sjis, size_t cap, size_t* lost) {
  lost_chars = 0;
  std::string r = sumi_test::written_to_file([&](int fd) {
    std::string buf(cap, '\0');
    // The stream works in buf's own storage, so buf has to outlive the final flush.
    out_stream out = {fd, reinterpret_cast<unsigned char*>(buf.data()), 0, cap};
    EXPECT_EQ(write_utf8_line(bytes(sjis), sjis.size(), &out), 0);
    // Whatever is still in the buffer reaches the file only here; without it the end of the line
    // would be missing from the result.
    EXPECT_EQ(out_flush(&out), 0);
  });
  *lost = lost_chars;
  lost_chars = 0;
  return r;
}

// A UTF-8 line in Shift-JIS, checking that nothing is written past the
// line's length.
std::string to_sjis(const std::string& line, size_t* lost) {
  // The extra last byte is a guard that must still be 0x55 afterwards. The line's own length is
  // room enough because no character grows: U+0080 goes from two bytes to one, a kanji from three
  // to two, and a two-byte character without a code becomes the two-byte geta mark.
  std::string out(line.size() + 1, '\x55');
  lost_chars = 0;
  size_t n = normalise_utf8_line(
      bytes(line), line.size(), reinterpret_cast<unsigned char*>(out.data()));
  *lost = lost_chars;
  lost_chars = 0;
  EXPECT_LE(n, line.size());
  EXPECT_EQ(out[line.size()], '\x55') << "wrote past the line's length";
  // Drops the guard and the unused tail, leaving just the n bytes reported as written.
  out.resize(n);
  return out;
}

std::string to_sjis(const std::string& line) {
  size_t lost;
  return to_sjis(line, &lost);
}

// Codes that read and write the same character, one from each block of
// the table.
const struct {
  // Values of code below 0x100 are single bytes. In the user-defined rows a lead byte covers 188
  // trails, 0x40 to 0xFC without 0x7F, so 0xF140 starts at 0xE000 + 188 = 0xE0BC and the tenth
  // lead ends at 0xE000 + 1879 = 0xE757.
  unsigned code, cp;
  const char* what;
} both_ways[] = {
    // JIS X 0208
    {0x8140, 0x3000, "IDEOGRAPHIC SPACE, first code"},
    {0x815C, 0x2015, "HORIZONTAL BAR, as code page 932 reads it"},
    {0x815F, 0xFF3C, "FULLWIDTH REVERSE SOLIDUS"},
    {0x81AC, 0x3013, "GETA MARK"},
    {0x81FC, 0x25EF, "last code of row 2"},
    {0x824F, 0xFF10, "digits"},
    {0x829F, 0x3041, "hiragana"},
    {0x8340, 0x30A1, "katakana"},
    {0x839F, 0x0391, "Greek"},
    {0x8440, 0x0410, "Cyrillic"},
    {0x84BE, 0x2542, "last box drawing"},
    {0x889F, 0x4E9C, "first kanji of level 1"},
    {0x9872, 0x8155, "last kanji of level 1"},
    {0x989F, 0x5F0C, "first kanji of level 2"},
    {0xEAA4, 0x7199, "last kanji of level 2"},
    // the codes where tables disagree, as code page 932 reads them
    {0x8160, 0xFF5E, "FULLWIDTH TILDE"},
    {0x8161, 0x2225, "PARALLEL TO"},
    {0x817C, 0xFF0D, "FULLWIDTH HYPHEN-MINUS"},
    {0x8191, 0xFFE0, "FULLWIDTH CENT SIGN"},
    {0x8192, 0xFFE1, "FULLWIDTH POUND SIGN"},
    {0x81CA, 0xFFE2, "FULLWIDTH NOT SIGN"},
    // NEC row 13
    {0x8740, 0x2460, "CIRCLED DIGIT ONE"},
    {0x8754, 0x2160, "ROMAN NUMERAL ONE, also in the IBM extension"},
    {0x8782, 0x2116, "NUMERO SIGN, also in the IBM extension"},
    {0x8793, 0x222E, "CONTOUR INTEGRAL, row 13 only"},
    // IBM extension
    {0xFA40, 0x2170, "SMALL ROMAN NUMERAL ONE, also NEC-selected"},
    {0xFA55, 0xFFE4, "FULLWIDTH BROKEN BAR"},
    {0xFA5C, 0x7E8A, "first IBM kanji, also NEC-selected"},
    {0xFC4B, 0x9ED1, "last IBM kanji"},
    // user-defined area: private use
    {0xF040, 0xE000, "first user-defined code"},
    {0xF0FC, 0xE0BB, "last of lead 0xF0"},
    {0xF140, 0xE0BC, "lead 0xF1 goes on from there"},
    {0xF9FC, 0xE757, "last user-defined code"},
    // single bytes
    {0x41, 0x41, "ASCII"},
    {0x5C, 0x5C, "REVERSE SOLIDUS stays ASCII"},
    {0x7E, 0x7E, "TILDE stays ASCII"},
    {0x80, 0x80, "0x80 is U+0080"},
    {0xA1, 0xFF61, "first half-width katakana"},
    {0xDF, 0xFF9F, "last half-width katakana"},
};

TEST(Cp932Table, EachBlockBothWays) {
  for (const auto& c : both_ways) {
    // The lookup takes a lead and a trail, and a lead of 0 yields no character, so single bytes
    // are read only through the line converter below.
    if (c.code >= 0x100) {
      EXPECT_EQ(sjis_to_unicode(c.code >> 8, c.code & 0xFF), c.cp) << c.what;
    }
    EXPECT_EQ(unicode_to_sjis(c.cp), c.code) << c.what;
    std::string s = sjis_code(c.code) + "\n", u = utf8(c.cp) + "\n";
    EXPECT_EQ(hex(sumi_test::sjis_to_utf8(s)), hex(u)) << c.what;
    EXPECT_EQ(hex(to_sjis(u)), hex(s)) << c.what;
  }
}

// Codes and code points that go one way only: the other variants and the
// JIS-Roman readings are written but never read, and of a character with
// two or three codes only one is written.
TEST(Cp932Table, OneWay) {
  // The code written here reads back as a different character: U+301C writes 0x8160, which
  // both_ways reads as U+FF5E.
  const struct {
    unsigned cp, code;
    const char* what;
  } encode_only[] = {
      {0x301C, 0x8160, "WAVE DASH"},
      {0x2016, 0x8161, "DOUBLE VERTICAL LINE"},
      {0x2212, 0x817C, "MINUS SIGN"},
      {0x00A2, 0x8191, "CENT SIGN"},
      {0x00A3, 0x8192, "POUND SIGN"},
      {0x00AC, 0x81CA, "NOT SIGN"},
      {0x2014, 0x815C, "EM DASH"},
      {0x00A5, 0x5C, "YEN SIGN"},
      {0x203E, 0x7E, "OVERLINE"},
  };
  for (const auto& c : encode_only) {
    EXPECT_EQ(unicode_to_sjis(c.cp), c.code) << c.what;
    EXPECT_EQ(hex(to_sjis(utf8(c.cp))), hex(sjis_code(c.code))) << c.what;
  }
  // Here code reads as cp, but cp is written as another code. U+FFE2 has three codes, 0x81CA,
  // 0xEEF9 and 0xFA54, and the first is the one written.
  const struct {
    unsigned code, cp, written;
    const char* what;
  } decode_only[] = {
      {0xED40, 0x7E8A, 0xFA5C, "NEC-selected kanji: the IBM code"},
      {0xEEEF, 0x2170, 0xFA40, "NEC-selected small Roman numeral"},
      {0xEEF9, 0xFFE2, 0x81CA, "FULLWIDTH NOT SIGN, NEC-selected: row 2"},
      {0xFA54, 0xFFE2, 0x81CA, "FULLWIDTH NOT SIGN, IBM: row 2"},
      {0xFA4A, 0x2160, 0x8754, "IBM Roman numeral: row 13"},
      {0xFA58, 0x3231, 0x878A, "IBM kabushiki sign: row 13"},
      {0x8790, 0x2252, 0x81E0, "row 13 repeats of row 2: row 2"},
      {0x879A, 0x2235, 0x81E6, "BECAUSE, in row 13: row 2"},
      {0xFA5B, 0x2235, 0x81E6, "BECAUSE, IBM: row 2"},
  };
  for (const auto& c : decode_only) {
    EXPECT_EQ(sjis_to_unicode(c.code >> 8, c.code & 0xFF), c.cp) << c.what;
    EXPECT_EQ(unicode_to_sjis(c.cp), c.written) << c.what;
  }
  // Nothing either way.
  for (unsigned code : {0x81AD, 0x84BF, 0x85A1, 0x889E, 0xEB40, 0xEEED,
                        0xEFFC, 0xFC4C, 0xFCFC, 0x8140 - 1, 0x817F})
    EXPECT_EQ(sjis_to_unicode(code >> 8, code & 0xFF), 0u) << std::hex << code;
  // The lookup must take any pair of byte values and answer 0 for a byte that cannot lead,
  // whatever follows it.
  for (unsigned lead : {0x00u, 0x41u, 0x80u, 0xA0u, 0xA1u, 0xDFu, 0xFDu, 0xFFu})
    for (unsigned trail = 0; trail <= 0xFF; ++trail)
      ASSERT_EQ(sjis_to_unicode(lead, trail), 0u) << lead << " " << trail;
  // 0 means no code. U+E758 is the first private-use point past the user-defined area, and points
  // above the BMP must be refused too, not cut down to 16 bits.
  for (unsigned cp : {0xA6u, 0xE758u, 0xF8F0u, 0xF8F3u, 0xFEFFu, 0xFFFDu,
                      0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu})
    EXPECT_EQ(unicode_to_sjis(cp), 0u) << std::hex << cp;
}

// A failed pair costs one replacement, however many bytes it takes. In 85 88 9F the pair 85 88
// fails and both bytes go, though 88 9F would be a kanji; 9F then stands before the newline and
// fails as well, giving two replacements and the newline.
TEST(WriteUtf8Line, Table) {
  const std::string FFFD = "\xEF\xBF\xBD";
  const struct {
    // Strings with a NUL inside are built with an explicit length, since a plain literal would end
    // at the NUL.
    std::string in, out;
    // Equals the number of replacements in out.
    size_t lost;
    const char* what;
  } cases[] = {
      {"plain ASCII\n", "plain ASCII\n", 0, "ASCII"},
      {std::string("a\0b\n", 4), std::string("a\0b\n", 4), 0, "NUL"},
      {"\x88\x9F\x88\xA0\n", "\xE4\xBA\x9C\xE5\x94\x96\n", 0, "kanji"},
      {"\xB1\xDF\n", "\xEF\xBD\xB1\xEF\xBE\x9F\n", 0, "katakana"},
      {"\x80\n", "\xC2\x80\n", 0, "0x80"},
      // bytes that are nothing
      {"\xA0\n", FFFD + "\n", 1, "0xA0"},
      {"\xFD\xFE\xFF\n", FFFD + FFFD + FFFD + "\n", 3, "0xFD-0xFF"},
      {"a\x88", "a" + FFFD, 1, "lead byte at the end"},
      {"\x88\n", FFFD + "\n", 1, "lead byte before the newline"},
      {std::string("\x88\0", 2), FFFD + std::string(1, '\0'), 1,
       "lead byte before NUL"},
      // a failed pair gives an ASCII trail back...
      {"\x85\x40\n", FFFD + "@\n", 1, "unassigned row"},
      {"\xEB\x41\n", FFFD + "A\n", 1, "unassigned lead"},
      {"\xFC\x4C\n", FFFD + "L\n", 1, "after the last IBM kanji"},
      {"\x81\x7F\n", FFFD + "\x7F\n", 1, "DEL is no trail"},
      {"\x81\x30\n", FFFD + "0\n", 1, "below the trail bytes"},
      // ... and takes any other with it
      {"\x85\x9F\n", FFFD + "\n", 1, "unassigned pair"},
      {"\x81\xFD\n", FFFD + "\n", 1, "0xFD after a lead"},
      {"\x85\xA1\n", FFFD + "\n", 1, "katakana byte after a lead"},
      {"\x85\x85\x40\n", FFFD + "@\n", 1, "lead byte after a lead"},
      {"\x85\x88\x9F\n", FFFD + FFFD + "\n", 2, "no resynchronisation"},
      {"\x88\x9F\xA0\x88\x9F\x81\n",
       "\xE4\xBA\x9C" + FFFD + "\xE4\xBA\x9C" + FFFD + "\n", 2,
       "replacements between characters"},
      {"", "", 0, "empty line"},
  };
  // Each case also after ASCII of every length to eight and more, so that
  // it falls at every place of a word-wide copy.
  for (const auto& c : cases) {
    // 1024 holds any of these lines whole. 3 is the least that holds one kanji in UTF-8, and with
    // 4 or 5 a second one no longer fits, so the converter has to flush between characters.
    for (size_t cap : {1024, 3, 4, 5, 9, 16}) {
      // Lengths on both sides of 8 and 16 put the case just before, on and just after an
      // eight-byte step.
      for (size_t k : {0, 1, 5, 7, 8, 9, 15, 17}) {
        std::string pad(k, 'x');
        size_t lost;
        EXPECT_EQ(hex(to_utf8(pad + c.in, cap, &lost)), hex(pad + c.out))
            << c.what << ", capacity " << cap << ", " << k << " before";
        EXPECT_EQ(lost, c.lost) << c.what;
      }
    }
  }
}

TEST(NormaliseUtf8Line, Table) {
  // The replacement is also a real character, 0x81AC for U+3013, so the output alone cannot tell a
  // lost character from a genuine geta mark; the count can.
  const std::string GETA = "\x81\xAC";
  const struct {
    std::string in, out;
    // Counts characters, not bytes: the four bytes F0 9F 98 80 become one geta mark and add one.
    size_t lost;
    const char* what;
  } cases[] = {
      {"plain ASCII\n", "plain ASCII\n", 0, "ASCII"},
      {std::string("\0\xE4\xBA\x9C\0", 5), std::string("\0\x88\x9F\0", 4), 0,
       "NUL"},
      {"\xEF\xBD\xB1\xEF\xBE\x9F\n", "\xB1\xDF\n", 0, "katakana"},
      {"\xC2\x80\n", "\x80\n", 0, "U+0080"},
      // no Shift-JIS form
      {"caf\xC3\xA9\n", "caf" + GETA + "\n", 1, "e with acute"},
      {"\xEF\xBB\xBFx\n", GETA + "x\n", 1, "a byte-order mark"},
      {"\xF0\x9F\x98\x80\n", GETA + "\n", 1, "outside the BMP"},
      {"\xEE\x9D\x98\n", GETA + "\n", 1, "private use after the last"},
      {"\xEF\xBF\xBD\n", GETA + "\n", 1, "U+FFFD"},
      {"\xC2\xA6\xE4\xBA\x9C\xC3\xA9\xF0\x9F\x98\x80\n",
       GETA + "\x88\x9F" + GETA + GETA + "\n", 3, "three in a line"},
      // not well-formed: never handed over, copied if it were
      {"a\xE4\xBA", "a\xE4\xBA", 0, "cut sequence"},
      {"\x80\xC0\x80", "\x80\xC0\x80", 0, "stray and overlong bytes"},
      {"", "", 0, "empty line"},
  };
  for (const auto& c : cases) {
    for (size_t k = 0; k <= 17; ++k) {
      std::string pad(k, 'x');
      size_t lost;
      EXPECT_EQ(hex(to_sjis(pad + c.in, &lost)), hex(pad + c.out))
          << c.what << ", " << k << " before";
      EXPECT_EQ(lost, c.lost) << c.what;
    }
  }
}

// True needs two things: the whole line is well-formed, and it holds at least one character
// outside ASCII. A false result therefore does not mean the line is broken.
TEST(Utf8LineValid, WellFormedAndIllFormed) {
  // The rows pin the second byte after four leads: at least A0 after E0, at most 9F after ED, at
  // least 90 after F0 and at most 8F after F4. One step beyond is overlong, a surrogate or past
  // U+10FFFF.
  const struct {
    std::string in;
    bool valid;
    const char* what;
  } cases[] = {
      // well-formed, at the edges of each length
      {"\xC2\x80", true, "U+0080"},
      {"\xDF\xBF", true, "U+07FF"},
      {"\xE0\xA0\x80", true, "U+0800"},
      {"\xED\x9F\xBF", true, "U+D7FF, before the surrogates"},
      {"\xEE\x80\x80", true, "U+E000, after them"},
      {"\xEF\xBF\xBF", true, "U+FFFF"},
      {"\xF0\x90\x80\x80", true, "U+10000"},
      {"\xF4\x8F\xBF\xBF", true, "U+10FFFF"},
      {"\xEF\xBB\xBF", true, "byte-order mark"},
      {"\xE4\xBA\x9C\xE5\x94\x96\n", true, "kanji and a newline"},
      {std::string("\0\xC3\xA9\0", 4), true, "NUL is ASCII"},
      {"\xCA\xB8\n", true, "an EUC kanji that is also UTF-8"},
      // no character outside ASCII
      {"", false, "empty"},
      {"plain ASCII\n", false, "ASCII only"},
      // overlong
      {"\xC0\x80", false, "overlong NUL"},
      {"\xC1\xBF", false, "overlong U+007F"},
      {"\xE0\x80\x80", false, "overlong three bytes"},
      {"\xE0\x9F\xBF", false, "overlong U+07FF"},
      {"\xF0\x80\x80\x80", false, "overlong four bytes"},
      {"\xF0\x8F\xBF\xBF", false, "overlong U+FFFF"},
      // surrogates
      {"\xED\xA0\x80", false, "U+D800"},
      {"\xED\xBF\xBF", false, "U+DFFF"},
      {"\xED\xA0\xBD\xED\xB8\x80", false, "a surrogate pair"},
      // past U+10FFFF
      {"\xF4\x90\x80\x80", false, "U+110000"},
      {"\xF5\x80\x80\x80", false, "lead 0xF5"},
      {"\xF8\x88\x80\x80\x80", false, "five bytes"},
      {"\xFF", false, "0xFF"},
      // truncated
      {"\xC3", false, "two bytes cut"},
      {"\xE4\xBA", false, "three bytes cut"},
      {"\xF0\x9F\x98", false, "four bytes cut"},
      {"\xE4\xBA\n", false, "cut by the newline"},
      {"\xE4\x41\x9C", false, "ASCII inside"},
      // stray continuation bytes
      {"\x80", false, "continuation alone"},
      {"\xC3\xA9\xA9", false, "one too many"},
      // the legacy codes
      {"\x88\x9F\n", false, "Shift-JIS kanji"},
      {"\xB0\xA1\n", false, "EUC kanji"},
  };
  // Each case also after and before ASCII of every length to eight and
  // more, so that it falls at every place of a word-wide pass.
  for (const auto& c : cases) {
    for (size_t k = 0; k <= 17; ++k) {
      std::string pad(k, 'x');
      // The braced list lives as long as the loop, so the reference to each temporary string stays
      // valid. ASCII on either side must not change the verdict, even for a cut sequence that now
      // has bytes after it.
      for (const std::string& s : {pad + c.in, c.in + pad}) {
        EXPECT_EQ(utf8_line_valid(bytes(s), s.size()), c.valid)
            << c.what << " with " << k << " bytes of ASCII";
      }
    }
  }
}

// Duplicates: the codes that read as a character which another code
// writes.  The list is checked both ways: every code listed comes back as
// a code in its range, and every code not listed comes back as itself.
const struct {
  unsigned first, last;              // the codes read
  // Both ends are inclusive, and the range may be wider than the codes read: three codes from
  // 0x8790 come back somewhere within 0x81DF to 0x81E7.
  unsigned written_first, written_last;  // where they come back
  const char* what;
} duplicates[] = {
    {0x8790, 0x8792, 0x81DF, 0x81E7, "row 13 repeats of row 2"},
    {0x8795, 0x8797, 0x81DA, 0x81E3, "row 13 repeats of row 2"},
    {0x879A, 0x879C, 0x81BE, 0x81E6, "row 13 repeats of row 2"},
    {0xED40, 0xEEF8, 0xFA40, 0xFC4B, "NEC-selected IBM extensions"},
    {0xEEF9, 0xEEF9, 0x81CA, 0x81CA, "NEC-selected FULLWIDTH NOT SIGN: row 2"},
    {0xEEFA, 0xEEFC, 0xFA55, 0xFA57, "NEC-selected IBM extensions"},
    {0xFA4A, 0xFA53, 0x8754, 0x875D, "IBM Roman numerals: row 13"},
    {0xFA54, 0xFA54, 0x81CA, 0x81CA, "FULLWIDTH NOT SIGN: row 2"},
    {0xFA58, 0xFA5A, 0x8782, 0x878A, "kabushiki, No., Tel.: row 13"},
    {0xFA5B, 0xFA5B, 0x81E6, 0x81E6, "BECAUSE: row 2"},
};

// One sweep checks the table and also builds a line of every mapped code with its expected return,
// which then goes through both converters in one piece.
TEST(Cp932Table, RoundTripEveryCode) {
  std::string line, expected;
  size_t mapped = 0, listed = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      unsigned code = lead << 8 | trail;
      unsigned cp = sjis_to_unicode(lead, trail);
      if (!cp) continue;
      ++mapped;
      // The line converters need the byte tests and the table to agree, so a character at a pair
      // the tests refuse is an error.
      ASSERT_TRUE(is_sjis_lead(lead) && is_sjis_trail(trail)) << code;
      unsigned back = unicode_to_sjis(cp);
      line += sjis_code(code);
      // For a duplicate the two strings differ: 0xED40 adds ED 40 to the line and FA 5C to the
      // expected result.
      expected += sjis_code(back);
      bool dup = false;
      // The loop does not stop at a match, so overlapping ranges would count a code twice and
      // upset the total below.
      for (const auto& d : duplicates) {
        if (code < d.first || code > d.last) continue;
        dup = true;
        ++listed;
        EXPECT_TRUE(back >= d.written_first && back <= d.written_last)
            << std::hex << code << " came back as " << back << " (" << d.what
            << ")";
        // The range check alone would accept a neighbouring code; reading it again proves it is
        // the same character.
        EXPECT_EQ(sjis_to_unicode(back >> 8, back & 0xFF), cp);
      }
      if (!dup) {
        EXPECT_EQ(back, code) << std::hex << code << " U+" << cp;
      }
    }
  }
  // 9206 distinct characters plus the 398 duplicates.
  EXPECT_EQ(mapped, 9604u);
  // The others are 3 + 3 + 3 in row 13 and 10 + 1 + 3 + 1 in the IBM extension.
  EXPECT_EQ(listed, 398u) << "374 NEC-selected, 24 others";
  // The same through the line converters, with every single byte.
  for (unsigned b = 0; b <= 0xDF; ++b)
    if (b < 0x81 || b >= 0xA1) {
      // These bytes are written back as themselves. They follow complete pairs, so none can be
      // taken for a trail; 0x81 to 0x9F are left out as leads, and 0xA0 because it is replaced.
      line += static_cast<char>(b);
      expected += static_cast<char>(b);
    }
  size_t lost;
  // The line is far longer than this buffer, so it is flushed many times.
  std::string u = to_utf8(line, 4096, &lost);
  EXPECT_EQ(lost, 0u);
  // Stops here on failure, because the way back expects well-formed input.
  ASSERT_TRUE(utf8_line_valid(bytes(u), u.size()));
  // Compared as a plain condition, so a failure does not print two strings of about 19,400 bytes.
  EXPECT_TRUE(to_sjis(u, &lost) == expected);
  EXPECT_EQ(lost, 0u);
}

// And from the other side: every code point with a code reads back as
// itself, except the one-way variants.
TEST(Cp932Table, EveryCodePointComesBack) {
  const unsigned one_way[] = {0x00A2, 0x00A3, 0x00A5, 0x00AC, 0x2014,
                              0x2016, 0x203E, 0x2212, 0x301C};
  size_t encoded = 0, differ = 0;
  // Starts at 1, since a code of 0 for U+0000 would look the same as no code.
  for (unsigned cp = 1; cp < 0x10000; ++cp) {
    unsigned code = unicode_to_sjis(cp);
    if (!code) continue;
    ++encoded;
    // Single bytes are read by hand, as the lookup takes only pairs: up to 0x80 they stand for
    // themselves, and 0xB1 gives 0xFF61 + 0x10 = U+FF71.
    unsigned back = code < 0x100 ? (code < 0x80 || code == 0x80
                                        ? code
                                        : 0xFF61 + (code - 0xA1))
                                 : sjis_to_unicode(code >> 8, code & 0xFF);
    bool listed = false;
    for (unsigned o : one_way) listed |= o == cp;
    if (listed) {
      ++differ;
      // U+00A5 is written as 0x5C, which reads as U+005C. A listed point that came back as itself
      // would not belong in the list.
      EXPECT_NE(back, cp) << std::hex << cp;
    } else {
      EXPECT_EQ(back, cp) << std::hex << cp;
    }
  }
  // Catches a listed point that has lost its code, which the loop skips without a check.
  EXPECT_EQ(differ, sizeof one_way / sizeof one_way[0]);
  // 0x7F is ASCII without NUL, and 0x3F the 63 half-width katakana from 0xA1 to 0xDF.
  EXPECT_EQ(encoded, 9206u + 0x7F + 1 + 0x3F + 9)
      << "the double-byte characters, ASCII, U+0080, katakana, one-way";
}

}  // namespace
}  // namespace sumi
