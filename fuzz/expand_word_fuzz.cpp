// expand_word over the fixed tree.  "{" in the input stands for the brace
// mark, as the tokenizer writes it.  Words that leave the tree (absolute,
// or through "..") are passed over: they would search the whole machine.
#include <cstring>
#include <string>

#include "expand/dirwalk.h"
#include "expand/match.h"
#include "expand/xargs.h"
#include "fuzz/fuzz.h"
#include "fuzz/tree.h"
#include "platform/platform.h"

using sumi_fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sumi_fuzz::enter_tree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  sumi::file_names.chars = data[0] & 1 ? sumi::CHARS_UTF8 : sumi::CHARS_SJIS;
  std::string word;
  for (size_t i = 1; i < size && data[i]; ++i)
    word += data[i] == '{' ? static_cast<char>(sumi::BRACE_MARK)
                           : static_cast<char>(data[i]);
  if (word.find("..") != std::string::npos || (!word.empty() && word[0] == '/'))
    return 0;
  char* w = strdup(word.c_str());
  sumi::arg_vector v;
  sumi::arg_init(&v);
  int r = sumi::expand_word(w, &v);
  require(r == 0 || r == -1, "expand_word returns 0 or -1");
  if (r == 0) require(word == w, "the word is restored");
  for (size_t i = 0; i < v.count; ++i) {
    require(v.entry[i] != nullptr, "every entry is a string");
    require(sumi_fuzz::is_file(v.entry[i]), "every name is an existing file");
  }
  size_t count = v.count;
  sumi::arg_finish(&v);
  require(v.count == count && v.entry[count] == nullptr,
          "the finished vector is terminated");
  for (size_t i = 0; i < v.count; ++i) free(v.entry[i]);
  free(v.entry);
  free(w);
  return 0;
}
