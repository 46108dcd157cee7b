#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace sumi {

void platform_init_stdio() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Read-only on purpose: output to a closed standard output or error
    // must still fail rather than vanish into /dev/null.
    int n = open("/dev/null", O_RDONLY);
    if (n != fd && n >= 0) {
      dup2(n, fd);
      close(n);
    }
  }
}

int platform_open_read(const char* path) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open; reads
  // are blocking again afterwards, and such a FIFO then reads as empty.
  int fd;
  do fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

long platform_read(int fd, void* buf, size_t n) {
  ssize_t r;
  do r = read(fd, buf, n);
  while (r < 0 && errno == EINTR);
  return r;
}

int platform_write(int fd, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

void platform_close(int fd) { close(fd); }

}  // namespace sumi
