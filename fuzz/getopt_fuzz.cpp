// getopt on a fuzzed argument vector: the words are the input split at
// NUL bytes, the first of them entry 0; the last byte picks the option
// string.  Each word is its own allocation, so reading past one is caught.
#include <cstring>
#include <string>
#include <vector>

#include "conv/getopt.h"
#include "fuzz/fuzz.h"

using sumi_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const optstrings[] = {"eo:Vh", "a::b:c", ":x:", "", "o:"};
  const char* optstring = optstrings[size ? data[size - 1] % 5 : 0];
  std::vector<std::string> words(1);
  for (size_t i = 0; i + 1 < size; ++i) {
    if (data[i] == 0) words.emplace_back();
    else words.back() += static_cast<char>(data[i]);
  }
  if (words.size() > 256) return 0;
  std::vector<char*> argv;
  for (const auto& w : words) {
    char* s = static_cast<char*>(malloc(w.size() + 1));
    memcpy(s, w.c_str(), w.size() + 1);
    argv.push_back(s);
  }
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());

  sumi::optind = 1;
  sumi::optpos = 1;
  sumi::optarg = nullptr;
  sumi::opterr = 0;  // the messages are covered by the unit tests
  size_t calls = 0, bound = argc + 1;
  for (const auto& w : words) bound += w.size();
  int c;
  while ((c = sumi::getopt(argc, argv.data(), optstring)) != -1) {
    require(++calls <= bound, "getopt ends: each call uses up a letter or a word");
    require(c == '?' || (c != ':' && strchr(optstring, c)),
            "a result is '?' or a letter of the option string");
    require(sumi::optind >= 1 && sumi::optind <= argc, "optind stays in the vector");
    if (sumi::optarg) {
      bool inside = false;
      for (int i = 0; i < argc; ++i)
        inside |= sumi::optarg >= argv[i] && sumi::optarg <= argv[i] + strlen(argv[i]);
      require(inside, "optarg points into an argument");
    }
  }
  require(sumi::optind >= 1 && sumi::optind <= argc,
          "optind is the first operand, or argc");
  require(argv[argc] == nullptr, "the vector stays terminated");
  for (int i = 0; i < argc; ++i) {
    require(strcmp(argv[i], words[i].c_str()) == 0, "the words are intact");
    free(argv[i]);
  }
  return 0;
}
