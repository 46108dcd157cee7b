#include "conv/getopt.h"

#include <cstring>

#include "platform/platform.h"

namespace sumi {

int optind = 1;
int optpos = 1;
char* optarg = nullptr;
int opterr = 1;

namespace {

// One unbuffered line on descriptor 2: "argv0: text c\n".
void complain(const char* argv0, const char* text, char c) {
  if (!opterr) return;
  char tail[2] = {c, '\n'};
  if (argv0) platform_write(2, argv0, strlen(argv0));
  platform_write(2, text, strlen(text));
  platform_write(2, tail, 2);
}

void next_letter(const char* word) {
  if (word[++optpos] == '\0') {
    optpos = 1;
    ++optind;
  }
}

}  // namespace

int getopt(int argc, char* const argv[], const char* optstring) {
  if (optpos == 1) {
    if (optind >= argc || argv[optind][0] != '-' || argv[optind][1] == '\0')
      return -1;
    if (strcmp(argv[optind], "--") == 0) {
      ++optind;
      return -1;
    }
  }
  char* word = argv[optind];
  char c = word[optpos];
  const char* spec = c == ':' || c == '\0' ? nullptr : strchr(optstring, c);
  if (!spec) {
    complain(argv[0], ": illegal option -- ", c);
    next_letter(word);
    return '?';
  }
  if (spec[1] == ':' && spec[2] == ':') {
    optarg = word[optpos + 1] ? word + optpos + 1 : nullptr;
    ++optind;
    optpos = 1;
    return c;
  }
  if (spec[1] == ':') {
    if (word[optpos + 1]) {
      optarg = word + optpos + 1;
      ++optind;
    } else if (++optind >= argc) {
      complain(argv[0], ": option requires an argument -- ", c);
      optpos = 1;
      return '?';
    } else {
      optarg = argv[optind++];
    }
    optpos = 1;
    return c;
  }
  next_letter(word);
  optarg = nullptr;
  return c;
}

}  // namespace sumi
