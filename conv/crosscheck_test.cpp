// The Shift-JIS arithmetic checked code by code against the C library's own
// Japanese tables (glibc iconv): every one of the 94 x 94 JIS X 0208 codes,
// in both directions, for EUC-JP, SHIFT_JIS and CP932.  Where the tables
// and the arithmetic part ways on purpose, the codes are listed below with
// the reason; everything else has to agree.
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "conv/kanji.h"
#include "gtest/gtest.h"
#include "tests/convert.h"

namespace sumi {
namespace {

// One conversion through iconv; the output bytes, or "" when iconv has no
// mapping for the input (or would need more input).
class converter {
 public:
  converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~converter() {
    if (ok()) iconv_close(cd_);
  }
  converter(const converter&) = delete;
  converter& operator=(const converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::string operator()(const std::string& in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string buf = in;
    std::vector<char> out(in.size() * 4 + 16);
    char* ip = buf.data();
    size_t il = buf.size();
    char* op = out.data();
    size_t ol = out.size();
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il)
      return "";
    return std::string(out.data(), out.size() - ol);
  }

 private:
  iconv_t cd_;
};

std::string pair_bytes(unsigned a, unsigned b) {
  return std::string{static_cast<char>(a), static_cast<char>(b)};
}

std::string hex(const std::string& s) {
  std::string r;
  char b[4];
  for (unsigned char c : s) {
    snprintf(b, sizeof b, "%02X", c);
    r += b;
  }
  return r.empty() ? "(no mapping)" : r;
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

size_t listed_codes() {
  size_t n = 0;
  for (const departure& d : departures)
    for (unsigned j = d.first; j <= d.last; ++j)
      if ((j & 0xFF) >= 0x21 && (j & 0xFF) <= 0x7E) ++n;
  return n;
}

TEST(Crosscheck, ArithmeticMatchesIconvForEveryCode) {
  converter euc_sjis("SHIFT_JIS", "EUC-JP"), sjis_euc("EUC-JP", "SHIFT_JIS"),
      euc_cp932("CP932", "EUC-JP"), cp932_euc("EUC-JP", "CP932");
  ASSERT_TRUE(euc_sjis.ok() && sjis_euc.ok() && euc_cp932.ok() &&
              cp932_euc.ok());
  size_t checked = 0, agreed = 0, departed = 0;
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
        converter& cv;
        const std::string& in;
        const std::string& expected;
      } runs[] = {{EUC_TO_SJIS, euc_sjis, euc, sjis},
                  {SJIS_TO_EUC, sjis_euc, sjis, euc_back},
                  {EUC_TO_CP932, euc_cp932, euc, sjis},
                  {CP932_TO_EUC, cp932_euc, sjis, euc_back}};
      for (auto& r : runs) {
        ++checked;
        std::string got = r.cv(r.in);
        bool listed = departs(jis) & r.what;
        if (listed) {
          ++departed;
          EXPECT_NE(got, r.expected)
              << "listed but iconv agrees: JIS " << std::hex << jis << " ("
              << departure_of(jis)->reason << ")";
        } else {
          agreed += got == r.expected;
          EXPECT_EQ(hex(got), hex(r.expected))
              << "JIS " << std::hex << jis << " conversion " << r.what;
        }
      }
    }
  }
  EXPECT_EQ(checked, 4u * 94 * 94);
  EXPECT_EQ(agreed + departed, checked);
  // Each listed code departs in all four conversions or in one.
  size_t all_four = 0;
  for (const departure& d : departures)
    if (d.where == ALL)
      for (unsigned j = d.first; j <= d.last; ++j)
        all_four += (j & 0xFF) >= 0x21 && (j & 0xFF) <= 0x7E;
  EXPECT_EQ(all_four, 94u * 94 - 6879) << "JIS X 0208 assigns 6879 codes";
  EXPECT_EQ(listed_codes(), all_four + 6);
  RecordProperty("codes", static_cast<int>(94 * 94));
  RecordProperty("listed", static_cast<int>(listed_codes()));
}

