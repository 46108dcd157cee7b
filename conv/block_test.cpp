// The block converter against the plain one: at every vector level this
// processor has, on real text and on generated lines, in all five output
// codes and with and without -e, convert_text must give the bytes that
// normalise_line and write_line give line by line.
#include "conv/block.h"

#include <random>
#include <string>
#include <vector>

#include "conv/kanji.h"
#include "gtest/gtest.h"
#include "platform/platform.h"
#include "tests/run.h"
#include "tests/support.h"

namespace sumi {
namespace {

using sumi_test::settings_guard;
using sumi_test::simd_levels;
using sumi_test::sjis_char;

// The text between pads of bytes that would pair with it, or start shift
// sequences, if a pass looked past either end.
std::string block_converted(const std::string& text, int code, int force) {
  const std::string hostile = "\x82\xA4\x1B$B\x9F\xE0\xA1";
  std::string pad;
  while (pad.size() < TEXT_PAD) pad += hostile;
  pad.resize(TEXT_PAD);
  std::string padded = pad + text + pad;
  std::vector<unsigned char> buf(text.size() * 4 + OUT_ROOM);
  out_stream out = {-1, buf.data(), 0, buf.size()};
  out_code = code;
  int r = convert_text(
      reinterpret_cast<const unsigned char*>(padded.data()) + TEXT_PAD,
      text.size(), &out, force);
  if (r < 0) return "(write failed)";
  return std::string(buf.begin(), buf.begin() + out.len);
}

std::string first_difference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "first difference at output byte " + std::to_string(i) + " of " +
         std::to_string(a.size()) + " / " + std::to_string(b.size());
}

// Every level, code and -e setting on text.
void expect_same(const std::string& text, const std::string& what) {
  settings_guard keep;
  for (int force = 0; force <= 1; ++force) {
    for (int code = OUT_SJIS; code <= OUT_NEC; ++code) {
      std::string expected = sumi_test::convert_text(text, code, force);
      for (int level : simd_levels()) {
        ASSERT_TRUE(set_simd_level(level));
        std::string got = block_converted(text, code, force);
        ASSERT_TRUE(got == expected)
            << what << ": " << simd_level_name(level) << ", code " << code
            << ", -e " << force << ": " << first_difference(got, expected);
      }
    }
  }
}

std::string manual_page() {
  return sumi_test::read_file(std::string(SUMI_SOURCE_DIR) +
                              "/tests/data/manual.sjis");
}

TEST(BlockConverter, LevelsAreChosenAndForced) {
  settings_guard keep;
  RecordProperty("levels_run", sumi_test::simd_level_names(true));
  RecordProperty("levels_skipped", sumi_test::simd_level_names(false));
  EXPECT_TRUE(simd_supported(SIMD_SCALAR));
  EXPECT_FALSE(simd_supported(SIMD_LEVELS));
  EXPECT_FALSE(set_simd_level(-1));
  // Each build's processors all have its first vector level, so a build
  // that never ran it would pass the tests below on plain C++ alone.
#if defined(__x86_64__)
  EXPECT_TRUE(simd_supported(SIMD_SSE2));
#elif defined(__aarch64__)
  EXPECT_TRUE(simd_supported(SIMD_NEON));
#endif
  for (int level : simd_levels()) {
    EXPECT_TRUE(set_simd_level(level));
    EXPECT_EQ(simd_level(), level);
  }
}

// A Japanese manual page in Shift-JIS, and the same in EUC and JIS as
// sumi writes them, each shifted through every offset of a block.
TEST(BlockConverter, RealText) {
  std::string sjis = manual_page();
  ASSERT_GT(sjis.size(), 1000u);
  std::string euc = sumi_test::convert_text(sjis, OUT_EUC);
  std::string jis = sumi_test::convert_text(sjis, OUT_JIS83) +
                    sumi_test::convert_text(sjis, OUT_JIS78) +
                    sumi_test::convert_text(sjis, OUT_NEC);
  expect_same(sjis + euc + jis + sjis, "manual page in every code");
  for (size_t shift = 1; shift < 64; ++shift) {
    std::string lead_in = std::string(shift - 1, 'x') + "\n";
    expect_same(lead_in + sjis.substr(0, 700) + euc.substr(0, 700),
                "shifted by " + std::to_string(shift));
  }
}

// Random lines of everything the rules tell apart: Shift-JIS characters
// over the whole lead range, EUC pairs, half-width katakana, shift
// sequences whole and cut short, NUL, CR, any byte at all, empty lines,
// and a line now and then of several thousand bytes.
std::string random_lines(unsigned seed, size_t count) {
  std::mt19937 rng(seed);
  auto pick = [&](unsigned lo, unsigned hi) {
    return std::uniform_int_distribution<unsigned>(lo, hi)(rng);
  };
  const char* seq[] = {"\x1B$B", "\x1B$@", "\x1BK", "\x1B(J", "\x1B(H",
                       "\x1B(B", "\x1BH", "\x1B$", "\x1B(", "\x1B"};
  std::string s;
  for (size_t i = 0; i < count; ++i) {
    // Lines lean one way or the other, so that both judgements and long
    // runs of each occur.
    unsigned flavour = pick(0, 3);
    unsigned n = pick(0, 9) == 0 ? pick(1000, 6000) : pick(0, 90);
    for (unsigned k = 0; k < n; ++k) {
      unsigned what = pick(0, 19);
      if (what == 0 && flavour == 3) s += seq[pick(0, 9)];
      else if (what < 6 && flavour != 1) s += sjis_char(pick(0x21, 0x7E), pick(0x21, 0x7E));
      else if (what < 10 && flavour != 0) s += {static_cast<char>(pick(0xA1, 0xFE)),
                                                static_cast<char>(pick(0xA1, 0xFE))};
      else if (what < 11) s += static_cast<char>(pick(0xA1, 0xDF));
      else if (what < 12) s += static_cast<char>(pick(0, 255));
      else if (what < 13) s += pick(0, 1) ? '\r' : '\0';
      else s += static_cast<char>(pick(0x20, 0x7E));
    }
    s += '\n';
  }
  return s;
}

TEST(BlockConverter, RandomLines) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::string text = random_lines(seed, 400);
    expect_same(text, "seed " + std::to_string(seed));
    // The same without its last newline, and cut inside a line.
    expect_same(text.substr(0, text.size() - 1), "no last newline");
    expect_same(text.substr(0, text.size() / 3), "cut at a third");
  }
}

