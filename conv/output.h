// Buffered output to a descriptor: the converters fill the buffer, and only
// out_flush hands it to the operating system.
#ifndef SUMI_CONV_OUTPUT_H
#define SUMI_CONV_OUTPUT_H

#include <cstddef>

namespace sumi {

struct out_stream {
  int fd;
  unsigned char* buf;
  size_t len;
  size_t cap;
};

// Standard output, fully buffered.
extern out_stream std_out;

// Writes out what is buffered; -1 if that failed.  The buffer is empty
// afterwards either way, so that nothing is written twice.
int out_flush(out_stream* out);

}  // namespace sumi

#endif