// The vendor rows above sit where CP932 itself puts them: the arithmetic
// lands on CP932's own codes for NEC's circled digits and IBM's kanji.
TEST(Crosscheck, VendorRowsLandOnCp932Codes) {
  converter cp932_ucs("UCS-4BE", "CP932");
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

// Both directions, on their own, for every code: JIS -> Shift-JIS -> JIS,
// EUC -> Shift-JIS -> EUC, and every Shift-JIS pair of the 94 x 94 image
// -> JIS -> Shift-JIS.  The image is exactly the lead bytes 0x81-0x9F and
// 0xE0-0xEF with every trail byte, so no code is lost or doubled.
TEST(Crosscheck, RoundTripsForEveryCode) {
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
      ASSERT_EQ(static_cast<unsigned char>(j.first | 0x80), row | 0x80);
    }
  }
  size_t image = 0;
  for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      ++image;
      ASSERT_TRUE(seen[lead << 8 | trail]) << std::hex << lead << trail;
      byte_pair j = sjis_to_jis(lead, trail);
      ASSERT_TRUE(j.first >= 0x21 && j.first <= 0x7E && j.second >= 0x21 &&
                  j.second <= 0x7E)
          << std::hex << lead << trail;
      byte_pair s = jis_to_sjis(j.first, j.second);
      ASSERT_EQ(s.first, lead);
      ASSERT_EQ(s.second, trail);
    }
  }
  EXPECT_EQ(image, 94u * 94);
}

// Whole lines through the converter against iconv: all 6879 characters of
// JIS X 0208 in one EUC line come out of normalise_line as iconv's
// Shift-JIS, and that written as EUC is the EUC line again.
TEST(Crosscheck, WholeCharacterSetAsOneLine) {
  converter euc_sjis("SHIFT_JIS", "EUC-JP");
  ASSERT_TRUE(euc_sjis.ok());
  std::string euc;
  for (unsigned row = 0x21; row <= 0x7E; ++row)
    for (unsigned cell = 0x21; cell <= 0x7E; ++cell)
      if (departs(row << 8 | cell) != ALL) euc += pair_bytes(row | 0x80, cell | 0x80);
  euc += '\n';
  ASSERT_EQ(euc.size(), 2u * 6879 + 1);
  std::string expected = euc_sjis(euc);
  ASSERT_EQ(expected.size(), euc.size());

  std::string sjis = sumi_test::to_sjis(euc);
  EXPECT_TRUE(sjis == expected);
  EXPECT_TRUE(sumi_test::encode(sjis, OUT_EUC) == euc);
}

// Single bytes pass through every output code unchanged.  iconv reads
// them as the same characters, except where its tables do otherwise on
// purpose.
TEST(Crosscheck, SingleBytesAgainstIconv) {
  converter sjis_ucs("UCS-4BE", "SHIFT_JIS"), cp932_ucs("UCS-4BE", "CP932"),
      sjis_euc("EUC-JP", "SHIFT_JIS");
  ASSERT_TRUE(sjis_ucs.ok() && cp932_ucs.ok() && sjis_euc.ok());
  auto ucs = [](converter& cv, const std::string& in) {
    std::string u = cv(in);
    unsigned v = 0;
    for (unsigned char b : u) v = v << 8 | b;
    return u.size() == 4 ? v : 0xFFFFFFFFu;
  };
  for (unsigned b = 0; b <= 0xDF; ++b) {
    if (b >= 0x80 && b < 0xA1) continue;
    std::string one(1, static_cast<char>(b));
    // Half-width katakana: EUC spells them with the SS2 byte 0x8E, as
    // iconv does; the 7-bit JIS codes keep them one byte.
    for (int code = OUT_SJIS; code <= OUT_NEC; ++code)
      EXPECT_EQ(sumi_test::convert(one, code),
                code == OUT_EUC && b >= 0xA1 ? sjis_euc(one) : one)
          << b << " code " << code;
    if (b >= 0xA1) {
      EXPECT_EQ(sjis_euc(one), "\x8E" + one);
      EXPECT_EQ(ucs(cp932_ucs, one), 0xFF61 + (b - 0xA1));
      EXPECT_EQ(ucs(sjis_ucs, one), 0xFF61 + (b - 0xA1));
    } else if (b == 0x5C || b == 0x7E) {
      // SHIFT_JIS reads these as JIS-Roman YEN SIGN and OVERLINE; CP932,
      // like sumi, keeps them ASCII.
      EXPECT_EQ(ucs(sjis_ucs, one), b == 0x5C ? 0xA5u : 0x203Eu);
      EXPECT_EQ(ucs(cp932_ucs, one), b);
    } else {
      EXPECT_EQ(ucs(sjis_ucs, one), b);
      EXPECT_EQ(ucs(cp932_ucs, one), b);
    }
  }
}

}  // namespace
}  // namespace sumi
