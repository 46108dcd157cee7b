// The tokenizer over trees that Windows cannot hold: names that differ
// only in case ("B.c" beside "b.c"), and words longer than its paths.
#include "expand/tokenize.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/run.h"
#include "tests/tree_support.h"

namespace sumi {
namespace {

using sumi_test::make_tree;
using sumi_test::names;
using sumi_test::set_sorting;
using sumi_test::split;
using sumi_test::temp_dir;

TEST(SplitWords, LongWordsGrowBothCopies) {
  set_sorting(true);
  std::string x(300, 'x'), y(100, 'y');
  EXPECT_EQ(split("'" + x + "'" + y + " z"), (names{x + y, "z"}));
  // The pattern copy must survive the growth too: a brace group that
  // runs past byte 255 of the word still expands.
  temp_dir tree;
  make_tree(tree.path(), {"a.c", "c.c"});
  std::string group = "{";
  for (int i = 0; i < 100; ++i) group += "x" + std::to_string(i) + ",";
  std::string word = tree.path() + "/" + group + "a}.c";
  ASSERT_GT(word.size(), 255u);
  EXPECT_EQ(split(word), (names{tree.path() + "/a.c"}));
  EXPECT_EQ(split("'" + word + "'"), (names{word}));
}

TEST(SplitWords, ExpansionSortedPerWord) {
  temp_dir tree;
  make_tree(tree.path(),
            {"b.c", "a.c", "c.h", "a.h", "{a,b}.c", "B.c", "sub/", "sub/x.c"});
  std::string r = tree.path() + "/";
  set_sorting(true);
  EXPECT_EQ(split(r + "*.h " + r + "*.c"),
            (names{r + "a.h", r + "c.h", r + "B.c", r + "a.c", r + "b.c",
                   r + "{a,b}.c"}));
  // a quoted wildcard acts once the word is a pattern; a quoted "{" stays
  // a plain character
  EXPECT_EQ(split(r + "'*'.?"),
            (names{r + "B.c", r + "a.c", r + "a.h", r + "b.c", r + "c.h",
                   r + "{a,b}.c"}));
  EXPECT_EQ(split(r + "'{a,b}'.*"), (names{r + "{a,b}.c"}));
  EXPECT_EQ(split(r + "{c,a}.h"), (names{r + "a.h", r + "c.h"}));
  EXPECT_EQ(split("\"" + r + "*.c\""), (names{r + "*.c"}));
}

}  // namespace
}  // namespace sumi
