// A small fixed directory tree for the targets that expand words, made
// once per process and entered, so that what they find does not depend on
// where they are run.
#ifndef SUMI_FUZZ_TREE_H
#define SUMI_FUZZ_TREE_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz.h"

namespace sumi_fuzz {

inline void enter_tree() {
  const char* tmp = getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/sumi-fuzz-tree-XXXXXX";
  require(mkdtemp(&root[0]) != nullptr, "a temporary tree");
  require(chdir(root.c_str()) == 0, "into the tree");
  const char* dirs[] = {"sub", "sub/deep", "d.ext", "Upper", ".hid"};
  for (const char* d : dirs) mkdir(d, 0755);
  const char* files[] = {"a.txt", "b.TXT", "Main.C", "main.cpp", "readme",
                         "sub/one.c", "sub/two.h", "sub/deep/x.txt",
                         "d.ext/f", "Upper/README", ".hidden", "data[1].txt",
                         "a*b.c", "\xE6\x97\xA5\xE6\x9C\xAC.txt",
                         "\x82\xA0\x5C.txt", "sp ace.txt", ".hid/in.c"};
  for (const char* f : files) {
    FILE* fp = fopen(f, "w");
    require(fp != nullptr, "a file of the tree");
    fputs(f, fp);
    fclose(fp);
  }
  require(symlink("Main.C", "link.c") == 0, "a link of the tree");
  require(symlink("sub", "linkdir") == 0, "a link of the tree");
}

// Whether path names a regular file (after links), as expansion promises.
inline bool is_file(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace sumi_fuzz

#endif
