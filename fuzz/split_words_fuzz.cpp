// split_words on a fuzzed command tail, in the fixed tree.  The first byte
// picks the name mode and XARGS; "/" becomes "_" so that no word leaves
// the tree (the expansion's descent is fuzzed by expand_word_fuzz).
#include <cstdlib>
#include <cstring>
#include <string>

#include "expand/tokenize.h"
#include "fuzz/fuzz.h"
#include "fuzz/tree.h"
#include "platform/platform.h"

using sumi_fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sumi_fuzz::enter_tree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  sumi::file_names.chars = data[0] & 1 ? sumi::CHARS_UTF8 : sumi::CHARS_SJIS;
  if (data[0] & 2) setenv("XARGS", "x NO_SORT", 1);
  else unsetenv("XARGS");
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (char& c : text)
    if (c == '/') c = '_';
  char* t = static_cast<char*>(malloc(text.size() + 1));
  memcpy(t, text.data(), text.size());
  t[text.size()] = '\0';

  char entry0[] = "C:\\BIN\\SUMI.EXE";
  char* old_argv[] = {entry0, nullptr};
  int argc = 1;
  char** argv = old_argv;
  sumi::split_words(t, &argc, &argv);
  require(argv != old_argv && argc >= 1, "a new vector with entry 0");
  require(strcmp(argv[0], "c:\\bin\\sumi.exe") == 0, "entry 0 in lower case");
  require(argv[argc] == nullptr, "the vector is terminated");
  for (int i = 0; i < argc; ++i) require(argv[i] != nullptr, "every entry is a string");
  for (int i = 0; i < argc; ++i) free(argv[i]);
  free(argv);
  free(t);
  return 0;
}
