// UTF-8 lines beside the legacy codes: which lines are read as UTF-8 and
// what becomes of them in every output code, the block converter at every
// level against the plain one on text that mixes them, and the options of
// the built program (-u, -o utf8, the byte-order mark, idempotence).
#include <cstdio>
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

using sumi_test::hex;
using sumi_test::settings_guard;

struct line_case {
  const char* what;
  std::string in;
  int force;
  int code;
  std::string out;
  size_t lost;
};

// 日本 in UTF-8, Shift-JIS and EUC.
const std::string NIHON_UTF8 = "\xE6\x97\xA5\xE6\x9C\xAC";
const std::string NIHON_SJIS = "\x93\xFA\x96\x7B";
const std::string NIHON_EUC = "\xC6\xFC\xCB\xDC";

const line_case utf8_cases[] = {
    // UTF-8 passes through UTF-8 out untouched, whatever it holds
    {"UTF-8 to UTF-8", NIHON_UTF8 + "\n", 0, OUT_UTF8, NIHON_UTF8 + "\n", 0},
    {"no normalisation: ESC, NUL, a BOM, U+FFFD and a non-BMP character",
     std::string("\x1B$B\0\xEF\xBB\xBF\xEF\xBF\xBD\xF0\x9F\x98\x80\n", 14), 0,
     OUT_UTF8,
     std::string("\x1B$B\0\xEF\xBB\xBF\xEF\xBF\xBD\xF0\x9F\x98\x80\n", 14), 0},
    {"Shift-JIS to UTF-8", NIHON_SJIS + "\n", 0, OUT_UTF8, NIHON_UTF8 + "\n",
     0},
    {"EUC to UTF-8", NIHON_EUC + "\n", 0, OUT_UTF8, NIHON_UTF8 + "\n", 0},
    {"JIS to UTF-8", "\x1B$BF|K\\\x1B(B\n", 0, OUT_UTF8, NIHON_UTF8 + "\n", 0},
    {"half-width katakana to UTF-8", "\xB1\n", 1, OUT_UTF8, "\xEF\xBD\xB1\n",
     0},
    {"a byte with no Unicode form", "a\xA0" "b\n", 0, OUT_UTF8,
     "a\xEF\xBF\xBD" "b\n", 1},
    // UTF-8 to the legacy codes, by way of Shift-JIS
    {"UTF-8 to Shift-JIS", NIHON_UTF8 + "\n", 0, OUT_SJIS, NIHON_SJIS + "\n",
     0},
    {"UTF-8 to EUC", NIHON_UTF8 + "\n", 0, OUT_EUC, NIHON_EUC + "\n", 0},
    {"UTF-8 to JIS", NIHON_UTF8 + "\n", 0, OUT_JIS83,
     "\x1B$BF|K\\\x1B(J\n", 0},
    {"a character Shift-JIS lacks", "\xF0\x9F\x98\x80\n", 0, OUT_EUC,
     "\xA2\xAE\n", 1},
    {"an IBM kanji has no JIS row either", "\xE9\xAB\x99\n", 0, OUT_EUC,
     "\xA2\xAE\n", 1},
    {"an IBM kanji in Shift-JIS", "\xE9\xAB\x99\n", 0, OUT_SJIS,
     "\xFB\xFC\n", 0},
    // What is not read as UTF-8
    {"-e: no UTF-8", NIHON_UTF8 + "\n", 1, OUT_SJIS, NIHON_UTF8 + "\n", 0},
    {"ill-formed UTF-8 is judged as before", "\xE6\x97\xA5\xE6\x9C\n", 0,
     OUT_SJIS, "\xE6\x97\x83\x86\x9C\n", 0},
    {"ASCII alone is ASCII", "plain\n", 0, OUT_UTF8, "plain\n", 0},
    // One EUC kanji such as 0xCA 0xB8 is also well-formed UTF-8 (U+02B8):
    // where UTF-8 is read, such a line is UTF-8.
    {"the limit of detection", "\xCA\xB8\n", 0, OUT_UTF8, "\xCA\xB8\n", 0},
    {"the limit of detection, in Shift-JIS", "\xCA\xB8\n", 0, OUT_SJIS,
     "\x81\xAC\n", 1},
};

