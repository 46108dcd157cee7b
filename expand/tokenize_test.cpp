#include "expand/tokenize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "expand/test_tree.h"

namespace sumi {
namespace {

using names = std::vector<std::string>;
using sumi_test::make_tree;
using sumi_test::temp_dir;

// Splits tail as the command tail of a program called C:\BIN\SUMI.EXE and
// returns the words after entry 0.
names split(const std::string& tail) {
  std::string text = tail;
  char prog[] = "C:\\BIN\\SUMI.EXE";
  char* old[] = {prog, nullptr};
  int argc = 1;
  char** argv = old;
  split_words(&text[0], &argc, &argv);
  EXPECT_STREQ(argv[0], "c:\\bin\\sumi.exe");
  EXPECT_EQ(argv[argc], nullptr);
  names words(argv + 1, argv + argc);
  for (int i = 0; i < argc; ++i) free(argv[i]);
  free(argv);
  return words;
}

void set_xargs(bool no_sort) {
  static char sorted[] = "XARGS=";
  static char unsorted[] = "XARGS=-x NO_SORT -y";
  putenv(no_sort ? unsorted : sorted);
}

TEST(SplitWords, Quoting) {
  set_xargs(false);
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

TEST(SplitWords, LongWordsGrowBothCopies) {
  set_xargs(false);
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
  set_xargs(false);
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
  set_xargs(true);
  EXPECT_EQ(split(r + "*.c"), search_order);
  set_xargs(false);
  names sorted = search_order;
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a,
                                             const std::string& b) {
    return compare_names(a.c_str(), b.c_str()) < 0;
  });
  EXPECT_EQ(split(r + "*.c"), sorted);
}

TEST(SplitWords, MoreThan128Words) {
  set_xargs(false);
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
