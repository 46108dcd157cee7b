// Buffered output to a descriptor: the converters fill the buffer, and only
// out_flush and out_write hand bytes to the operating system.
#ifndef SUMI_CONV_OUTPUT_H
#define SUMI_CONV_OUTPUT_H

#include <cstddef>

namespace sumi {

struct out_stream {
  int fd;
  unsigned char* buf;
  size_t len;
  size_t cap;
  // out_write may hand a long stretch to the system straight from the
  // caller's bytes rather than copy it through buf.
  bool write_through = false;
};

// Standard output, fully buffered, written through.
extern out_stream std_out;

// Writes out what is buffered; -1 if that failed.  The buffer is empty
// afterwards either way, so that nothing is written twice.  It may be
// another buffer of the same size then (the old one is being written from
// another thread): the old one's bytes past those written out stay as
// they were until the next out_flush, for the caller to move them over.
int out_flush(out_stream* out);

// Writes p[0..n) after what out holds; -1 if a write failed.
int out_write(out_stream* out, const unsigned char* p, size_t n);

}  // namespace sumi

#endif