TEST(Utf8Lines, Table) {
  for (const auto& c : utf8_cases) {
    settings_guard keep;
    read_utf8 = 1;
    lost_chars = 0;
    EXPECT_EQ(hex(sumi_test::convert(c.in, c.code, c.force)), hex(c.out))
        << c.what;
    EXPECT_EQ(lost_chars, c.lost) << c.what;
    lost_chars = 0;
  }
}

TEST(Utf8Lines, NotReadWithoutTheSetting) {
  settings_guard keep;
  read_utf8 = 0;
  // Read as EUC (its bytes make three EUC pairs), as without the option.
  EXPECT_EQ(hex(sumi_test::convert(NIHON_UTF8 + "\n", OUT_SJIS)),
            hex(sumi_test::to_sjis(NIHON_UTF8 + "\n")));
  EXPECT_NE(sumi_test::convert(NIHON_UTF8 + "\n", OUT_SJIS),
            NIHON_SJIS + "\n");
}

// Lines of UTF-8, Shift-JIS, EUC, JIS and ASCII in random order, UTF-8
// cut short or with stray bytes among them, and lines whose only
// non-ASCII bytes pair with nothing.
std::string mixed_text(unsigned seed) {
  std::mt19937 rng(seed);
  const std::string lines[] = {
      NIHON_UTF8 + " utf8 \xE3\x81\x82\xEF\xBD\xB1",
      "\xC4\x80\xC3\xA9",
      "\xF0\x9F\x98\x80 \xE2\x80\x94",
      "\xEF\xBB\xBF" + NIHON_UTF8,
      NIHON_SJIS + "\xB1 sjis \x81\x60\xFA\x40",
      NIHON_EUC + " euc \xB0\xA1\xB0\xA1",
      "\x1B$BF|K\\\x1B(B jis",
      "ascii only",
      "\xE6\x97\xA5\xE6\x9C",
      "\xE6\x97\xA5\x80",
      "\xC0\xAF \xED\xA0\x80",
      "\xCA\xB8",
      "\xB1",
      "",
  };
  const size_t n = sizeof lines / sizeof lines[0];
  std::string text;
  while (text.size() < 30000) {
    text += lines[rng() % n];
    if (rng() % 3 == 0) text += lines[rng() % n];
    text += '\n';
  }
  return text;
}

// The block converter at every level against the plain one on text, in
// every output code, with and without -e, and with UTF-8 read and not;
// before, if not empty, lies in memory just before the text.
void expect_block_agrees(const std::string& text, const std::string& what,
                         const std::string& before = "") {
  settings_guard keep;
  for (int on = 0; on <= 1; ++on) {
    read_utf8 = on;
    for (int force = 0; force <= 1; ++force) {
      for (int code = OUT_SJIS; code <= OUT_UTF8; ++code) {
        size_t want_lost;
        std::string want = sumi_test::convert_text_counted(text, code, force, &want_lost);
        for (int level : sumi_test::simd_levels()) {
          ASSERT_TRUE(set_simd_level(level));
          size_t lost;
          std::string got =
              sumi_test::block_convert(text, code, force, &lost, before);
          std::string where = what + ": " + simd_level_name(level) +
                              ", code " + std::to_string(code) + ", -e " +
                              std::to_string(force) + ", UTF-8 read " +
                              std::to_string(on);
          size_t at = 0;
          while (at < got.size() && at < want.size() && got[at] == want[at])
            ++at;
          ASSERT_TRUE(got == want) << where << ": first difference at byte "
                                   << at << " of " << want.size();
          ASSERT_EQ(lost, want_lost) << where;
        }
      }
    }
  }
}

TEST(Utf8Lines, BlockConverterAgreesAtEveryLevel) {
  for (unsigned seed = 1; seed <= 2; ++seed)
    expect_block_agrees(mixed_text(seed), "seed " + std::to_string(seed));
}

// A real text in Shift-JIS, EUC and UTF-8, with lines long and short and
// of ASCII alone, shifted through every offset of a block, and its end
// cut inside a character.
TEST(Utf8Lines, BlockConverterOnRealText) {
  std::string sjis = sumi_test::read_file(std::string(SUMI_SOURCE_DIR) +
                                          "/tests/data/manual.sjis");
  std::string euc = sumi_test::convert_text(sjis, OUT_EUC, 1);
  std::string utf8 = sumi_test::convert_text(sjis, OUT_UTF8, 1);
  expect_block_agrees(sjis + utf8 + euc + utf8 + sjis, "manual page");
  for (size_t shift = 1; shift < 64; shift += 3) {
    std::string lead_in = std::string(shift - 1, 'x') + "\n";
    expect_block_agrees(lead_in + utf8.substr(0, 900) + sjis.substr(0, 900) +
                            utf8.substr(0, 901),
                        "shifted by " + std::to_string(shift));
  }
}

