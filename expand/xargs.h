// The argument vector that command-line expansion builds, and the
// expansion module's allocation and its one fatal message.
#ifndef SUMI_EXPAND_XARGS_H
#define SUMI_EXPAND_XARGS_H

#include <cstddef>

namespace sumi {

// Owned strings, living until the program exits.  There is always room for
// the terminating null entry that arg_finish writes.
struct arg_vector {
  size_t count;
  size_t capacity;
  char** entry;
};

enum { ARG_VECTOR_STEP = 128 };

// An empty vector with room for ARG_VECTOR_STEP entries.
void arg_init(arg_vector* vector);

// Appends an owned string, growing the array by ARG_VECTOR_STEP entries
// whenever the count reaches the capacity.
void arg_append(arg_vector* vector, char* owned);

// Appends a fresh copy of the len bytes at s, NUL-terminated.
void arg_append_copy(arg_vector* vector, const char* s, size_t len);

// Writes the null entry and gives back the unused capacity.
void arg_finish(arg_vector* vector);

// Never return null: running out of memory ends the program.
void* xargs_alloc(size_t size);
void* xargs_realloc(void* block, size_t size);

// "xargs: " and message on descriptor 2, unbuffered; exit status 1.
[[noreturn]] void xargs_fatal(const char* message);

}  // namespace sumi

#endif
