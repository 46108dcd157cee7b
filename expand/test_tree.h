// Test helpers for the expansion: a small tree of files built from a list
// of paths, and a word expanded in it.
#ifndef SUMI_EXPAND_TEST_TREE_H
#define SUMI_EXPAND_TEST_TREE_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "expand/dirwalk.h"
#include "expand/match.h"
#include "platform/platform.h"
#include "tests/run.h"

namespace sumi_test {

using names = std::vector<std::string>;

inline names sorted(names v) {
  std::sort(v.begin(), v.end());
  return v;
}

// "dir/" makes a directory, any other path a file holding its own path.
inline void make_tree(const std::string& root,
                      const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    if (!p.empty() && p.back() == '/')
      std::filesystem::create_directories(root + "/" + p);
    else
      write_file(root + "/" + p, p + "\n");
  }
}

inline void free_vector(sumi::arg_vector* v) {
  for (size_t i = 0; i < v->count; ++i) free(v->entry[i]);
  free(v->entry);
}

struct expansion {
  int result;
  std::vector<std::string> names;  // as appended, root's prefix removed
};

// Expands root/word, "{" standing for BRACE_MARK.  The prefix is taken
// off by length, as a platform that folds case lowers it.
inline expansion expand_in(const std::string& root, const std::string& word) {
  std::string w = root + "/" + word;
  for (char& c : w)
    if (c == '{') c = static_cast<char>(sumi::BRACE_MARK);
  sumi::arg_vector v;
  sumi::arg_init(&v);
  expansion e;
  e.result = sumi::expand_word(&w[0], &v);
  for (size_t i = 0; i < v.count; ++i)
    e.names.push_back(std::string(v.entry[i]).substr(root.size() + 1));
  free_vector(&v);
  return e;
}

}  // namespace sumi_test

#endif
