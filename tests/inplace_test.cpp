// Converting files in place, seen from outside on every platform: what
// each file holds afterwards, which files were left alone, and that no new
// file is ever left behind.  The POSIX-only promises (signals, permissions,
// full disks) are in inplace_posix_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "conv/kanji.h"
#include "tests/support.h"
#include "tests/inplace_support.h"
#include "tests/run.h"

namespace sumi {
namespace {

namespace fs = std::filesystem;
using sumi_test::cant_write;
using sumi_test::leftovers;
using sumi_test::read_file;
using sumi_test::run_options;
using sumi_test::run_result;
using sumi_test::run_sumi;
using sumi_test::temp_dir;
using sumi_test::write_file;
using sumi_test::written_text;

const std::string USAGE = "usage: sumi [-Veh] [-o{euc|jis83|jis78}] file...\n";
const std::string& SJIS = sumi_test::SAMPLE_SJIS;
const std::string& EUC = sumi_test::SAMPLE_EUC;

// A time well in the past, so that a file rewritten now shows it.
void make_old(const std::string& path) {
  fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
}

TEST(InPlace, EachOperandGetsItsOwnConversion) {
  const char* codes[] = {"euc", "jis83", "jis78", "pc"};
  const int values[] = {OUT_EUC, OUT_JIS83, OUT_JIS78, OUT_NEC};
  for (int c = 0; c < 4; ++c) {
    temp_dir dir;
    write_file(dir / "a", SJIS);
    // In another code than the output's, so that it changes too.
    write_file(dir / "b", sumi_test::convert_text(SJIS, values[(c + 1) % 4]));
    write_file(dir / "c", "no kanji at all\n");
    run_result r = run_sumi({"-i", "-o", codes[c], "a", "b", "c"}, sumi_test::in_dir(dir));
    EXPECT_EQ(r.status, 0) << codes[c];
    EXPECT_EQ(r.out, "") << codes[c];
    EXPECT_EQ(r.err, "") << codes[c];
    std::string want = sumi_test::convert_text(SJIS, values[c]);
    EXPECT_EQ(written_text(read_file(dir / "a")), want) << codes[c];
    EXPECT_EQ(written_text(read_file(dir / "b")), want) << codes[c];
    EXPECT_EQ(read_file(dir / "c"), "no kanji at all\n") << codes[c];
    EXPECT_TRUE(leftovers(dir).empty()) << codes[c];
  }
  // Without -o the files become Shift-JIS; the last line may lack its
  // newline, and an empty file stays empty.
  temp_dir dir;
  write_file(dir / "a", EUC + "\xB0\xA1");
  write_file(dir / "empty", "");
  run_result r = run_sumi({"-i", "a", "empty"}, sumi_test::in_dir(dir));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(written_text(read_file(dir / "a")), SJIS + "\x88\x9F");
  EXPECT_EQ(read_file(dir / "empty"), "");
}

// A file the conversion leaves as it is keeps even its time stamp, and so
// the same command run twice changes nothing the second time.
TEST(InPlace, UnchangedFilesAreLeftAlone) {
  temp_dir dir;
  write_file(dir / "sjis", SJIS);
  write_file(dir / "euc", EUC);
  make_old(dir / "sjis");
  make_old(dir / "euc");
  auto sjis_time = fs::last_write_time(dir / "sjis");
  auto euc_time = fs::last_write_time(dir / "euc");
  run_result r = run_sumi({"-i", "sjis", "euc"}, sumi_test::in_dir(dir));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / "sjis"), SJIS);
  EXPECT_EQ(fs::last_write_time(dir / "sjis"), sjis_time);
  EXPECT_NE(fs::last_write_time(dir / "euc"), euc_time);  // converted now
  std::string once = read_file(dir / "euc");
  make_old(dir / "euc");
  auto converted_time = fs::last_write_time(dir / "euc");
  r = run_sumi({"-i", "sjis", "euc"}, sumi_test::in_dir(dir));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir / "euc"), once);
  EXPECT_EQ(fs::last_write_time(dir / "euc"), converted_time);
  EXPECT_TRUE(leftovers(dir).empty());
}

// A byte-order mark is dropped in place as on standard output, and what
// follows it on its line stays UTF-8 even where it is ASCII alone, ESC
// bytes and all; the same bytes on the next line are a JIS kanji.
TEST(InPlace, ByteOrderMark) {
  temp_dir dir;
  write_file(dir / "a", "\xEF\xBB\xBF\x1B$B0!\x1B(B\n\x1B$B0!\x1B(B\n");
  write_file(dir / "b", "\xEF\xBB\xBF\x1B(Bx");
  run_result r = run_sumi({"-i", "-u", "a", "b"}, sumi_test::in_dir(dir));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(written_text(read_file(dir / "a")), "\x1B$B0!\x1B(B\n\x88\x9F\n");
  EXPECT_EQ(written_text(read_file(dir / "b")), "\x1B(Bx");
  EXPECT_TRUE(leftovers(dir).empty());
}

// Standard input has nowhere to go back to: with -i, no operand or "-" is
// a usage error, settled before any file is touched.
TEST(InPlace, StandardInputIsAUsageError) {
  temp_dir dir;
  write_file(dir / "a", SJIS);
  const std::vector<std::vector<std::string>> cases = {
      {"-i"}, {"-i", "-"}, {"-i", "-o", "euc", "a", "-"}, {"-i", "-o", "euc", "-", "a"}};
  for (const auto& args : cases) {
    run_options o = sumi_test::in_dir(dir);
    o.input = SJIS;
    run_result r = run_sumi(args, o);
    std::string what = ::testing::PrintToString(args);
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err, USAGE) << what;
    EXPECT_EQ(read_file(dir / "a"), SJIS) << what;
  }
}

