#include "conv/output.h"

#include <cstring>

#include "conv/inplace.h"
#include "platform/platform.h"

namespace sumi {

namespace {

const size_t OUT_BUF_SIZE = 256 * 1024;
unsigned char out_storage[OUT_BUF_SIZE];

// Shorter stretches are gathered in the buffer, so that a text of short
// pieces still goes out in large writes.
const size_t WRITE_THROUGH_MIN = 16 * 1024;

}  // namespace

out_stream std_out = {1, out_storage, 0, OUT_BUF_SIZE, true};

int out_flush(out_stream* out) {
  if (out == &replace_out) return replace_flush(out);
  int r = out->len ? platform_write(out->fd, out->buf, out->len) : 0;
  out->len = 0;
  return r;
}

int out_write(out_stream* out, const unsigned char* p, size_t n) {
  if (n == 0) return 0;  // p may then be null
  if (out->write_through && n >= WRITE_THROUGH_MIN) {
    if (out_flush(out) < 0) return -1;
    return platform_write(out->fd, p, n);
  }
  while (n > out->cap - out->len) {
    size_t k = out->cap - out->len;
    memcpy(out->buf + out->len, p, k);
    out->len = out->cap;
    if (out_flush(out) < 0) return -1;
    p += k;
    n -= k;
  }
  memcpy(out->buf + out->len, p, n);
  out->len += n;
  return 0;
}

}  // namespace sumi
