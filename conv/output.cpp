#include "conv/output.h"

#include "conv/inplace.h"
#include "platform/platform.h"

namespace sumi {

namespace {

const size_t OUT_BUF_SIZE = 256 * 1024;
unsigned char out_storage[OUT_BUF_SIZE];

}  // namespace

out_stream std_out = {1, out_storage, 0, OUT_BUF_SIZE};

int out_flush(out_stream* out) {
  if (out == &replace_out) return replace_flush(out);
  int r = out->len ? platform_write(out->fd, out->buf, out->len) : 0;
  out->len = 0;
  return r;
}

}  // namespace sumi
