// The expansion under load, through the built program: patterns that
// expand to thousands of names, paths far longer than any fixed buffer,
// thousands of alternatives, and XARGS empty or huge.  What must come out
// is each file's text in the right order, status 0, nothing on standard
// error, within the deadline.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/hostile_posix.h"
#include "tests/run.h"

namespace sumi {
namespace {

using sumi_test::hostile;
using sumi_test::outcome;
using sumi_test::run_hostile;
using sumi_test::temp_dir;

// Files that hold their own name and a newline, so the output names them.
std::string make_files(const temp_dir& dir, const std::vector<std::string>& paths) {
  std::string all;
  for (const auto& p : paths) {
    std::filesystem::path full = dir.path() + "/" + p;
    std::filesystem::create_directories(full.parent_path());
    sumi_test::write_file(full.string(), p + "\n");
    all += p + "\n";
  }
  return all;
}

std::string numbered(const char* stem, int i, const char* ext) {
  char b[32];
  snprintf(b, sizeof b, "%s%05d%s", stem, i, ext);
  return b;
}

TEST(FaultExpand, PatternOfTenThousandFiles) {
  temp_dir dir;
  std::vector<std::string> paths;
  for (int i = 9999; i >= 0; --i) paths.push_back(numbered("f", i, ".txt"));
  make_files(dir, paths);
  make_files(dir, {"other.dat"});
  std::sort(paths.begin(), paths.end());
  std::string expected;
  for (const auto& p : paths) expected += p + "\n";
  hostile h;
  h.cwd = dir.path();
  h.args = {"*.txt"};
  h.file_limit = 32;  // every file is closed after it is read
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes";
}

// Several hundred bytes of path through wildcard components at every
// level: nothing cut short, nothing overflowed.
TEST(FaultExpand, LongPathsThroughWildcardComponents) {
  temp_dir dir;
  std::vector<std::string> paths;
  std::string deep;
  for (int level = 0; level < 8; ++level)
    deep += std::string(150, static_cast<char>('a' + level)) + "/";
  paths.push_back(deep + "x.txt");
  std::string wide = std::string(250, 'q') + "/" + std::string(250, 'r') + "/";
  paths.push_back(wide + std::string(240, 's') + ".txt");
  make_files(dir, paths);

  hostile h;
  h.cwd = dir.path();
  h.args = {"*/*/*/*/*/*/*/*/*.txt"};
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, paths[0] + "\n");

  h.args = {"q*/*r/s*.t?t", "[a]*/[b]*/*/*/*/*/*/{hh,h}*/x.txt"};
  r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, paths[1] + "\n" + paths[0] + "\n");
  EXPECT_GT(paths[0].size(), 1200u);
}

// Thousands of alternatives in one group: the ones that name files are
// found, sorted, and the word with none left matches nothing.
TEST(FaultExpand, ThousandsOfBraceAlternatives) {
  temp_dir dir;
  std::vector<std::string> present;
  for (int i = 0; i < 5000; i += 997) present.push_back(numbered("n", i, ".c"));
  std::string expected = make_files(dir, present);
  std::string word = "{";
  for (int i = 4999; i >= 0; --i) word += numbered("n", i, i ? "," : "}");
  word += ".c";
  ASSERT_GT(word.size(), 30000u);
  hostile h;
  h.cwd = dir.path();
  h.args = {word};
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected);

  // None of them exists: the word goes on as typed, and the driver says
  // so with the whole word.
  h.args = {"x" + word};
  r = run_hostile(h);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "sumi: can't open `x" + word + "'.\n");
}

// XARGS empty leaves sorting on; a huge value is read whole, so "NO_SORT"
// at its very end still turns sorting off, and one without it keeps it on.
TEST(FaultExpand, XargsEmptyOrHuge) {
  temp_dir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) paths.push_back(numbered("z", (i * 7919) % 300, ".txt"));
  make_files(dir, paths);
  std::sort(paths.begin(), paths.end());
  std::string sorted;
  for (const auto& p : paths) sorted += p + "\n";

  std::string filler(100000, 'X');
  struct {
    std::string env;
    bool sorts;
  } cases[] = {
      {"XARGS=", true},
      {"XARGS=" + filler, true},
      {"XARGS=" + filler + "NO_SORT", false},
  };
  for (auto& c : cases) {
    hostile h;
    h.cwd = dir.path();
    h.args = {"*.txt"};
    h.env = {c.env};
    outcome r = run_hostile(h);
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

}  // namespace
}  // namespace sumi