// Runs of UTF-8 lines longer than a run may get, lines of the legacy codes
// and ASCII with ESC after them, and lines of UTF-8 many blocks long, one
// of them spoilt at its very end; and UTF-8 again after legacy lines far
// longer than the piece the passes take at a time.
TEST(Utf8Lines, BlockConverterOnLongRunsAndLines) {
  std::string run, long_line, legacy;
  for (int i = 0; i < 700; ++i)
    run += NIHON_UTF8 + " \xE3\x81\x82 line " + std::to_string(i) + "\n";
  for (int i = 0; i < 9000; ++i) long_line += NIHON_UTF8 + "\xE3\x82\xA2";
  for (int i = 0; i < 9000; ++i)
    legacy += NIHON_SJIS + (i % 2 ? "\n" : " ascii\n");
  std::string text = run + NIHON_SJIS + "\n" + run + "\xB0\xA1\xB0\xA1\x8E\xB1\n" +
                     run + "\x1B$BF|K\\\x1B(B\n" + long_line + "\n" +
                     long_line + "\xE6\x97\n" + run + long_line + "\n" +
                     legacy + run + legacy + long_line;
  expect_block_agrees(text, "long runs and lines");
}

// Lines of UTF-8 among lines of the legacy codes, of every length across
// a few blocks, their wide bytes at the start, in the middle or at the end,
// so that the line's newline may lie blocks after its last wide byte.  The
// first characters are of each length, at the edges of their leads' ranges
// and, where UTF-8 allows, of bytes that EUC uses too.  Legacy lines that
// end in a wide byte leave a sequence cut by their newline just before a
// line of UTF-8.
TEST(Utf8Lines, UTF8LinesAmongLegacyLines) {
  const std::string legacy[] = {NIHON_SJIS + " sjis\n", NIHON_EUC + " euc\n",
                                NIHON_EUC + "\n", "euc \xB0\xA1\xF4\xA1\n"};
  const std::string first[] = {"\xE3\x81\x82",         "\xC2\xA1",
                               "\xDF\xBF\xC2\xA1",     "\xE0\xA1\xA1",
                               "\xEF\xBF\xBF",         "\xF0\xA1\xA1\xA1",
                               "\xF4\x8F\xBF\xBF"};
  for (const std::string& other : legacy) {
    std::string text;
    for (size_t len = 0; len < 200; len += 7) {
      std::string fill(len, 'x');
      text += other + first[len / 7 % 7] + fill + "\n" + other + fill + NIHON_UTF8 +
              "\n" + other + fill.substr(len / 2) + "\xE2\x80\x94" +
              fill.substr(0, len / 2) + "\n" + other + other;
    }
    expect_block_agrees(text, "among " + hex(other));
  }
}