// Random bytes without any line structure, newlines included.
TEST(BlockConverter, RandomBytes) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    std::string text(std::uniform_int_distribution<size_t>(0, 3000)(rng), 0);
    for (char& c : text) c = static_cast<char>(rng());
    expect_same(text, "round " + std::to_string(round));
  }
}

// Each pair of byte values, followed by each kind of third byte, in
// lines judged either way.
TEST(BlockConverter, EveryBytePair) {
  std::string text;
  const std::string judge[] = {"", sjis_char(0x30, 0x21), "\xB0\xA1\xB0\xA1"};
  for (unsigned c = 0; c < 256; ++c) {
    for (size_t j = 0; j < 3; ++j) {
      text += judge[j];
      for (unsigned d = 0; d < 256; ++d) {
        if (c == '\n' || d == '\n') continue;
        text += {static_cast<char>(c), static_cast<char>(d),
                 static_cast<char>(d % 3 == 0 ? 0x41 : d % 3 == 1 ? 0xA2 : 0x82)};
      }
      text += '\n';
    }
  }
  expect_same(text, "every byte pair");
}

// A pair, a shift sequence or a single byte that needs care, at every
// offset of a line that crosses block ends, between lines of each kind.
TEST(BlockConverter, EveryOffsetAcrossBlockEnds) {
  const std::string pieces[] = {
      sjis_char(0x30, 0x21), sjis_char(0x7E, 0x7E), "\xB0\xA1", "\xE0\xA1",
      "\x1B$B\x30\x21\x1B(B", "\x1B$B\x30", "\x1B$", "\x1BK\x30\x21\x1BH",
      "\xB1\xB2", "\x82", "\xA1", std::string("\0\x82", 2), "\r\n\x82\xA0"};
  const std::string around[] = {"", "abc\n", sjis_char(0x21, 0x21) + "\n",
                                "\xB0\xA1\xB0\xA1\n"};
  for (const std::string& piece : pieces) {
    std::string text;
    for (size_t at = 0; at < 140; ++at) {
      text += around[at % 4];
      std::string fill;
      for (size_t k = 0; k < at; ++k)
        fill += k % 5 == 4 ? 'a' : k % 2 ? '\xA4' : '\x82';
      text += fill.substr(0, at) + piece + sjis_char(0x45, 0x55) + "z\n";
    }
    expect_same(text, "piece of " + std::to_string(piece.size()) + " bytes");
  }
}

