// The command line where the shell has already split the words: each
// word is taken as typed, and the built program run with pattern words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expand/dirwalk.h"
#include "expand/tokenize.h"
#include "tests/run.h"
#include "tests/tree_support.h"

namespace sumi {
namespace {

using sumi_test::lowered;
using sumi_test::make_tree;
using sumi_test::names;
using sumi_test::run_options;
using sumi_test::run_result;
using sumi_test::run_sumi;
using sumi_test::temp_dir;

// Points argv into the by-value args, so the words are writable and outlive the call, then copies
// the results into strings before freeing them.
names expand_line(std::vector<std::string> args) {
  std::vector<char*> old;
  for (auto& a : args) old.push_back(&a[0]);
  old.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  char** argv = old.data();
  expand_command_line(&argc, &argv);
  EXPECT_EQ(argv[argc], nullptr);
  names got(argv, argv + argc);
  // Each entry and the array itself are freed, so every returned word must be its own heap block,
  // even one that came through unchanged.
  for (int i = 0; i < argc; ++i) free(argv[i]);
  free(argv);
  return got;
}

TEST(PosixWords, TakenAsTyped) {
  temp_dir tree;
  make_tree(tree.path(), {"data[1].txt", "data1.txt", "a*b.c", "axb.c",
                          "it's.txt", "a\\b.txt", "{a,b}.c", "a.c", "b.c"});
  std::string r = tree.path() + "/";
  // A "]" with no "[" before it is plain text: "*" takes "data[", then "1].txt" must match, which
  // rules out data1.txt.
  EXPECT_EQ(expand_line({"/Opt/SUMI", "-o", "euc", r + "*1].txt"}),
            (names{"/opt/sumi", "-o", "euc", r + "data[1].txt"}));
  // a word naming an existing file stays that file, pattern or not
  EXPECT_EQ(expand_line({"s", r + "data[1].txt", r + "a*b.c", r + "{a,b}.c"}),
            (names{"s", r + "data[1].txt", r + "a*b.c", r + "{a,b}.c"}));
  // quotes and backslashes left in a word are the user's text
  EXPECT_EQ(expand_line({"s", r + "it'*.*", r + "a\\*.txt", r + "'*'"}),
            (names{"s", r + "it's.txt", r + "a\\b.txt", r + "'*'"}));
  // "{" opens a group; sorting is per word
  EXPECT_EQ(expand_line({"s", r + "{b,a}.c", r + "data?.txt"}),
            (names{"s", r + "a.c", r + "b.c", r + "data1.txt"}));
  // "[z-" ends inside its range, so matching gives -1 and the word stays as typed; the empty word
  // is kept too.
  EXPECT_EQ(expand_line({"s", "", r + "[z-"}), (names{"s", "", r + "[z-"}));
}

TEST(PosixWords, ManyWordsAndNoEntryZero) {
  std::vector<std::string> args = {"S"};
  for (int i = 0; i < 200; ++i) args.push_back("w" + std::to_string(i));
  names want = args;
  want[0] = "s";
  EXPECT_EQ(expand_line(args), want);
  // An empty argument list still yields one entry, an empty string.
  EXPECT_EQ(expand_line({}), names{""});
}

class PosixRun : public ::testing::Test {
 protected:
  void SetUp() override {
    make_tree(tree.path(), {"b.txt", "a.txt", "C.TXT", "data[1].txt",
                            "data1.txt", "sub/", "sub/d.txt", "sub/e.c"});
    in_tree.cwd = tree.path();
  }
  run_result run(const std::vector<std::string>& args) {
    return run_sumi(args, in_tree);
  }
  temp_dir tree;
  run_options in_tree;
  const std::string cant = lowered(SUMI_EXE) + ": can't open `";
};

TEST_F(PosixRun, PatternWordsSorted) {
  // Byte order: "C" (0x43) sorts before "a" (0x61), and "1" (0x31) before "[" (0x5B).
  const std::string all =
      "C.TXT\na.txt\nb.txt\ndata1.txt\ndata[1].txt\n";
  run_result r = run({"*.txt"});
  EXPECT_EQ(r.out, all);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run({"-o", "euc", "*.TXT"}).out, all);
  // Sorting stays within a word and duplicates are kept, so b.txt appears again from the set.
  EXPECT_EQ(run({"b.txt", "[ab].*"}).out, "b.txt\na.txt\nb.txt\n");
  EXPECT_EQ(run({"*/*.{c,txt}"}).out, "sub/d.txt\nsub/e.c\n");
  // Read as a pattern this would select data1.txt; the existing file of that exact name wins.
  EXPECT_EQ(run({"data[1].txt"}).out, "data[1].txt\n");
}

TEST_F(PosixRun, NoSortFollowsTheDirectory) {
  // Directory order is not fixed, so the expected output is built from the same kind of listing
  // the expansion walks.
  std::string want;
  find_record rec = {};
  std::string spec = tree.path() + "/*.*";
  for (char* n = find_entry(spec.c_str(), FIND_FILES, &rec); n;
       n = find_entry(nullptr, 0, &rec)) {
    std::string name = n;
    // The listing is not matched against a pattern here, so the suffix is tested by hand, lowered
    // to keep C.TXT.
    if (name.size() > 4 && lowered(name.substr(name.size() - 4)) == ".txt")
      want += name + "\n";
  }
  run_options o = in_tree;
  o.env = {"XARGS=keep NO_SORT"};
  EXPECT_EQ(run_sumi({"*.txt"}, o).out, want);
}

TEST_F(PosixRun, NoMatchGoesOnLiterally) {
  // These words fail in different ways: no matching name, a malformed set or group, a missing
  // directory, and "*.txt" matching only files where a directory is needed.
  const struct {
    const char* word;
  } cases[] = {{"*.zzz"}, {"[a-"}, {"{a,b"}, {"nowhere/*.txt"}, {"*.txt/x"}};
  for (const auto& c : cases) {
    run_result r = run({c.word});
    EXPECT_EQ(r.out, "") << c.word;
    EXPECT_EQ(r.err, cant + c.word + "'.\n");
    EXPECT_EQ(r.status, 1);
  }
  // the files before it are converted first
  run_result r = run({"a.txt", "*.zzz"});
  EXPECT_EQ(r.out, "a.txt\n");
  EXPECT_EQ(r.err, cant + "*.zzz'.\n");
}

}  // namespace
}  // namespace sumi