// A pair of EUC or JIS that has no Unicode form is one U+FFFD, its second
// byte with it, although the Shift-JIS of the odd rows' first 63 cells
// ends in an ASCII byte (row 9 cell 1, 0xA9 0xA1, is Shift-JIS 0x85 0x40);
// a byte that was ASCII in the input is still given back.  Each line alone
// (the plain converter), and among lines of EUC at every offset of a
// block, written by every level as it judges them.
TEST(Utf8Lines, FailedPairOfEucOrJisIsOneCharacter) {
  const std::string FFFD = "\xEF\xBF\xBD", A = "\xE4\xBA\x9C";  // 亜
  const struct {
    std::string in, out;
    size_t lost;
    const char* what;
  } cases[] = {
      {"\xB0\xA1\xA9\xA1", A + FFFD, 1, "EUC row 9, cell 1"},
      {"\xB0\xA1\xA9\xDF", A + FFFD, 1, "EUC row 9, cell 63"},
      {"\xB0\xA1\xA9\xE0", A + FFFD, 1, "EUC row 9, cell 64"},
      {"\xB0\xA1\xF5\xA1\xF6\xA1", A + FFFD + FFFD, 2, "EUC rows 85 and 86"},
      {"\xB0\xA1\xA3\xA1\xA3\xB0", A + FFFD + "\xEF\xBC\x90", 1,
       "EUC row 3, beside a digit"},
      {"\x1B$B\x29\x21\x30\x21\x1B(B", FFFD + A, 1, "JIS row 9, cell 1"},
      {"\xB0\xA1\xA9\xA1\x8E\xB1", A + FFFD + "\xEF\xBD\xB1", 1,
       "EUC with a katakana"},
      {"\xB0\xA1\xB0\xA1\xEB\x41", A + A + FFFD + "A", 1,
       "a lone EUC byte before ASCII gives it back"},
      // A stray lead takes the first byte of the pair's Shift-JIS (0x85)
      // as its own second (0x9D 0x85 is U+63E3), so the pair is never
      // read, and its second byte (0x4F) is read on its own.
      {"\xB0\xA1\xB0\xA1\x9D\xA9\xB0", A + A + "\xE6\x8F\xA3" + "O", 0,
       "a stray lead before the pair"},
      {"\xB0\xA1\xB0\xA1\x9D\xA9\xB0\x1B$B)!\x1B(B",
       A + A + "\xE6\x8F\xA3" + "O" + FFFD, 1,
       "a stray lead before the pair, in a line the plain converter takes"},
  };
  settings_guard keep;
  out_code = OUT_UTF8;
  for (const auto& c : cases) {
    lost_chars = 0;
    EXPECT_EQ(hex(sumi_test::convert(c.in + "\n", OUT_UTF8)), hex(c.out + "\n"))
        << c.what;
    EXPECT_EQ(lost_chars, c.lost) << c.what;
    std::string text, want;
    for (size_t k = 0; k < 64; ++k) {
      std::string pad(k, 'x');
      text += pad + NIHON_EUC + " " + c.in + "\n" + NIHON_EUC + "\n";
      want += pad + NIHON_UTF8 + " " + c.out + "\n" + NIHON_UTF8 + "\n";
    }
    size_t lost;
    EXPECT_EQ(hex(sumi_test::convert_text_counted(text, OUT_UTF8, 0, &lost)),
              hex(want))
        << c.what;
    EXPECT_EQ(lost, 64 * c.lost) << c.what;
    expect_block_agrees(text, c.what);
  }
}

// Runs of EUC lines, which the writer into UTF-8 takes from the pairs the
// sweep found, where one byte outside ASCII in no pair sends the whole run
// through Shift-JIS: a stray byte far into a run longer than a run may
// get, one at every place across a block's edge before a pair that it
// takes as a Shift-JIS lead, a line of EUC too long to be held, and runs
// that end inside a block, before a line of Shift-JIS.
TEST(Utf8Lines, EucRunsByTheirPairs) {
  std::string lines, edges, long_line, cut;
  for (int i = 0; i < 600; ++i)
    lines += NIHON_EUC + (i == 500 ? "\x80" : " ") + std::to_string(i) + "\n";
  for (size_t k = 0; k < 70; ++k)
    edges += std::string(k, 'x') + "\x9D" + NIHON_EUC + "\xB0\xA1\n";
  for (int i = 0; i < 20000; ++i) long_line += NIHON_EUC;
  for (size_t k = 0; k < 70; ++k)
    cut += std::string(k, 'x') + NIHON_EUC + "\n" + NIHON_SJIS + "\n";
  expect_block_agrees(lines + edges + long_line + "\n" + cut + lines, "EUC runs");
}

