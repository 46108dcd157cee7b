// The expansion through paths far longer than any fixed buffer, with
// wildcards at every level (POSIX: Windows paths stop at MAX_PATH).
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/fault_expand.h"
#include "tests/hostile_posix.h"
#include "tests/run.h"

namespace sumi {
namespace {

using sumi_test::hostile;
using sumi_test::make_files;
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

// Each file is closed after it is read: 10,000 names from one pattern
// with room for only a few open files.
TEST(FaultExpand, TenThousandNamesFewOpenFiles) {
  temp_dir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 10000; ++i) paths.push_back(sumi_test::numbered("g", i, ".txt"));
  std::string expected = make_files(dir, paths);
  hostile h;
  h.cwd = dir.path();
  h.args = {"*.txt"};
  h.file_limit = 32;
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == expected);
}

}  // namespace
}  // namespace sumi