// Runs of one kind longer than a run is allowed to get, lines longer than
// that on their own, and kinds that change from line to line.
TEST(BlockConverter, LongRunsAndLines) {
  std::string sj_line = "ab " + sjis_char(0x30, 0x21) + sjis_char(0x60, 0x60) + "\n";
  std::string eu_line = "ab \xB0\xA1\xC8\xFE\n";
  std::string esc_line = "\x1B$B\x30\x21\x1B(B\n";
  std::string long_sj, long_eu;
  for (int i = 0; i < 30000; ++i) long_sj += sjis_char(0x21 + i % 94, 0x30);
  for (int i = 0; i < 30000; ++i) long_eu += {static_cast<char>(0xB0 + i % 20), '\xA1'};
  std::string text;
  for (int i = 0; i < 3000; ++i) text += sj_line;
  for (int i = 0; i < 3000; ++i) text += eu_line;
  text += long_sj + "\n" + long_eu + "\n" + long_sj + "\n" + "plain\n\n";
  for (int i = 0; i < 500; ++i) text += i % 3 ? sj_line : i % 2 ? eu_line : esc_line;
  text += long_eu;  // and no newline at the end
  expect_same(text, "long runs and lines");
  expect_same("", "empty text");
}

// Output buffers from the smallest the passes take up, each flushing as
// it goes while it keeps the line in progress (or, for a line too long to
// keep, taking it another way), written through from the input or not;
// and a failed write is reported.  The reference goes out through the same
// platform write, in one piece, so that a text mode applies to both.
TEST(BlockConverter, SmallOutputBuffersAndFailedWrites) {
  settings_guard keep;
  std::string text = manual_page();
  for (int i = 0; i < 3; ++i) text += text;
  text += random_lines(7, 300);
  std::string padded = std::string(TEXT_PAD, 'x') + text + std::string(TEXT_PAD, 'x');
  const unsigned char* p =
      reinterpret_cast<const unsigned char*>(padded.data()) + TEXT_PAD;
  for (int code : {OUT_SJIS, OUT_EUC, OUT_JIS83, OUT_NEC}) {
    out_code = code;
    std::string reference = sumi_test::convert_text(text, code, 0);
    std::string expected = sumi_test::written_to_file([&](int fd) {
      ASSERT_EQ(platform_write(fd, reference.data(), reference.size()), 0);
    });
    for (int level : simd_levels()) {
      ASSERT_TRUE(set_simd_level(level));
      for (size_t cap : {OUT_ROOM, size_t(700), size_t(1500), size_t(70000)}) {
        for (bool through : {false, true}) {
          std::vector<unsigned char> buf(cap);
          std::string got = sumi_test::written_to_file([&](int fd) {
            out_stream out = {fd, buf.data(), 0, buf.size(), through};
            ASSERT_EQ(convert_text(p, text.size(), &out, 0), 0);
            ASSERT_EQ(out_flush(&out), 0);
          });
          EXPECT_TRUE(got == expected)
              << simd_level_name(level) << ", code " << code << ", buffer "
              << cap << (through ? ", written through" : "");
          out_stream broken = {-1, buf.data(), 0, buf.size(), through};
          EXPECT_EQ(convert_text(p, text.size(), &broken, 0), -1);
        }
      }
    }
  }
}

}  // namespace
}  // namespace sumi
