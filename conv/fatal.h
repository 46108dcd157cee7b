// The conversion program's fatal conditions: each prints one line with
// progname in front and exits, after the output converted so far.
#ifndef SUMI_CONV_FATAL_H
#define SUMI_CONV_FATAL_H

#include <cstddef>

namespace sumi {

extern const char* progname;  // printed in front of fatal messages

// Memory, or "progname: memory exhausted." and exit.
void* xmalloc(size_t size);

// "progname: can't verb `object'." on standard error, then exit.
[[noreturn]] void die(const char* verb, const char* object, int status);

}  // namespace sumi

#endif
