// The expansion through paths far longer than any fixed buffer, with
// wildcards at every level (POSIX: Windows paths stop at MAX_PATH), and
// names that look like options with a standard input that never ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/hostile_posix.h"
#include "tests/run.h"
#include "tests/tree_support.h"

namespace sumi {
namespace {

using sumi_test::hostile;
using sumi_test::make_tree;
using sumi_test::outcome;
using sumi_test::run_hostile;
using sumi_test::temp_dir;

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
  make_tree(dir.path(), paths);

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

// Each file is closed after it is read: 10,000 names from one pattern
// with room for only a few open files.
TEST(FaultExpand, TenThousandNamesFewOpenFiles) {
  temp_dir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 10000; ++i) paths.push_back(sumi_test::numbered("g", i, ".txt"));
  std::string expected = make_tree(dir.path(), paths);
  hostile h;
  h.cwd = dir.path();
  h.args = {"*.txt"};
  h.file_limit = 32;
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == expected);
}

// The same through the shell's way of passing words, with a standard
// input that never ends: taking a name for "-" would hang, taking one for
// an option would print the usage line.
TEST(FaultExpand, NamesThatLookLikeOptionsNeverReadStandardInput) {
  temp_dir dir;
  std::string all = make_tree(dir.path(), {"-", "-e", "-h.txt", "a.txt"});
  std::string fifo = dir / "stdin";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing here, so the reader never sees its end.
  int writer = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-o", "euc", "*"}, "-\n-e\n"},
      {{"-o", "euc", "*.txt"}, "-h.txt\na.txt\n"},
      {{"*.*"}, all},
  };
  for (const auto& c : cases) {
    hostile h;
    h.cwd = dir.path();
    h.args = c.args;
    h.stdin_path = fifo;
    h.seconds = 10;
    outcome r = run_hostile(h);
    EXPECT_EQ(r.status, 0) << c.args.back();
    EXPECT_EQ(r.err, "") << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
  close(writer);
}

}  // namespace
}  // namespace sumi
