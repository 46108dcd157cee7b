// The file-name rules of both platforms, shown on any machine: each tree
// is a list of paths searched in the place of the file system, so the
// Windows rules run on POSIX and the POSIX rules under Windows.
#include <gtest/gtest.h>

#include <string>

#include "expand/dirwalk.h"
#include "expand/tokenize.h"
#include "platform/platform.h"
#include "tests/tree_support.h"

namespace sumi {
namespace {

using sumi_test::expand;
using sumi_test::listed_tree;
using sumi_test::names;
using sumi_test::set_sorting;
using sumi_test::sorted;
using sumi_test::split;

struct rule_case {
  std::string word;
  names want;  // in any order
};

void expect_expansions(const rule_case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    sumi_test::expansion e = expand(cases[i].word);
    EXPECT_EQ(e.result, 0) << cases[i].word;
    EXPECT_EQ(sorted(e.names), sorted(cases[i].want)) << cases[i].word;
  }
}

const std::string HYO = "\x95\x5C";  // Shift-JIS with a second byte "\"
const std::string SO = "\x83\x5C";
const std::string KA = "\x83\x41";   // Shift-JIS with a second byte "A"

TEST(WindowsRules, FromAListOfPaths) {
  listed_tree tree(WINDOWS_NAMES,
                   {"SRC/MAIN.C", "SRC/Util.c", "SRC/README", "SRC/SUB/DEEP.C",
                    "Top.C", "hidden.c", "system.c", "pipe.c", "dir.c/in.c",
                    "hdir/y.c", ".dot/z.c", ".dot.c", "b:x.TXT",
                    "b:/DOCS/y.txt", HYO + "/IN.TXT", SO + ".TXT",
                    KA + "B.TXT"},
                   {"hidden.c", "system.c", "hdir/"}, {"pipe.c"});
  const rule_case cases[] = {
      // every name in lower case, the typed directory part too, whichever
      // separator was typed
      {"SRC\\*.C", {"src\\main.c", "src\\util.c"}},
      {"Src/*.c", {"src/main.c", "src/util.c"}},
      {"S*\\Readme", {"src\\readme"}},
      {"SRC/*/*.C", {"src/sub/deep.c"}},
      {"SRC\\*", {"src\\readme"}},
      // hidden and system entries are never used, files or directories;
      // nor is what is neither file nor directory, nor "." and ".."
      {"*.c", {"top.c"}},
      {"*\\*.c", {"src\\main.c", "src\\util.c"}},
      {"*.c\\*.c", {"dir.c\\in.c"}},
      // a drive prefix is a directory part of its own
      {"b:*.txt", {"b:x.txt"}},
      {"B:\\D*\\*.TXT", {"b:\\docs\\y.txt"}},
      {"c:*.txt", {}},
      // Shift-JIS names: a second byte "\" separates nothing, "?" takes
      // the whole character, and a second byte "A" is not lowered
      {HYO + "\\*.txt", {HYO + "\\in.txt"}},
      {"*\\IN.TXT", {HYO + "\\in.txt"}},
      {"?.txt", {SO + ".txt"}},
      {"??.txt", {KA + "b.txt"}},
      {"[" + SO + "].*", {SO + ".txt"}},
      {"nowhere\\*", {}},
  };
  expect_expansions(cases, sizeof cases / sizeof cases[0]);
}

TEST(WindowsRules, WordsOfTheCommandLine) {
  listed_tree tree(WINDOWS_NAMES,
                   {"data[1].txt", "data1.txt", "b.txt", "A.TXT", "c.txt"});
  set_sorting(true);
  // a word is a pattern even where a file has its name
  EXPECT_EQ(split("data[1].txt"), (names{"data1.txt"}));
  EXPECT_EQ(split("*.txt"),
            (names{"a.txt", "b.txt", "c.txt", "data1.txt", "data[1].txt"}));
  // unsorted: the order of the search
  set_sorting(false);
  EXPECT_EQ(split("*.txt"),
            (names{"data[1].txt", "data1.txt", "b.txt", "a.txt", "c.txt"}));
  set_sorting(true);
}

TEST(PosixRules, FromAListOfPaths) {
  listed_tree tree(POSIX_NAMES,
                   {"Src/Main.C", "Src/util.c", "Src/README", "a\\b.txt",
                    "c:d.txt", "file.c", "pipe.c", "data[1].txt", "data1.txt"},
                   {}, {"pipe.c"});
  const rule_case cases[] = {
      // names keep their case, and so does the typed directory part
      {"Src/*.c", {"Src/Main.C", "Src/util.c"}},
      {"s*/readme", {"Src/README"}},
      {"src/*.c", {}},
      // "\" and ":" are ordinary characters of a name
      {"a\\*.txt", {"a\\b.txt"}},
      {"c:*.txt", {"c:d.txt"}},
      {"*.c", {"file.c"}},
  };
  expect_expansions(cases, sizeof cases / sizeof cases[0]);
  set_sorting(true);
  // a word that names an existing file stays that file
  EXPECT_EQ(split("data[1].txt data?.txt"),
            (names{"data[1].txt", "data1.txt"}));
}

// A name that expansion gives is never taken for an option or for
// standard input: one that begins with "-" comes behind the current
// directory, and the order is the order the names have without it.
TEST(DashNames, ComeBehindTheCurrentDirectory) {
  const names tree_paths = {"-h.txt", "-e", "-", "a.txt", "+a", ",c", "-b",
                            "sub/-x.c", "-d/y.c"};
  const struct {
    const sumi::file_name_rules* rules;
    const char* dot;
  } platforms[] = {{&POSIX_NAMES, "./"}, {&WINDOWS_NAMES, ".\\"}};
  for (const auto& p : platforms) {
    listed_tree tree(*p.rules, tree_paths);
    const std::string d = p.dot;
    set_sorting(true);
    // unprefixed, the names sort "+a" ",c" "-" "-b" "-e"
    EXPECT_EQ(split("*"), (names{"+a", ",c", d + "-", d + "-b", d + "-e"}))
        << d;
    EXPECT_EQ(split("*.txt ?"), (names{d + "-h.txt", "a.txt", d + "-"}));
    // behind a directory part a name is safe already
    EXPECT_EQ(split("sub/*.c"), (names{"sub/-x.c"}));
    EXPECT_EQ(split("*/*.c"), (names{d + "-d/y.c", "sub/-x.c"}));
    // unsorted: the order of the search, prefixed all the same
    set_sorting(false);
    EXPECT_EQ(split("*"), (names{d + "-e", d + "-", "+a", ",c", d + "-b"}));
    set_sorting(true);
    // typed words, and patterns that match nothing, stay as typed
    EXPECT_EQ(split("-e -o euc -*.zzz -"),
              (names{"-e", "-o", "euc", "-*.zzz", "-"}));
  }
}

}  // namespace
}  // namespace sumi
