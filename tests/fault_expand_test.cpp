// The expansion under load, through the built program: patterns that
// expand to thousands of names, thousands of alternatives, XARGS empty or
// huge, and names that look like options.  What must come out is each
// file's text in the right order, status 0, nothing on standard error.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/run.h"
#include "tests/tree_support.h"

namespace sumi {
namespace {

using sumi_test::make_tree;
using sumi_test::numbered;
using sumi_test::run_options;
using sumi_test::run_result;
using sumi_test::temp_dir;

TEST(FaultExpand, PatternOfTenThousandFiles) {
  temp_dir dir;
  std::vector<std::string> paths;
  for (int i = 9999; i >= 0; --i) paths.push_back(numbered("f", i, ".txt"));
  make_tree(dir.path(), paths);
  make_tree(dir.path(), {"other.dat"});
  std::sort(paths.begin(), paths.end());
  std::string expected;
  for (const auto& p : paths) expected += p + "\n";
  run_options o;
  o.cwd = dir.path();
  run_result r = sumi_test::run_sumi({"*.txt"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes";
}

// Thousands of alternatives in one group: the ones that name files are
// found, sorted, and the word with none left matches nothing.
TEST(FaultExpand, ThousandsOfBraceAlternatives) {
  temp_dir dir;
  std::vector<std::string> present;
  for (int i = 0; i < 2000; i += 397) present.push_back(numbered("n", i, ".c"));
  std::string expected = make_tree(dir.path(), present);
  std::string word = "{";
  for (int i = 1999; i >= 0; --i) word += numbered("n", i, i ? "," : "}");
  word += ".c";
  ASSERT_GT(word.size(), 14000u);  // Windows takes 32767 bytes of command line
  run_options o;
  o.cwd = dir.path();
  run_result r = sumi_test::run_sumi({word}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected);

  // None of them exists: the word goes on as typed, and the driver says
  // so with the whole word.
  r = sumi_test::run_sumi({"x" + word}, o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, sumi_test::sumi_name() + ": can't open `x" + word + "'.\n");
}

// XARGS empty leaves sorting on; a huge value is read whole, so "NO_SORT"
// at its very end still turns sorting off, and one without it keeps it on.
TEST(FaultExpand, XargsEmptyOrHuge) {
  temp_dir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) paths.push_back(numbered("z", (i * 7919) % 300, ".txt"));
  make_tree(dir.path(), paths);
  std::sort(paths.begin(), paths.end());
  std::string sorted;
  for (const auto& p : paths) sorted += p + "\n";

  std::string filler(30000, 'X');  // Windows holds 32767 bytes a variable
  struct {
    std::string env;
    bool sorts;
  } cases[] = {
      {"XARGS=", true},
      {"XARGS=" + filler, true},
      {"XARGS=" + filler + "NO_SORT", false},
  };
  for (auto& c : cases) {
    run_options o;
    o.cwd = dir.path();
    o.env = {c.env};
    run_result r = sumi_test::run_sumi({"*.txt"}, o);
    EXPECT_EQ(r.status, 0) << c.env.size();
    EXPECT_EQ(r.err, "");
    if (c.sorts) {
      EXPECT_TRUE(r.out == sorted) << c.env.size();
    } else {
      // The same names, in the order the directory gave them.
      std::string got = r.out;
      EXPECT_EQ(got.size(), sorted.size());
      std::vector<std::string> lines;
      size_t i = 0;
      while (i < got.size()) {
        size_t nl = got.find('\n', i);
        lines.push_back(got.substr(i, nl - i));
        i = nl + 1;
      }
      std::sort(lines.begin(), lines.end());
      std::string again;
      for (const auto& l : lines) again += l + "\n";
      EXPECT_TRUE(again == sorted);
    }
  }
}

// Files called "-h.txt", "-e" and "-" that a pattern finds are converted
// like any other: none is taken for an option, none for standard input,
// and the order is that of the names.
TEST(FaultExpand, NamesThatLookLikeOptions) {
  temp_dir dir;
  make_tree(dir.path(), {"-h.txt", "-e", "-", "a.txt"});
  // What each file holds names it; standard input is a line of its own,
  // and -e would keep this EUC line from becoming Shift-JIS.
  const std::string euc = "\xB0\xA1\n", sjis = "\x88\x9F\n";
  sumi_test::write_file(dir / "a.txt", euc);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-o", "euc", "*"}, "-\n-e\n"},
      {{"*.txt"}, "-h.txt\n" + sjis},
      {{"*.*"}, "-\n-e\n-h.txt\n" + sjis},
      {{"?", "-", "a.*"}, "-\nFROM STDIN\n" + sjis},
      {{"-e", "*.txt"}, "-h.txt\n" + euc},
  };
  for (const auto& c : cases) {
    run_options o;
    o.cwd = dir.path();
    o.input = "FROM STDIN\n";
    run_result r = sumi_test::run_sumi(c.args, o);
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, "") << c.args.back();
    EXPECT_EQ(r.status, 0) << c.args.back();
  }
}

}  // namespace
}  // namespace sumi