// EUC lines whose pairs run across the edges of blocks, where a pair with
// no form, or one whose form is two bytes, here and there, makes the
// groups of blocks around it be written otherwise than those without one:
// every pair must come out whole across the edge of two groups written
// either way.
TEST(Utf8Lines, EucPairsAcrossGroupsWithAndWithoutRareForms) {
  const struct {
    const char* pair;
    const char* what;
  } rare[] = {{"\xA9\xA1", "a replacement"},
              {"\xA1\xDF", "a form of two bytes"},
              {"\xA4\xF4", "a replacement in the row of hiragana"},
              {"\xA5\xF7", "a replacement in the row of katakana"}};
  for (const auto& r : rare) {
    for (int every : {7, 13, 29}) {
      std::string text;
      for (int i = 0; i < 400; ++i) {
        text += std::string(static_cast<size_t>(i % 5), 'x');
        for (int k = 0; k < 20 + i % 17; ++k)
          text += i % every == 0 && k == i % 11 ? r.pair
                  : k % 3 == 0                 ? "\xA4\xA2"   // a hiragana
                  : k % 3 == 1                 ? "\xA5\xF6"   // a katakana
                                               : "\xB0\xA1";  // a kanji
        text += "\n";
      }
      expect_block_agrees(text, std::string(r.what) + " in every " +
                                    std::to_string(every) + " lines");
    }
    // At the last byte of the first group of sixteen blocks, which has the
    // rare form, and the next one none; that one's first block ends in a
    // pair too.
    std::string text = std::string(1023, 'x') + r.pair;
    for (int k = 0; k < 40; ++k) text += "\xB0\xA1";
    text += NIHON_EUC + "\n";
    for (int i = 0; i < 60; ++i) text += NIHON_EUC + NIHON_EUC + NIHON_EUC + "\n";
    expect_block_agrees(text, std::string(r.what) + " across two groups");
    // Across two blocks of one group, which has it.
    expect_block_agrees(std::string(63, 'x') + r.pair + "\xB0\xA1" + NIHON_EUC + "\n",
                        std::string(r.what) + " across two blocks");
  }
  // Every cell of the rows of kana, from every place in a block.
  std::string kana;
  for (size_t k = 0; k < 64; k += 3) {
    kana += std::string(k, 'x');
    for (int first : {0xA4, 0xA5})
      for (int second = 0xA1; second <= 0xFE; ++second)
        kana += std::string{static_cast<char>(first), static_cast<char>(second)};
    kana += NIHON_EUC + "\n";
  }
  expect_block_agrees(kana, "every cell of the rows of kana");
}

// Nothing before a text continues a sequence, whatever lies in memory
// there: a first line that would end a sequence begun before it is no
// UTF-8 (in Shift-JIS, 0x9F 0x98 is a kanji).
TEST(Utf8Lines, NothingBeforeTheText) {
  for (const std::string before : {"\xF0", "\xF0\x9F", "\xE3", "\xE3\x81"}) {
    for (const std::string first : {"\x9F\x98\x80\n", "\x81\x82\n", "\x80\n"}) {
      std::string text = first + NIHON_SJIS + "\n";
      while (text.size() < 200) text += "x " + NIHON_SJIS + "\n";
      expect_block_agrees(text, hex(before) + "before " + hex(first), before);
    }
  }
}

// The block converter through an output buffer of capacity cap, so that
// it flushes as it goes, to a file read back; and *failed whether the same
// through a descriptor that takes nothing fails.
std::string block_through(const std::string& text, int code, size_t cap,
                          bool* failed) {
  std::string padded = std::string(TEXT_PAD, '\x97') + text +
                       std::string(TEXT_PAD, '\x97');
  const unsigned char* p =
      reinterpret_cast<const unsigned char*>(padded.data()) + TEXT_PAD;
  std::vector<unsigned char> buf(cap);
  out_code = code;
  FILE* f = sumi_test::temp_file();
  out_stream out = {fileno(f), buf.data(), 0, cap};
  EXPECT_EQ(convert_text(p, text.size(), &out, 0), 0);
  EXPECT_EQ(out_flush(&out), 0);
  std::string r;
  rewind(f);
  char chunk[4096];
  while (size_t n = fread(chunk, 1, sizeof chunk, f)) r.append(chunk, n);
  fclose(f);
  out_stream broken = {-1, buf.data(), 0, cap};
  *failed = convert_text(p, text.size(), &broken, 0) < 0;
  lost_chars = 0;
  return sumi_test::written_text(r);
}

TEST(Utf8Lines, SmallOutputBufferAndFailedWrite) {
  settings_guard keep;
  read_utf8 = 1;
  std::string sjis = sumi_test::read_file(std::string(SUMI_SOURCE_DIR) +
                                          "/tests/data/manual.sjis");
  std::string utf8 = sumi_test::convert_text(sjis, OUT_UTF8, 1);
  std::string euc = sumi_test::convert_text(sjis, OUT_EUC, 1);
  // EUC with rare forms (a replacement, a form of two bytes) in groups
  // that the small buffers cut short.
  std::string rare;
  for (int i = 0; i < 200; ++i) {
    rare += std::string(static_cast<size_t>(i % 7), 'x');
    for (int k = 0; k < 12 + i % 9; ++k)
      rare += k == i % 5 ? (i % 2 ? "\xA9\xA1" : "\xA1\xDF") : "\xA4\xA2\xB0\xA1";
    rare += NIHON_EUC + "\n";
  }
  std::string text = utf8 + sjis + euc + rare + utf8;
  for (int code : {OUT_SJIS, OUT_EUC, OUT_JIS83, OUT_UTF8}) {
    std::string want = sumi_test::convert_text(text, code);
    for (int level = SIMD_SCALAR; level < SIMD_LEVELS; ++level) {
      if (!set_simd_level(level)) continue;
      for (size_t cap : {OUT_ROOM, OUT_ROOM + 37, size_t(4096)}) {
        bool failed;
        EXPECT_TRUE(block_through(text, code, cap, &failed) == want)
            << "level " << level << ", code " << code << ", capacity " << cap;
        EXPECT_TRUE(failed) << "level " << level << ", code " << code;
      }
    }
  }
}

