// Round trips over whole lines: a line of ASCII and JIS X 0208 characters
// in Shift-JIS, written in another code and read back, is the same line.
#include <string>

#include "conv/kanji.h"
#include "gtest/gtest.h"
#include "tests/support.h"

namespace sumi {
namespace {

using sumi_test::convert;
using sumi_test::line_maker;
using sumi_test::sjis_char;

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
    std::string common = sjis_char(gen.pick(0x21, 0x4F), gen.pick(0x21, 0x7E));
    std::string line = gen.line();
    size_t at = gen.pick(0, 1) ? 0 : line.size() - (line.size() && line.back() == '\n');
    line.insert(at, common);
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

}  // namespace
}  // namespace sumi