// A file with another name would be split from it: refused when the
// conversion would change it, and left alone (never refused) when not.
// The files before a failure stay converted, those after it untouched.
TEST(InPlace, HardLinkedFile) {
  temp_dir dir;
  write_file(dir / "first", SJIS);
  write_file(dir / "linked", SJIS);
  fs::create_hard_link(dir / "linked", dir / "other-name");
  write_file(dir / "last", SJIS);
  run_result r = run_sumi({"-i", "-o", "euc", "first", "linked", "last"}, sumi_test::in_dir(dir));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, cant_write("linked"));
  EXPECT_EQ(written_text(read_file(dir / "first")), EUC);
  EXPECT_EQ(read_file(dir / "linked"), SJIS);
  EXPECT_EQ(read_file(dir / "other-name"), SJIS);
  EXPECT_EQ(read_file(dir / "last"), SJIS);
  r = run_sumi({"-i", "linked"}, sumi_test::in_dir(dir));  // Shift-JIS already
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(leftovers(dir).empty());
}

// A missing operand stops the run as it does without -i; what came before
// it is converted.
TEST(InPlace, MissingOperand) {
  temp_dir dir;
  write_file(dir / "a", SJIS);
  write_file(dir / "c", SJIS);
  run_result r = run_sumi({"-i", "-o", "euc", "a", "nosuch", "c"}, sumi_test::in_dir(dir));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, sumi_test::sumi_name() + ": can't open `nosuch'.\n");
  EXPECT_EQ(written_text(read_file(dir / "a")), EUC);
  EXPECT_EQ(read_file(dir / "c"), SJIS);
  EXPECT_TRUE(leftovers(dir).empty());
}

// More files than are committed at once, a large file whose conversion
// first differs far from its start, and one whose conversion is shorter
// than the file: every file comes out whole.
TEST(InPlace, ManyFilesAndLargeOnes) {
  temp_dir dir;
  std::vector<std::string> args = {"-i", "-o", "euc"};
  for (int i = 0; i < 100; ++i) {
    std::string name = "f" + std::to_string(i);
    write_file(dir / name, i % 3 ? SJIS : EUC);
    args.push_back(name);
  }
  // 3 MB of ASCII before the first kanji: the read-ahead no longer holds
  // the start of the file when the difference shows.
  std::string late(3 * 1024 * 1024, 'x');
  for (size_t i = 99; i < late.size(); i += 100) late[i] = '\n';
  write_file(dir / "late", late + SJIS);
  args.push_back("late");
  // A JIS file shrinks in EUC: its shift sequences go.
  std::string jis = sumi_test::convert_text(late + SJIS, OUT_JIS83);
  write_file(dir / "jis", jis);
  args.push_back("jis");
  run_result r = run_sumi(args, sumi_test::in_dir(dir));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The EUC ones were left as they were, with their own line ends.
  for (int i = 0; i < 100; ++i) {
    std::string got = read_file(dir / ("f" + std::to_string(i)));
    EXPECT_EQ(i % 3 ? written_text(got) : got, EUC) << i;
  }
  EXPECT_TRUE(written_text(read_file(dir / "late")) == late + EUC);
  EXPECT_TRUE(written_text(read_file(dir / "jis")) == late + EUC);
  EXPECT_TRUE(leftovers(dir).empty());
}

// Large files in every output code come out as sumi writes them to its
// standard output: their new files are written a buffer at a time while
// the next buffer is filled, by every converter (JIS lines take the plain
// one, a line longer than a buffer the passes); a buffer filled again
// before its write is over would garble them.
TEST(InPlace, LargeFilesAsWrittenToStandardOutput) {
  temp_dir dir;
  const std::string jis = sumi_test::convert_text(SJIS, OUT_JIS83);
  std::string mixed, jis_only, long_line;
  while (mixed.size() < 1024 * 1024) mixed += SJIS + EUC + "ascii only\n";
  while (jis_only.size() < 3 * 1024 * 1024) jis_only += jis;
  while (long_line.size() < 3 * 1024 * 1024) long_line += "\x93\xFA\x96\x7B\xB1x";
  const std::string text = mixed + jis_only + mixed + long_line + "\n" + mixed;
  const std::vector<std::vector<std::string>> codes = {
      {}, {"-o", "euc"}, {"-o", "jis83"}, {"-o", "jis78"}, {"-o", "utf8"}};
  for (const auto& code : codes) {
    std::string label = code.empty() ? "sjis" : code[1];
    write_file(dir / "f", text);
    std::vector<std::string> args = code;
    args.push_back("f");
    run_options to_file = sumi_test::in_dir(dir);
    to_file.stdout_path = dir / "expected";
    ASSERT_EQ(run_sumi(args, to_file).status, 0) << label;
    args.insert(args.begin(), "-i");
    run_result r = run_sumi(args, sumi_test::in_dir(dir));
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_EQ(r.err, "") << label;
    EXPECT_TRUE(read_file(dir / "f") == read_file(dir / "expected")) << label;
    EXPECT_TRUE(leftovers(dir).empty()) << label;
  }
}

}  // namespace
}  // namespace sumi
