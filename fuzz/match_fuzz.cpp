// match_name in both character modes.  The input is a mode byte, then the
// name and the pattern separated by a NUL; "/" is taken out, since the
// caller never hands over a separator.
#include <cstring>
#include <string>

#include "expand/match.h"
#include "fuzz/fuzz.h"
#include "platform/platform.h"

using sumi_fuzz::require;

namespace {

bool plain(const std::string& s) {
  for (unsigned char c : s)
    if (c == '*' || c == '?' || c == '[' || c == sumi::BRACE_MARK) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  sumi::file_names.chars = data[0] & 1 ? sumi::CHARS_UTF8 : sumi::CHARS_SJIS;
  std::string name, pattern;
  std::string* s = &name;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0 && s == &name) s = &pattern;
    else if (data[i] != 0 && data[i] != '/') *s += static_cast<char>(data[i]);
  }
  // Heap copies sized exactly, so that the matcher reading past either
  // string's NUL is caught.
  char* n = strdup(name.c_str());
  char* p = strdup(pattern.c_str());
  int r = sumi::match_name(n, p);
  require(r == 1 || r == 0 || r == -1, "a match result is 1, 0 or -1");
  require(name == n && pattern == p, "match_name changes neither string");
  if (plain(name)) require(sumi::match_name(n, n) == 1, "a plain name matches itself");
  require(sumi::match_name(n, "*") == (strchr(n, '.') ? 0 : 1),
          "a star matches exactly the names without a dot");
  free(n);
  free(p);
  return 0;
}