// Sequences well-formed and not, and pairs of the legacy codes, at every
// place of a line that crosses block ends: in UTF-8 text and ASCII, at the
// start of a line, just before its newline, and at the end of the text.
TEST(Utf8Lines, BlockConverterOnEverySequenceAtEveryPlace) {
  const std::string pieces[] = {
      // well-formed, at the edges of each length
      "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF",
      "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80",
      "\xF4\x8F\xBF\xBF", "\xEF\xBB\xBF", "\xEF\xBD\xB1",
      // overlong, surrogates, past U+10FFFF, bytes that begin nothing
      "\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF",
      "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80", "\xFF",
      // cut short, or too long
      "\xC3", "\xE4\xBA", "\xF0\x9F\x98", "\xE4\x41\x9C", "\x80",
      "\xC3\xA9\xA9", "\xF0\x9F\x98\x80\x80",
      // the legacy codes
      "\x88\x9F", "\xB0\xA1", "\xCA\xB8", "\xB1", "\x85\x40"};
  const std::string around[] = {"", "abc\n", NIHON_UTF8 + "\n",
                                NIHON_SJIS + "\n", "\xE4\xBA\n"};
  for (const std::string& piece : pieces) {
    std::string text;
    for (size_t at = 0; at < 140; ++at) {
      text += around[at % 5];
      std::string fill;
      while (fill.size() < at) fill += at % 3 ? "x" : "\xE3\x81\x82";
      text += fill.substr(0, at);
      // the piece inside the line, then before its newline, then at the
      // start of the next
      text += piece + "y" + NIHON_UTF8 + "\n" + fill.substr(0, at) + piece +
              "\n" + piece + fill.substr(0, at % 7) + "\n";
    }
    expect_block_agrees(text + text.substr(0, 70) + piece,
                        "piece " + hex(piece));
  }
}

// Every pair of bytes, alone and after each kind of lead byte, in lines of
// UTF-8: each level tells the same lines UTF-8 as the plain converter.
TEST(Utf8Lines, EveryBytePairAfterEachLead) {
  settings_guard keep;
  read_utf8 = 1;
  // The bytes before the pair, and after it: a continuation byte where a
  // four-byte sequence would otherwise end too soon to show its faults.
  const struct {
    std::string lead, after;
  } around[] = {{"", ""},         {"\xC2", ""},          {"\xE0", ""},
                {"\xE3", ""},     {"\xED", ""},          {"\xF0", "\x80"},
                {"\xF1\x80", ""}, {"\xF4", "\x80"},      {"\xF4\x8F", ""},
                {"", "\x80"},     {"\xF3", "\x80\x80"}};
  for (const auto& a : around) {
    const std::string& lead = a.lead;
    std::string text;
    for (unsigned c = 0; c < 256; ++c)
      for (unsigned d = 0; d < 256; ++d)
        if (c != '\n' && d != '\n')
          text += "\xE3\x81\x82" + lead + static_cast<char>(c) +
                  static_cast<char>(d) + a.after + "\n";
    size_t want_lost;
    std::string want =
        sumi_test::convert_text_counted(text, OUT_UTF8, 0, &want_lost);
    for (int level : sumi_test::simd_levels()) {
      ASSERT_TRUE(set_simd_level(level));
      size_t lost;
      EXPECT_TRUE(sumi_test::block_convert(text, OUT_UTF8, 0, &lost) == want)
          << "after " << hex(lead) << "before " << hex(a.after) << ", "
          << simd_level_name(level);
      EXPECT_EQ(lost, want_lost);
    }
  }
}

