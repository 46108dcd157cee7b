#include "expand/tokenize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "expand/dirwalk.h"
#include "tests/run.h"
#include "tests/tree_support.h"

namespace sumi {
namespace {

using sumi_test::make_tree;
using sumi_test::names;
using sumi_test::set_sorting;
using sumi_test::split;
using sumi_test::temp_dir;

TEST(SplitWords, Quoting) {
  set_sorting(true);
  const struct {
    const char* tail;
    names words;
  } cases[] = {
      // blanks
      {"", {}},
      {"   \t ", {}},
      {"  a \t b  \r", {"a", "b"}},
      {"a\rb c", {"a"}},  // the tail ends at its first CR
      {"a\nb", {"a", "b"}},
      // quotes are dropped, and join what they enclose
      {"'a b'", {"a b"}},
      {"\"a b\"c", {"a bc"}},
      {"\"it's\"", {"it's"}},
      {"'say \"hi\"'", {"say \"hi\""}},
      {"'abc def", {"abc def"}},  // an unterminated quote runs to the end
      {"''", {""}},
      {"a '' b", {"a", "", "b"}},
      // backslashes escape quotes and "{" only; others are text
      {"it\\'s", {"it's"}},
      {"a\\b", {"a\\b"}},
      {"\"a\\\"b\"", {"a\"b"}},
      {"'a\\'b'", {"a'b"}},
      {"a\\\\b", {"a\\\\b"}},
      {"\\", {"\\"}},
      // quoted or escaped wildcards make no pattern
      {"\"*.c\"", {"*.c"}},
      {"'?'", {"?"}},
      {"\\{a,b}", {"{a,b}"}},
      {"'{a,b}'", {"{a,b}"}},
      // a double-byte character is text whole, whatever its second byte
      {"\x95\x5c\"a b\"", {"\x95\x5c" "a b"}},
      {"\x95\\\"x\"", {"\x95\\x"}},
      {"\x82' b", {"\x82'", "b"}},
      {"a\x82", {"a\x82"}},
      // a pattern that matches nothing, or is malformed, stays
      {"nomatch*.zzz", {"nomatch*.zzz"}},
      {"'no match'*.zzz", {"no match*.zzz"}},
      {"[a-", {"[a-"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.tail), c.words) << c.tail;
}

// With NO_SORT the names come in the order of the directory search.
TEST(SplitWords, NoSortKeepsSearchOrder) {
  temp_dir tree;
  std::vector<std::string> files;
  for (int i = 0; i < 40; ++i) files.push_back("n" + std::to_string(i) + ".c");
  make_tree(tree.path(), files);
  std::string r = tree.path() + "/";
  names search_order;
  find_record rec = {};
  std::string spec = r + "*.*";
  for (char* n = find_entry(spec.c_str(), FIND_FILES, &rec); n;
       n = find_entry(nullptr, 0, &rec))
    search_order.push_back(r + n);
  set_sorting(false);
  EXPECT_EQ(split(r + "*.c"), search_order);
  set_sorting(true);
  names sorted = search_order;
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a,
                                             const std::string& b) {
    return compare_names(a.c_str(), b.c_str()) < 0;
  });
  EXPECT_EQ(split(r + "*.c"), sorted);
}

TEST(SplitWords, MoreThan128Words) {
  set_sorting(true);
  std::string tail;
  names words;
  for (int i = 0; i < 300; ++i) {
    words.push_back("w" + std::to_string(i));
    tail += words.back() + " ";
  }
  EXPECT_EQ(split(tail), words);
}

TEST(CompareNames, UnsignedBytesPrefixFirst) {
  EXPECT_LT(compare_names("a", "b"), 0);
  EXPECT_GT(compare_names("b", "a"), 0);
  EXPECT_LT(compare_names("a", "ab"), 0);
  EXPECT_GT(compare_names("ab", "a"), 0);
  EXPECT_EQ(compare_names("same", "same"), 0);
  EXPECT_LT(compare_names("B", "a"), 0);
  EXPECT_GT(compare_names("\xE3\x81\x82", "z"), 0);  // bytes are unsigned
  EXPECT_LT(compare_names("", "a"), 0);
}

}  // namespace
}  // namespace sumi
