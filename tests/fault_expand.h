// Trees of numbered files for the expansion's fault tests.
#ifndef SUMI_TESTS_FAULT_EXPAND_H
#define SUMI_TESTS_FAULT_EXPAND_H

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/run.h"

namespace sumi_test {

// Files that hold their own name and a newline, so the output names them.
inline std::string make_files(const temp_dir& dir, const std::vector<std::string>& paths) {
  std::string all;
  for (const auto& p : paths) {
    std::filesystem::path full = dir.path() + "/" + p;
    std::filesystem::create_directories(full.parent_path());
    sumi_test::write_file(full.string(), p + "\n");
    all += p + "\n";
  }
  return all;
}

inline std::string numbered(const char* stem, int i, const char* ext) {
  char b[32];
  snprintf(b, sizeof b, "%s%05d%s", stem, i, ext);
  return b;
}

}  // namespace sumi_test

#endif