TEST(Utf8Lines, TheProgramsOptions) {
  using sumi_test::run_options;
  using sumi_test::run_result;
  using sumi_test::run_sumi;
  const std::string prog = sumi_test::sumi_name();
  run_options in;
  in.input = NIHON_SJIS + "\n" + NIHON_EUC + "\n";
  run_result r = run_sumi({"-o", "utf8"}, in);
  EXPECT_EQ(hex(r.out), hex(NIHON_UTF8 + "\n" + NIHON_UTF8 + "\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // -o utf8 again changes nothing; -u brings it back into Shift-JIS.
  in.input = r.out;
  r = run_sumi({"-o", "utf8"}, in);
  EXPECT_EQ(hex(r.out), hex(in.input));
  r = run_sumi({"-u"}, in);
  EXPECT_EQ(hex(r.out), hex(NIHON_SJIS + "\n" + NIHON_SJIS + "\n"));
  EXPECT_EQ(r.status, 0);

  // A byte-order mark at the start of an input stays in UTF-8 and is
  // dropped on the way into another code; later ones are characters.
  in.input = "\xEF\xBB\xBF" + NIHON_UTF8 + "\n\xEF\xBB\xBFx\n";
  r = run_sumi({"-o", "utf8"}, in);
  EXPECT_EQ(hex(r.out), hex(in.input));
  r = run_sumi({"-u", "-o", "euc"}, in);
  EXPECT_EQ(hex(r.out), hex(NIHON_EUC + "\n\xA2\xAEx\n"));
  EXPECT_EQ(r.err, prog + ": 1 character of `<stdin>' had no form in the "
                          "output code.\n");
  EXPECT_EQ(r.status, 1);
  // The mark is what makes its line UTF-8, and the rest of that line is
  // UTF-8 even where it is ASCII alone: its ESC bytes shift nothing, as on
  // any UTF-8 line, though they do on the ASCII line after it.
  in.input = "\xEF\xBB\xBF\x1B$B0!\x1B(B\n\x1B$B0!\x1B(B\n";
  r = run_sumi({"-u"}, in);
  EXPECT_EQ(hex(r.out), hex("\x1B$B0!\x1B(B\n\x88\x9F\n"));
  r = run_sumi({"-u", "-o", "jis83"}, in);
  EXPECT_EQ(hex(r.out), hex("\x1B$B0!\x1B(B\n\x1B$B0!\x1B(J\n"));
  EXPECT_EQ(r.status, 0);

  // A byte with no Unicode form is U+FFFD, reported.
  in.input = "\xA0\n";
  r = run_sumi({"-o", "utf8"}, in);
  EXPECT_EQ(hex(r.out), hex("\xEF\xBF\xBD\n"));
  EXPECT_EQ(r.status, 1);

  // Unknown codes still give the usage line as it stands.
  r = run_sumi({"-o", "UTF8"}, in);
  EXPECT_EQ(r.err, "usage: sumi [-Veh] [-o{euc|jis83|jis78}] file...\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Utf8Lines, ManualPageRoundTrip) {
  // Real Shift-JIS text into UTF-8, then back: byte for byte, since it
  // holds none of the characters with two codes.
  std::string sjis = sumi_test::read_file(std::string(SUMI_SOURCE_DIR) +
                                          "/tests/data/manual.sjis");
  sumi_test::temp_dir d;
  sumi_test::write_file(d / "page", sjis);
  sumi_test::run_options opt;
  opt.binary = true;
  sumi_test::run_result to = sumi_test::run_sumi({"-e", "-o", "utf8", d / "page"}, opt);
  ASSERT_EQ(to.status, 0) << to.err;
  sumi_test::write_file(d / "page.utf8", to.out);
  sumi_test::run_result again =
      sumi_test::run_sumi({"-o", "utf8", d / "page.utf8"}, opt);
  EXPECT_TRUE(again.out == to.out);
  sumi_test::run_result back = sumi_test::run_sumi({"-u", d / "page.utf8"}, opt);
  EXPECT_EQ(back.status, 0) << back.err;
  // The page through the program as Shift-JIS, so that text mode, where
  // the platform has one, changes both alike.
  sumi_test::run_result same = sumi_test::run_sumi({"-e", d / "page"}, opt);
  EXPECT_TRUE(back.out == same.out);
}

}  // namespace
}  // namespace sumi
