// Loaded into the program under test (LD_PRELOAD) by a fault test: a read
// of a regular file fails with EIO once it would reach SUMI_FAIL_AFTER
// bytes into the file, as a disk that fails partway through would make it.
// A read that ends short of that offset is cut there first, so that the
// failure comes at the same byte however the reads fall.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  using read_fn = ssize_t (*)(int, void*, size_t);
  static read_fn real = reinterpret_cast<read_fn>(dlsym(RTLD_NEXT, "read"));
  const char* after = getenv("SUMI_FAIL_AFTER");
  struct stat st;
  if (!after || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return real(fd, buf, n);
  off_t at = lseek(fd, 0, SEEK_CUR);
  long long limit = atoll(after);
  if (at < 0) return real(fd, buf, n);
  if (at >= limit) {
    errno = EIO;
    return -1;
  }
  if (at + static_cast<long long>(n) > limit) n = static_cast<size_t>(limit - at);
  return real(fd, buf, n);
}
