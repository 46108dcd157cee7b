#include "expand/dirwalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/run.h"
#include "tests/tree_support.h"

namespace sumi {
namespace {

using sumi_test::names;
using sumi_test::sorted;
using sumi_test::expand_in;
using sumi_test::make_tree;
using sumi_test::temp_dir;

// Lower-case names, so that the expectations hold on a platform that
// folds case as well as on one that keeps it.
class ExpandWord : public ::testing::Test {
 protected:
  void SetUp() override {
    make_tree(tree.path(), {
        "main.c", "util.c", "readme", "makefile", "notes.txt", ".hidden.c",
        "lib.c/", "lib.c/inner.c", "src/", "src/main.c", "src/x.h",
        "src/a/", "src/a/main.c", "src/a/zeta.c", "src/b/", "src/b/lib.c",
        "src/b/readme", "doc.d/", "doc.d/a.c", ".git/", ".git/z.c",
        "a.c", "c.c",
    });
  }
  names expand(const std::string& word, int result = 0) {
    auto e = expand_in(tree.path(), word);
    EXPECT_EQ(e.result, result) << word;
    return sorted(e.names);
  }
  temp_dir tree;
};

TEST_F(ExpandWord, LastComponent) {
  // files only: the directory lib.c and the dot file are not listed
  EXPECT_EQ(expand("*.c"), (names{"a.c", "c.c", "main.c", "util.c"}));
  // "*" stops at ".", so only names without an extension
  EXPECT_EQ(expand("*"), (names{"makefile", "readme"}));
  EXPECT_EQ(expand("{a,b}.c"), (names{"a.c"}));
  EXPECT_EQ(expand("[^a-m]*.*"), (names{"notes.txt", "readme", "util.c"}));
  EXPECT_EQ(expand("*.zzz"), names{});
  EXPECT_EQ(expand("nowhere/*.c"), names{});
}

TEST_F(ExpandWord, DirectoryComponents) {
  // "*" descends only into directories without an extension, never into
  // dot directories, and passes over files that match it
  EXPECT_EQ(expand("*/*.c"), (names{"src/main.c"}));
  EXPECT_EQ(expand("*.*/*.c"),
            (names{"doc.d/a.c", "lib.c/inner.c", "src/main.c"}));
  EXPECT_EQ(expand("src/*/[a-m]*.c"), (names{"src/a/main.c", "src/b/lib.c"}));
  EXPECT_EQ(expand("*/*/readme"), (names{"src/b/readme"}));
  // a plain component after a wildcard one is still matched by name
  EXPECT_EQ(expand("s*/b/lib.c"), (names{"src/b/lib.c"}));
  EXPECT_EQ(expand("s*/a"), names{});  // a directory, not a file
}

TEST_F(ExpandWord, MalformedPatternStops) {
  EXPECT_EQ(expand("[a-", -1), names{});
  EXPECT_EQ(expand("{x,y", -1), names{});
  EXPECT_EQ(expand("src/*/[a-", -1), names{});
  // with no entry to judge, nothing is malformed
  EXPECT_EQ(expand("nowhere/[a-"), names{});
}

TEST_F(ExpandWord, WordIsRestored) {
  std::string w = tree.path() + "/src/*/*.c";
  std::string copy = w;
  arg_vector v;
  arg_init(&v);
  EXPECT_EQ(expand_word(&w[0], &v), 0);
  EXPECT_EQ(w, copy);
  EXPECT_EQ(v.count, 3u);
  sumi_test::free_vector(&v);
}

// More than 128 names: the vector grows in steps and stays terminated.
TEST(ExpandWordLong, ManyEntries) {
  temp_dir tree;
  std::vector<std::string> files;
  for (int i = 0; i < 300; ++i) files.push_back("f" + std::to_string(i) + ".c");
  make_tree(tree.path(), files);
  std::string w = tree.path() + "/*.c";
  arg_vector v;
  arg_init(&v);
  EXPECT_EQ(expand_word(&w[0], &v), 0);
  EXPECT_EQ(v.count, 300u);
  EXPECT_GT(v.capacity, v.count);
  arg_finish(&v);
  EXPECT_EQ(v.entry[300], nullptr);
  names got(v.entry, v.entry + v.count);
  for (auto& n : got) n = n.substr(tree.path().size() + 1);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(sorted(got), files);
  sumi_test::free_vector(&v);
}

}  // namespace
}  // namespace sumi
