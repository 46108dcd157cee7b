#include "conv/driver.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/run.h"

namespace sumi {
namespace {

using sumi_test::expect_run;
using sumi_test::run_result;
using sumi_test::run_sumi;
using sumi_test::temp_dir;
using sumi_test::with_input;
using sumi_test::write_file;

const std::string prog = sumi_test::sumi_name();
const std::string usage_line =
    "usage: sumi [-Veh] [-o{euc|jis83|jis78}] file...\n";

// Shift-JIS, EUC and JIS forms of the same two lines.  Half-width
// katakana stay single bytes in every code but EUC, which writes them
// after its single shift 0x8E (and reads them bare, too).
const std::string sjis = "\x93\xFA\x96\x7B\x8C\xEA abc\n\x88\x9Fx\xB1\n";
const std::string euc = "\xC6\xFC\xCB\xDC\xB8\xEC abc\n\xB0\xA1x\xB1\n";
const std::string euc_out =
    "\xC6\xFC\xCB\xDC\xB8\xEC abc\n\xB0\xA1x\x8E\xB1\n";
const std::string jis83 =
    "\x1B$BF|K\\8l\x1B(J abc\n\x1B$B0!\x1B(Jx\xB1\n";

TEST(Driver, OutputCodes) {
  const struct {
    std::vector<std::string> args;
    std::string in, out;
  } cases[] = {
      {{}, sjis, sjis},
      {{}, euc, sjis},
      {{}, jis83, sjis},
      {{"-o", "euc"}, sjis, euc_out},
      {{"-oeuc"}, euc, euc_out},
      {{"-o", "jis83"}, sjis, jis83},
      {{"-o", "jis78"}, "\x88\x9F\n", "\x1B$@0!\x1B(H\n"},
      {{"-o", "pc"}, "\x88\x9F\x88\x9F\n", "\x1BK0!0!\x1BH\n"},
      {{"-o", "euc", "-o", "jis83"}, sjis, jis83},  // the last -o wins
      {{"-e"}, euc, euc},  // taken as Shift-JIS, so left alone
      {{"-e", "-o", "euc"}, "\x1B$B0!\n", "\xB0\xA1\n"},
  };
  for (const auto& c : cases) {
    run_result r = run_sumi(c.args, with_input(c.in));
    std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, "") << what;
    EXPECT_EQ(r.status, 0) << what;
  }
}

TEST(Driver, KanjiStateEndsWithTheLine) {
  expect_run(run_sumi({}, with_input("\x1B$B0!\n0!\n")), "\x88\x9F\n0!\n",
             "", 0);
}

TEST(Driver, OperandsInOrder) {
  temp_dir d;
  write_file(d / "a", "A\xB0\xA1\n");
  write_file(d / "b", "B\x88\x9F");
  write_file(d / "empty", "");
  run_result r = run_sumi({"-o", "euc", d / "a", "-", d / "empty", d / "b"},
                          with_input("stdin\n"));
  expect_run(r, "A\xB0\xA1\nstdin\nB\xB0\xA1", "", 0);
}

TEST(Driver, LongLastLineWithoutNewline) {
  std::string line;
  for (int i = 0; i < 1500; ++i) line += "\xB0\xA1";
  std::string want;
  for (int i = 0; i < 1500; ++i) want += "\x88\x9F";
  expect_run(run_sumi({}, with_input("x\n" + line)), "x\n" + want, "", 0);
}

TEST(Driver, Messages) {
  const struct {
    std::vector<std::string> args;
    std::string err;
    int status;
  } cases[] = {
      {{"-h"}, usage_line, 0},
      {{"-e", "-h", "-x"}, usage_line, 0},
      {{"-x"}, prog + ": illegal option -- x\n" + usage_line, 1},
      {{"-o"}, prog + ": option requires an argument -- o\n" + usage_line, 1},
      {{"-o", "PC"}, usage_line, 1},
      {{"-o", "sjis"}, usage_line, 1},
      {{"--", "-e"}, prog + ": can't open `-e'.\n", 1},
      // each letter is acted on as it is scanned, so what comes before a
      // bad word has had its say, and nothing after it is looked at
      {{"-V", "-x"},
       "sumi ver. 0.4\n" + prog + ": illegal option -- x\n" + usage_line, 1},
      {{"-o", "bad", "-h"}, usage_line, 1},
      {{"-oeuc", "-o"},
       prog + ": option requires an argument -- o\n" + usage_line, 1},
      {{"--x"}, prog + ": illegal option -- -\n" + usage_line, 1},
  };
  for (const auto& c : cases) {
    run_result r = run_sumi(c.args, with_input("in\n"));
    std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(r.status, c.status) << what;
  }
}

TEST(Driver, VersionGoesOn) {
  expect_run(run_sumi({"-V"}, with_input("\xB0\xA1\n")), "\x88\x9F\n",
             "sumi ver. 0.4\n", 0);
}

}  // namespace
}  // namespace sumi
