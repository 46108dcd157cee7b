// Round trips over whole lines: a line of ASCII and JIS X 0208 characters
// in Shift-JIS, written in another code and read back, is the same line.
#include <random>
#include <string>

#include "conv/kanji.h"
#include "gtest/gtest.h"
#include "tests/convert.h"
#include "tests/run.h"

namespace sumi {
namespace {

using sumi_test::convert;

// Generated lines: ASCII other than ESC and newline, and any of the
// 94 x 94 codes in Shift-JIS, in runs so that kanji runs start and end
// anywhere; a newline at the end or not.  Fixed seeds make a failure
// repeatable.
struct line_maker {
  std::mt19937 rng;
  explicit line_maker(unsigned seed) : rng(seed) {}

  unsigned pick(unsigned lo, unsigned hi) {
    return std::uniform_int_distribution<unsigned>(lo, hi)(rng);
  }

  // first_row..last_row bound the JIS rows of the double-byte characters.
  std::string line(unsigned first_row = 0x21, unsigned last_row = 0x7E) {
    std::string s;
    unsigned runs = pick(0, 8);
    for (unsigned r = 0; r < runs; ++r) {
      unsigned n = pick(1, 6);
      bool kanji = pick(0, 1);
      for (unsigned i = 0; i < n; ++i) {
        if (kanji) {
          byte_pair p = jis_to_sjis(pick(first_row, last_row), pick(0x21, 0x7E));
          s += static_cast<char>(p.first);
          s += static_cast<char>(p.second);
        } else {
          unsigned b;
          do b = pick(0, 0x7F);
          while (b == ESC || b == '\n');
          s += static_cast<char>(b);
        }
      }
    }
    if (pick(0, 3)) s += '\n';
    return s;
  }
};

bool seven_bit(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

const int SEVEN_BIT_CODES[] = {OUT_JIS83, OUT_JIS78, OUT_NEC};

TEST(RoundTrip, SevenBitCodesGiveEveryLineBack) {
  line_maker gen(6);
  for (int i = 0; i < 20000; ++i) {
    std::string line = gen.line();
    for (int code : SEVEN_BIT_CODES) {
      std::string jis = convert(line, code);
      ASSERT_TRUE(seven_bit(jis)) << "code " << code << " line " << i;
      ASSERT_EQ(convert(jis, OUT_SJIS), line) << "code " << code;
      // -e changes nothing for 7-bit text: shift sequences still count.
      ASSERT_EQ(convert(jis, OUT_SJIS, 1), line) << "code " << code;
    }
  }
}

// EUC is read back by the per-line judgement: a line is EUC only when one
// of its pairs looks like a common EUC kanji (rows 1-47).  Lines that hold
// such a character come back whole.
TEST(RoundTrip, EucGivesLinesWithACommonCharacterBack) {
  line_maker gen(7);
  for (int i = 0; i < 20000; ++i) {
    byte_pair common = jis_to_sjis(gen.pick(0x21, 0x4F), gen.pick(0x21, 0x7E));
    std::string line = gen.line();
    size_t at = gen.pick(0, 1) ? 0 : line.size() - (line.size() && line.back() == '\n');
    line.insert(at, std::string{static_cast<char>(common.first),
                                static_cast<char>(common.second)});
    std::string euc = convert(line, OUT_EUC);
    ASSERT_EQ(convert(euc, OUT_SJIS), line) << "line " << i;
    ASSERT_EQ(convert(euc, OUT_EUC), euc);
  }
}

// The other side of that judgement, kept as it is: EUC pairs of rows
// 48-94 alone (first bytes 0xD0-0xFE) could as well be Shift-JIS
// half-width katakana and kanji, and a tie is Shift-JIS, so such a line is
// passed on as it stands.  Lines without double-byte characters are the
// same in both codes.
TEST(RoundTrip, EucOfRareKanjiAloneIsReadAsShiftJis) {
  line_maker gen(8);
  for (int i = 0; i < 2000; ++i) {
    std::string line = gen.line(0x50, 0x7E);
    std::string euc = convert(line, OUT_EUC);
    EXPECT_EQ(convert(euc, OUT_SJIS), euc);
    if (seven_bit(line)) {
      EXPECT_EQ(euc, line);
    }
  }
}

// The same property through the built program, on whole files.
TEST(RoundTrip, ThroughTheProgram) {
  line_maker gen(9);
  std::string sjis;
  for (int i = 0; i < 3000; ++i) {
    std::string line = gen.line();
    byte_pair common = jis_to_sjis(gen.pick(0x21, 0x4F), gen.pick(0x21, 0x7E));
    line.insert(0, std::string{static_cast<char>(common.first),
                               static_cast<char>(common.second)});
    if (line.back() != '\n') line += '\n';
    sjis += line;
  }
  for (const char* code : {"euc", "jis83", "jis78", "pc"}) {
    sumi_test::run_options opts;
    opts.input = sjis;
    auto there = sumi_test::run_sumi({"-o", code}, opts);
    ASSERT_EQ(there.status, 0) << code << there.err;
    EXPECT_NE(there.out, sjis);
    opts.input = there.out;
    auto back = sumi_test::run_sumi({}, opts);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(back.out == sjis) << code;
  }
}

}  // namespace
}  // namespace sumi
