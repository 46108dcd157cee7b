// Characters the output code cannot hold, and the half-width katakana of
// EUC and of 7-bit JIS: byte-level cases in every output code with the
// count of replacements, the block converter at every level against the
// plain one on text full of them, and the report of the built program.
#include <random>
#include <string>
#include <vector>

#include "conv/block.h"
#include "conv/kanji.h"
#include "gtest/gtest.h"
#include "tests/support.h"
#include "tests/run.h"

namespace sumi {
namespace {

const char* const CODE_NAMES[] = {"sjis", "euc", "jis83", "jis78", "pc"};

using sumi_test::hex;

struct replacement_case {
  const char* what;
  std::string in;
  int force;
  // The output in OUT_SJIS, OUT_EUC, OUT_JIS83; JIS78 and NEC differ from
  // JIS83 only in their shift sequences, which the test swaps in.
  std::string sjis, euc, jis;
  size_t lost_sjis, lost_other;
};

const replacement_case cases[] = {
    // Shift-JIS pairs with no JIS X 0208 row: the GETA MARK
    {"IBM extension kanji", "\xFA\x40\n", 0, "\xFA\x40\n", "\xA2\xAE\n",
     "\x1B$B\x22\x2E\x1B(J\n", 0, 1},
    {"user-defined area, first and last", "\xF0\x40\xF9\xFC\n", 0,
     "\xF0\x40\xF9\xFC\n", "\xA2\xAE\xA2\xAE\n",
     "\x1B$B\x22\x2E\x22\x2E\x1B(J\n", 0, 2},
    {"inside a kanji run", "\x88\x9F\xFB\xFC\x88\x9F\n", 0,
     "\x88\x9F\xFB\xFC\x88\x9F\n", "\xB0\xA1\xA2\xAE\xB0\xA1\n",
     "\x1B$B\x30\x21\x22\x2E\x30\x21\x1B(J\n", 0, 1},
    {"a lead without its trail is a byte", "a\xFA\n", 0, "a\xFA\n",
     "a\xFA\n", "a\xFA\n", 0, 0},
    {"the last lead of JIS X 0208 still converts", "\xEF\xFC\n", 0,
     "\xEF\xFC\n", "\xFE\xFE\n", "\x1B$B\x7E\x7E\x1B(J\n", 0, 0},
    // JIS X 0212 in a line taken as EUC: one GETA MARK for three bytes
    {"EUC JIS X 0212 kanji", "\xB0\xA1\xB0\xA1\x8F\xB0\xA1\n", 0,
     "\x88\x9F\x88\x9F\x81\xAC\n", "\xB0\xA1\xB0\xA1\xA2\xAE\n",
     "\x1B$B\x30\x21\x30\x21\x22\x2E\x1B(J\n", 1, 1},
    {"EUC 0x8F without two EUC bytes is a byte",
     "\xB0\xA1\xB0\xA1\xB0\xA1\x8F\xB0", 0,
     "\x88\x9F\x88\x9F\x88\x9F\x8F\xB0", "\xB0\xA1\xB0\xA1\xB0\xA1\xBE\xB2",
     "\x1B$B\x30\x21\x30\x21\x30\x21\x3E\x32", 0, 0},
    {"-e takes 0x8F as a Shift-JIS lead", "\x8F\xB0\xA1\n", 1,
     "\x8F\xB0\xA1\n", "\xBE\xB2\x8E\xA1\n",
     "\x1B$B\x3E\x32\x1B(J\xA1\n", 0, 0},
    // Half-width katakana: SS2 in EUC, bare bytes in Shift-JIS and JIS
    {"Shift-JIS katakana", "\xB1\xDF\n", 1, "\xB1\xDF\n",
     "\x8E\xB1\x8E\xDF\n", "\xB1\xDF\n", 0, 0},
    {"EUC katakana after SS2", "\xB0\xA1\xB0\xA1\x8E\xB1\n", 0,
     "\x88\x9F\x88\x9F\xB1\n", "\xB0\xA1\xB0\xA1\x8E\xB1\n",
     "\x1B$B\x30\x21\x30\x21\x1B(J\xB1\n", 0, 0},
    {"SS2 before a byte that is no katakana", "\xB0\xA1\xB0\xA1\x8E\xE0\n",
     0, "\x88\x9F\x88\x9F\x8E\xE0\n", "\xB0\xA1\xB0\xA1\xBC\xE2\n",
     "\x1B$B\x30\x21\x30\x21\x3C\x62\x1B(J\n", 0, 0},
    // JIS X 0201 katakana after ESC ( I, one byte each
    {"ESC ( I", "\x1B(I\x31\x5F\x1B(Bab\n", 0, "\xB1\xDF" "ab\n",
     "\x8E\xB1\x8E\xDF" "ab\n", "\xB1\xDF" "ab\n", 0, 0},
    {"ESC ( I then kanji", "\x1B(I\x31\x1B$B\x30\x21\n", 0,
     "\xB1\x88\x9F\n", "\x8E\xB1\xB0\xA1\n",
     "\xB1\x1B$B\x30\x21\x1B(J\n", 0, 0},
    {"katakana state ends with the line", "\x1B(I\x31\n\x31\n", 0,
     "\xB1\n\x31\n", "\x8E\xB1\n\x31\n", "\xB1\n\x31\n", 0, 0},
    {"bytes past 0x5F in the katakana state", "\x1B(I\x60\x7E\n", 0,
     "\x60\x7E\n", "\x60\x7E\n", "\x60\x7E\n", 0, 0},
};

std::string other_shifts(const std::string& jis83, int code) {
  std::string r = jis83;
  const char* in = code == OUT_JIS78 ? "\x1B$@" : "\x1BK";
  const char* out = code == OUT_JIS78 ? "\x1B(H" : "\x1BH";
  for (size_t at; (at = r.find("\x1B$B")) != std::string::npos;)
    r.replace(at, 3, in);
  for (size_t at; (at = r.find("\x1B(J")) != std::string::npos;)
    r.replace(at, 3, out);
  return r;
}

TEST(Replacement, Table) {
  for (const auto& c : cases) {
    for (int code = OUT_SJIS; code <= OUT_NEC; ++code) {
      std::string want = code == OUT_SJIS  ? c.sjis
                         : code == OUT_EUC ? c.euc
                         : code == OUT_JIS83 ? c.jis
                                             : other_shifts(c.jis, code);
      size_t lost;
      std::string got =
          sumi_test::convert_text_counted(c.in, code, c.force, &lost);
      EXPECT_EQ(hex(got), hex(want))
          << c.what << ", " << CODE_NAMES[code];
      EXPECT_EQ(lost, code == OUT_SJIS ? c.lost_sjis : c.lost_other)
          << c.what << ", " << CODE_NAMES[code];
    }
  }
}

// Lines made of the cases' pieces in random order and at random offsets,
// so that GETA pairs and katakana fall across every block boundary, among
// lines of plain kanji that the block converter takes in long runs.
// Without the shift sequences, whose lines the exact path takes, long
// lines of the other pieces go through the block passes too.
std::string mixed_text(unsigned seed, bool shifts = true) {
  std::mt19937 rng(seed);
  const char* const pieces[] = {
      "\xFA\x40", "\xF0\x9F", "\x88\x9F", "\x93\xFA", "ab", "\xB1", "\xDF",
      "\x8F\xB0\xA1", "\x8E\xB1", "\xB0\xA1", "\xC6\xFC", "\xFC\xFC", "x",
      "\x1B(I\x31", "\x1B$B\x30\x21"};
  const size_t n = sizeof pieces / sizeof pieces[0] - (shifts ? 0 : 2);
  std::string text;
  while (text.size() < 40000) {
    size_t len = rng() % 200;
    for (size_t k = 0; k < len; ++k) text += pieces[rng() % n];
    text += '\n';
  }
  return text;
}

TEST(Replacement, BlockConverterAgreesAtEveryLevel) {
  sumi_test::settings_guard keep;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::string text = mixed_text(seed, seed <= 3);
    for (int force = 0; force <= 1; ++force) {
      for (int code = OUT_SJIS; code <= OUT_NEC; ++code) {
        size_t want_lost;
        std::string want =
            sumi_test::convert_text_counted(text, code, force, &want_lost);
        if (code != OUT_SJIS) {
          EXPECT_GT(want_lost, 0u);
        }
        for (int level : sumi_test::simd_levels()) {
          ASSERT_TRUE(set_simd_level(level));
          size_t lost;
          std::string got = sumi_test::block_convert(text, code, force, &lost);
          EXPECT_TRUE(got == want) << simd_level_name(level) << ", "
                                   << CODE_NAMES[code] << ", -e " << force;
          EXPECT_EQ(lost, want_lost) << simd_level_name(level) << ", "
                                     << CODE_NAMES[code] << ", -e " << force;
        }
      }
    }
  }
}

TEST(Replacement, ReportedPerInputWithStatus1) {
  using sumi_test::run_options;
  using sumi_test::run_result;
  using sumi_test::run_sumi;
  const std::string prog = sumi_test::sumi_name();
  run_options one;
  one.input = "\xFA\x40\n";
  run_result r = run_sumi({"-o", "euc"}, one);
  EXPECT_EQ(r.out, "\xA2\xAE\n");
  EXPECT_EQ(r.err, prog + ": 1 character of `<stdin>' had no form in the "
                          "output code.\n");
  EXPECT_EQ(r.status, 1);

  // Shift-JIS holds them: nothing to report.
  r = run_sumi({}, one);
  EXPECT_EQ(r.out, one.input);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // Every operand is converted; each that lost characters has its line,
  // in order, and a clean one in between has none.
  sumi_test::temp_dir d;
  sumi_test::write_file(d / "a", "\xFA\x40\xFA\x41\n\xF0\x40\n");
  sumi_test::write_file(d / "b", "\x88\x9F\n");
  sumi_test::write_file(d / "c", "\xB0\xA1\xB0\xA1\x8F\xB0\xA1\n");
  r = run_sumi({"-o", "jis83", d / "a", d / "b", d / "c"});
  EXPECT_EQ(r.out,
            "\x1B$B\x22\x2E\x22\x2E\x1B(J\n\x1B$B\x22\x2E\x1B(J\n"
            "\x1B$B\x30\x21\x1B(J\n"
            "\x1B$B\x30\x21\x30\x21\x22\x2E\x1B(J\n");
  EXPECT_EQ(r.err, prog + ": 3 characters of `" + (d / "a") +
                       "' had no form in the output code.\n" + prog +
                       ": 1 character of `" + (d / "c") +
                       "' had no form in the output code.\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace sumi
