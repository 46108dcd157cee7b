// What the tests of the command-line expansion share: trees of files
// made from a list of paths, on disk or only as a listing put in the place
// of the directory search; the file-name rules held for one scope; words
// expanded and command lines split.
#ifndef SUMI_TESTS_TREE_SUPPORT_H
#define SUMI_TESTS_TREE_SUPPORT_H

#include <string>
#include <vector>

#include "expand/xargs.h"
#include "platform/platform.h"

namespace sumi_test {

using names = std::vector<std::string>;

names sorted(names v);

// s with its ASCII letters lowered as the program lowers names under the
// rules in force (never a byte inside a multi-byte character).
std::string lowered(std::string s);

// Makes each path under root: "dir/" a directory, any other path a file
// that holds its own path and a newline, so that converting it shows
// which file it was.  Missing parent directories are made too.  Returns
// the files' text in the order given.
std::string make_tree(const std::string& root, const names& paths);

// stem, i in five digits, ext: names that sort as their numbers do.
std::string numbered(const char* stem, int i, const char* ext);

// Holds the file-name rules and the directory search, and puts them back
// as they were when the scope ends.  Every test that changes either holds
// one.
class name_rules_guard {
 public:
  name_rules_guard();
  explicit name_rules_guard(const sumi::file_name_rules& rules);
  ~name_rules_guard();
  name_rules_guard(const name_rules_guard&) = delete;
  name_rules_guard& operator=(const name_rules_guard&) = delete;

 private:
  sumi::file_name_rules rules_;
  sumi::directory_calls calls_;
};

// A tree that is only a list of paths, searched in the place of the file
// system under the given rules while it lives.  Paths are written with
// "/"; "dir/" is a directory, any other path a file, and parent
// directories are implied.  Where the rules fold case the tree has none,
// as a Windows file system.  Each directory lists "." and "..", then its
// entries in the order given, so that an unsorted expansion has one known
// order.
class listed_tree {
 public:
  // hidden: paths marked hidden or system; other: paths that are neither
  // file nor directory (a FIFO, a dangling link).
  listed_tree(const sumi::file_name_rules& rules, const names& paths,
              const names& hidden = {}, const names& other = {});
  ~listed_tree();
  listed_tree(const listed_tree&) = delete;
  listed_tree& operator=(const listed_tree&) = delete;

 private:
  name_rules_guard guard_;
};

void free_vector(sumi::arg_vector* v);

struct expansion {
  int result;
  std::vector<std::string> names;  // as appended
};

// Expands word ("{" standing for BRACE_MARK) with expand_word.
expansion expand(const std::string& word);

// The same in the tree at root: root/word, the prefix taken off the names
// by length (a platform that folds case lowers it).
expansion expand_in(const std::string& root, const std::string& word);

// Splits tail with split_words, as the command tail of a program called
// C:\BIN\SUMI.EXE; the words after entry 0.
names split(const std::string& tail);

// Expansions sorted (XARGS unset) or in the order of the directory search
// (XARGS holding NO_SORT).
void set_sorting(bool on);

}  // namespace sumi_test

#endif
