#include "conv/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "conv/output.h"

namespace sumi {

const char* progname = "sumi";

void* xmalloc(size_t size) {
  void* p = malloc(size ? size : 1);
  if (!p) {
    out_flush(&std_out);
    fprintf(stderr, "%s: memory exhausted.\n", progname);
    exit(1);
  }
  return p;
}

void die(const char* verb, const char* object, int status) {
  // Whatever was converted before the failure goes out first.
  out_flush(&std_out);
  fprintf(stderr, "%s: can't %s `%s'.\n", progname, verb, object);
  exit(status);
}

}  // namespace sumi
