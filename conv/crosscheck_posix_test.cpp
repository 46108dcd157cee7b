// The Shift-JIS arithmetic checked code by code against the C library's own
// Japanese tables (glibc iconv): every one of the 94 x 94 JIS X 0208 codes,
// in both directions, for EUC-JP, SHIFT_JIS and CP932.  Where the tables
// and the arithmetic part ways on purpose, the codes are listed below with
// the reason; everything else has to agree.
#include <string>

#include "conv/kanji.h"
#include "gtest/gtest.h"
#include "tests/iconv_posix.h"
#include "tests/support.h"

namespace sumi {
namespace {

using sumi_test::iconv_converter;
using sumi_test::shown;

std::string pair_bytes(unsigned a, unsigned b) {
  return std::string{static_cast<char>(a), static_cast<char>(b)};
}

// The conversions compared with the arithmetic.
enum {
  EUC_TO_SJIS = 1,   // EUC-JP -> SHIFT_JIS  against jis_to_sjis
  SJIS_TO_EUC = 2,   // SHIFT_JIS -> EUC-JP  against sjis_to_jis
  EUC_TO_CP932 = 4,  // EUC-JP -> CP932      against jis_to_sjis
  CP932_TO_EUC = 8,  // CP932 -> EUC-JP      against sjis_to_jis
  ALL = 15,
};

struct departure {
  unsigned first, last;  // JIS codes, row byte * 256 + cell byte
  int where;             // the conversions that differ
  const char* reason;
};

// Every code where iconv does not give the arithmetic's answer, with why.
// The list is checked both ways: a code listed here that iconv does map
// as the arithmetic does fails the test too, so the list cannot go stale.
const departure departures[] = {
    // Unassigned in JIS X 0208: no table maps these, though the arithmetic
    // gives them a Shift-JIS place (and JIS X 0213 later filled many).
    {0x222F, 0x2239, ALL, "row 2: unassigned"},
    {0x2242, 0x2249, ALL, "row 2: unassigned"},
    {0x2251, 0x225B, ALL, "row 2: unassigned"},
    {0x226B, 0x2271, ALL, "row 2: unassigned"},
    {0x227A, 0x227D, ALL, "row 2: unassigned"},
    {0x2321, 0x232F, ALL, "row 3: unassigned before the digits"},
    {0x233A, 0x2340, ALL, "row 3: unassigned between digits and letters"},
    {0x235B, 0x2360, ALL, "row 3: unassigned between the two alphabets"},
    {0x237B, 0x237E, ALL, "row 3: unassigned after the letters"},
    {0x2474, 0x247E, ALL, "row 4: unassigned after hiragana"},
    {0x2577, 0x257E, ALL, "row 5: unassigned after katakana"},
    {0x2639, 0x2640, ALL, "row 6: unassigned between Greek cases"},
    {0x2659, 0x267E, ALL, "row 6: unassigned after Greek"},
    {0x2742, 0x2750, ALL, "row 7: unassigned between Cyrillic cases"},
    {0x2772, 0x277E, ALL, "row 7: unassigned after Cyrillic"},
    {0x2841, 0x287E, ALL, "row 8: unassigned after the box drawings"},
    {0x2921, 0x2C7E, ALL, "rows 9-12: unassigned"},
    // CP932 has NEC's row 13 here; JIS X 0208, and so EUC-JP, has no such
    // row, so no conversion between the two can be had.
    {0x2D21, 0x2D7E, ALL, "row 13: NEC special characters, CP932 only"},
    {0x2E21, 0x2F7E, ALL, "rows 14-15: unassigned"},
    {0x4F54, 0x4F7E, ALL, "row 47: unassigned after the last level-1 kanji"},
    {0x7427, 0x787E, ALL, "rows 84-88: unassigned after the last kanji"},
    {0x7921, 0x7C7E, ALL, "rows 89-92: NEC-selected IBM extensions, CP932 only"},
    {0x7D21, 0x7E7E, ALL, "rows 93-94: unassigned"},
    // CP932 reads these Shift-JIS codes as other Unicode characters than
    // JIS X 0208 does (Microsoft's table), so the way back to EUC-JP finds
    // another code or none; the way there is mapped as both tables agree.
    {0x2141, 0x2141, CP932_TO_EUC, "WAVE DASH: CP932 has FULLWIDTH TILDE"},
    {0x2142, 0x2142, CP932_TO_EUC, "DOUBLE VERTICAL LINE: CP932 has PARALLEL TO"},
    {0x215D, 0x215D, CP932_TO_EUC, "MINUS SIGN: CP932 has FULLWIDTH HYPHEN-MINUS"},
    {0x2171, 0x2172, CP932_TO_EUC, "CENT, POUND: CP932 has the fullwidth forms"},
    {0x224C, 0x224C, CP932_TO_EUC, "NOT SIGN: CP932 has FULLWIDTH NOT SIGN"},
};

const departure* departure_of(unsigned jis) {
  for (const departure& d : departures)
    if (jis >= d.first && jis <= d.last) return &d;
  return nullptr;
}

int departs(unsigned jis) {
  const departure* d = departure_of(jis);
  return d ? d->where : 0;
}

TEST(Crosscheck, ArithmeticMatchesIconvForEveryCode) {
  iconv_converter euc_sjis("SHIFT_JIS", "EUC-JP"),
      sjis_euc("EUC-JP", "SHIFT_JIS"), euc_cp932("CP932", "EUC-JP"),
      cp932_euc("EUC-JP", "CP932");
  ASSERT_TRUE(euc_sjis.ok() && sjis_euc.ok() && euc_cp932.ok() &&
              cp932_euc.ok());
  for (unsigned row = 0x21; row <= 0x7E; ++row) {
    for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
      unsigned jis = row << 8 | cell;
      byte_pair s = jis_to_sjis(row | 0x80, cell | 0x80);
      std::string euc = pair_bytes(row | 0x80, cell | 0x80);
      std::string sjis = pair_bytes(s.first, s.second);
      byte_pair back = sjis_to_jis(s.first, s.second);
      std::string euc_back = pair_bytes(back.first | 0x80, back.second | 0x80);
      struct {
        int what;
        iconv_converter& cv;
        const std::string& in;
        const std::string& expected;
      } runs[] = {{EUC_TO_SJIS, euc_sjis, euc, sjis},
                  {SJIS_TO_EUC, sjis_euc, sjis, euc_back},
                  {EUC_TO_CP932, euc_cp932, euc, sjis},
                  {CP932_TO_EUC, cp932_euc, sjis, euc_back}};
      for (auto& r : runs) {
        std::string got = r.cv(r.in);
        bool listed = departs(jis) & r.what;
        if (listed) {
          EXPECT_NE(got, r.expected)
              << "listed but iconv agrees: JIS " << std::hex << jis << " ("
              << departure_of(jis)->reason << ")";
        } else {
          EXPECT_EQ(shown(got), shown(r.expected))
              << "JIS " << std::hex << jis << " conversion " << r.what;
        }
      }
    }
  }
}

// The vendor rows above sit where CP932 itself puts them: the arithmetic
// lands on CP932's own codes for NEC's circled digits and IBM's kanji.
TEST(Crosscheck, VendorRowsLandOnCp932Codes) {
  iconv_converter cp932_ucs("UCS-4BE", "CP932");
  ASSERT_TRUE(cp932_ucs.ok());
  struct {
    unsigned jis;
    unsigned ucs;
  } cases[] = {
      {0x2D21, 0x2460},  // CIRCLED DIGIT ONE
      {0x2D35, 0x2160},  // ROMAN NUMERAL ONE
      {0x7921, 0x7E8A},  // first NEC-selected IBM extension
      {0x7C7E, 0xFF02},  // FULLWIDTH QUOTATION MARK, last of row 92
  };
  for (auto& c : cases) {
    byte_pair s = jis_to_sjis(c.jis >> 8, c.jis & 0xFF);
    std::string u = cp932_ucs(pair_bytes(s.first, s.second));
    ASSERT_EQ(u.size(), 4u) << std::hex << c.jis;
    unsigned v = 0;
    for (unsigned char b : u) v = v << 8 | b;
    EXPECT_EQ(v, c.ucs) << std::hex << c.jis;
  }
}

// Whole lines through the converter against iconv: all 6879 characters of
// JIS X 0208 in one EUC line come out of normalise_line as iconv's
// Shift-JIS, and that written as EUC is the EUC line again.
TEST(Crosscheck, WholeCharacterSetAsOneLine) {
  iconv_converter euc_sjis("SHIFT_JIS", "EUC-JP");
  ASSERT_TRUE(euc_sjis.ok());
  std::string euc;
  for (unsigned row = 0x21; row <= 0x7E; ++row)
    for (unsigned cell = 0x21; cell <= 0x7E; ++cell)
      if (departs(row << 8 | cell) != ALL) euc += pair_bytes(row | 0x80, cell | 0x80);
  euc += '\n';
  std::string expected = euc_sjis(euc);
  ASSERT_EQ(expected.size(), euc.size());

  std::string sjis = sumi_test::to_sjis(euc);
  EXPECT_TRUE(sjis == expected);
  EXPECT_TRUE(sumi_test::encode(sjis, OUT_EUC) == euc);
}

// Half-width katakana alone in EUC: sumi writes them after the single
// shift 0x8E, as iconv does.
TEST(Crosscheck, HalfWidthKatakanaInEuc) {
  iconv_converter sjis_euc("EUC-JP", "SHIFT_JIS");
  ASSERT_TRUE(sjis_euc.ok());
  for (unsigned b = 0xA1; b <= 0xDF; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(shown(sumi_test::convert(one, OUT_EUC)), shown(sjis_euc(one)));
  }
}

}  // namespace
}  // namespace sumi
