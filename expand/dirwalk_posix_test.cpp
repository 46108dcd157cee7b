// Directory expansion through paths that Windows cannot hold (longer than
// its MAX_PATH).
#include "expand/dirwalk.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/run.h"
#include "tests/tree_support.h"

namespace sumi {
namespace {

using sumi_test::expand_in;
using sumi_test::make_tree;
using sumi_test::names;
using sumi_test::temp_dir;

// path_buf grows: a path far longer than 128 bytes is neither cut short
// nor written past its end.
TEST(ExpandWordLong, PathLongerThan128Bytes) {
  temp_dir tree;
  std::string a(50, 'a'), b(50, 'b'), c(50, 'c');
  std::string deep = a + "/" + b + "/" + c + "/";
  make_tree(tree.path(), {deep, deep + "file.c", deep + "other.h"});
  auto e = expand_in(tree.path(), "a*/b*/c*/*.c");
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.names, names{deep + "file.c"});
  e = expand_in(tree.path(), a + "/" + b + "/" + c + "/f*");
  EXPECT_EQ(e.names, names{});  // "f*" stops at ".", file.c has one
  e = expand_in(tree.path(), a + "/" + b + "/" + c + "/f*.*");
  EXPECT_EQ(e.names, names{deep + "file.c"});
}

}  // namespace
}  // namespace sumi
