// The UTF-8 table checked code by code against the C library's own CP932
// converter (glibc iconv): every double-byte code, every single byte and
// every code point, each in its direction, and whole lines through the
// converters.  The one place where sumi parts from it on purpose is listed
// below and checked both ways, so the list cannot go stale.
#include <cstdio>
#include <string>

#include "common/bytes.h"
#include "conv/kanji.h"
#include "conv/utf8.h"
#include "gtest/gtest.h"
#include "tests/support.h"
#include "tests/iconv_posix.h"

namespace sumi {
namespace {

using sumi_test::iconv_converter;
using sumi_test::shown;

std::string ucs4(unsigned cp) {
  return std::string{static_cast<char>(cp >> 24), static_cast<char>(cp >> 16),
                     static_cast<char>(cp >> 8), static_cast<char>(cp)};
}

// The single code point of four UCS-4BE bytes, 0 for anything else.
unsigned code_point(const std::string& u) {
  if (u.size() != 4) return 0;
  unsigned v = 0;
  for (unsigned char b : u) v = v << 8 | b;
  return v;
}

std::string sjis_bytes(unsigned code) {
  if (!code) return "";
  if (code < 0x100) return std::string(1, static_cast<char>(code));
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code)};
}

// Where sumi and glibc part ways on purpose.
const struct {
  unsigned byte, cp;
  const char* reason;
} departures[] = {
    {0x80, 0x0080,
     "glibc's CP932 leaves 0x80 unmapped; Windows and the WHATWG decoder "
     "read it as U+0080, and sumi writes it back"},
};

bool departs_byte(unsigned b) {
  for (const auto& d : departures)
    if (d.byte == b) return true;
  return false;
}

bool departs_cp(unsigned cp) {
  for (const auto& d : departures)
    if (d.cp == cp) return true;
  return false;
}

TEST(Utf8Crosscheck, DeparturesFromIconv) {
  iconv_converter dec("UCS-4BE", "CP932"), enc("CP932", "UCS-4BE");
  ASSERT_TRUE(dec.ok() && enc.ok());
  for (const auto& d : departures) {
    std::string b(1, static_cast<char>(d.byte));
    EXPECT_EQ(shown(dec(b)), shown("")) << "iconv agrees now: " << d.reason;
    EXPECT_EQ(shown(enc(ucs4(d.cp))), shown("")) << "iconv agrees now: " << d.reason;
    EXPECT_EQ(unicode_to_sjis(d.cp), d.byte) << d.reason;
    EXPECT_EQ(sumi_test::utf8_to_sjis(sumi_test::sjis_to_utf8(b)), b);
  }
}

// Every lead byte with every byte after it: the pair's code point, or
// nothing, as iconv reads the two bytes as one character.
TEST(Utf8Crosscheck, EveryPairAgainstIconv) {
  iconv_converter dec("UCS-4BE", "CP932");
  ASSERT_TRUE(dec.ok());
  size_t mapped = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!is_sjis_lead(lead)) continue;
    for (unsigned trail = 0; trail <= 0xFF; ++trail) {
      std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      unsigned want = code_point(dec(pair));
      unsigned got = sjis_to_unicode(lead, trail);
      EXPECT_EQ(got, want) << std::hex << lead << " " << trail;
      mapped += got != 0;
    }
  }
  EXPECT_EQ(mapped, 9604u);
}

// Each byte alone, as a line through the converter: what iconv reads it
// as, or U+FFFD where iconv has nothing (a lead byte without its trail,
// 0xA0, 0xFD-0xFF).
TEST(Utf8Crosscheck, EverySingleByteAgainstIconv) {
  iconv_converter dec("UTF-8", "CP932");
  ASSERT_TRUE(dec.ok());
  for (unsigned b = 0; b <= 0xFF; ++b) {
    if (departs_byte(b)) continue;
    std::string one(1, static_cast<char>(b));
    std::string want = dec(one);
    if (want.empty()) want = "\xEF\xBF\xBD";
    lost_chars = 0;
    EXPECT_EQ(shown(sumi_test::sjis_to_utf8(one)), shown(want)) << std::hex << b;
    EXPECT_EQ(lost_chars, want == "\xEF\xBF\xBD" ? 1u : 0u) << std::hex << b;
  }
  lost_chars = 0;
}

// Every code point of Unicode: the code iconv writes for it, or none.
TEST(Utf8Crosscheck, EveryCodePointAgainstIconv) {
  iconv_converter enc("CP932", "UCS-4BE");
  ASSERT_TRUE(enc.ok());
  size_t encoded = 0;
  for (unsigned cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp == 0xD800) cp = 0xE000;
    if (departs_cp(cp)) continue;
    std::string want = enc(ucs4(cp));
    std::string got = sjis_bytes(unicode_to_sjis(cp));
    if (got != want) ADD_FAILURE() << std::hex << "U+" << cp << ": " << shown(got)
                                   << ", iconv " << shown(want);
    encoded += !got.empty();
  }
  EXPECT_EQ(encoded, 9406u - 1);
}

// The whole table as one line each way, through the line converters.
TEST(Utf8Crosscheck, WholeTableAsOneLine) {
  iconv_converter dec("UTF-8", "CP932"), enc("CP932", "UTF-8"),
      utf8_of("UTF-8", "UCS-4BE");
  ASSERT_TRUE(dec.ok() && enc.ok() && utf8_of.ok());
  std::string sjis;
  for (unsigned b = 0; b <= 0xDF; ++b)
    if (!is_sjis_lead(b) && b != 0xA0 && !departs_byte(b))
      sjis += static_cast<char>(b);
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
      if (sjis_to_unicode(lead, trail))
        sjis += std::string{static_cast<char>(lead), static_cast<char>(trail)};
  sjis += '\n';
  lost_chars = 0;
  std::string u = sumi_test::sjis_to_utf8(sjis);
  EXPECT_TRUE(u == dec(sjis));
  EXPECT_EQ(lost_chars, 0u);

  std::string every;
  for (unsigned cp = 1; cp < 0x10000; ++cp)
    if (unicode_to_sjis(cp) && !departs_cp(cp)) every += ucs4(cp);
  std::string line = utf8_of(every);
  ASSERT_FALSE(line.empty());
  ASSERT_TRUE(utf8_line_valid(reinterpret_cast<const unsigned char*>(line.data()),
                              line.size()));
  EXPECT_TRUE(sumi_test::utf8_to_sjis(line) == enc(line));
  EXPECT_EQ(lost_chars, 0u);
}

TEST(WriteUtf8Line, FailedWriteIsReported) {
  FILE* f = fopen("/dev/full", "w");
  ASSERT_NE(f, nullptr);
  unsigned char buf[8];
  std::string line = "\x88\x9F\x88\x9F\x88\x9F\n";
  out_stream out = {fileno(f), buf, 0, sizeof buf};
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line.data());
  int r = write_utf8_line(p, line.size(), &out);
  if (r == 0) r = out_flush(&out);
  EXPECT_EQ(r, -1);
  fclose(f);
}

}  // namespace
}  // namespace sumi
