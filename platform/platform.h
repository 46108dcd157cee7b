// What sumi takes from the operating system beyond the standard library.
// One implementation file per platform, chosen by the build; nothing here
// names a type of the operating system.
#ifndef SUMI_PLATFORM_PLATFORM_H
#define SUMI_PLATFORM_PLATFORM_H

#include <cstddef>

namespace sumi {

// Called once before anything is read or written.  Makes sure descriptors
// 0, 1 and 2 are in use, so that a file opened later can never take the
// place of a closed standard stream (a closed standard output stays
// unwritable, and writing to it fails as it should).  Puts the standard
// streams in the platform's text or binary mode.
void platform_init_stdio();

// Opens a file for reading; the descriptor, or -1.  Never waits for a
// writer to appear on a named pipe.
int platform_open_read(const char* path);

// Reads at most n bytes: the count, 0 at end of input, -1 on an error.
long platform_read(int fd, void* buf, size_t n);

// Writes all n bytes; 0, or -1 on an error.
int platform_write(int fd, const void* buf, size_t n);

void platform_close(int fd);

}  // namespace sumi

#endif
