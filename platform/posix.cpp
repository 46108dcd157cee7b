#include "platform/platform.h"

#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sumi {

void platform_init_stdio() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened the wrong way round on purpose: reading a closed standard
    // input or writing a closed standard output must still fail, rather
    // than read nothing or vanish into /dev/null.
    int n = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (n != fd && n >= 0) {
      dup2(n, fd);
      close(n);
    }
  }
}

int platform_open_read(const char* path) {
  // O_NOCTTY: a terminal named as an operand is read, never made the
  // process's controlling terminal.
  int fd;
  do fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool platform_is_regular_file(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool platform_reads_own_output(int in_fd, int out_fd) {
  struct stat in, out;
  if (fstat(in_fd, &in) != 0 || fstat(out_fd, &out) != 0) return false;
  if (!S_ISREG(in.st_mode) || in.st_dev != out.st_dev ||
      in.st_ino != out.st_ino)
    return false;
  off_t at = lseek(in_fd, 0, SEEK_CUR);
  return at >= 0 && at < in.st_size;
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

void platform_widen_pipe(int fd, size_t bytes) {
#ifdef F_SETPIPE_SZ
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  int now = fcntl(fd, F_GETPIPE_SZ);
  if (now < 0 || static_cast<size_t>(now) >= bytes) return;
  // Refused beyond the system's limit for pipes, or beyond what the user
  // may still take; the pipe then keeps the size it had.
  fcntl(fd, F_SETPIPE_SZ, static_cast<int>(bytes));
#else
  (void)fd;
  (void)bytes;
#endif
}

bool platform_input_ready(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  int r;
  do r = poll(&p, 1, 0);
  while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

void platform_close(int fd) { close(fd); }

long long platform_tell(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return lseek(fd, 0, SEEK_CUR);
}

bool platform_seek(int fd, long long offset) {
  return lseek(fd, static_cast<off_t>(offset), SEEK_SET) == offset;
}

const char* platform_command_tail() { return nullptr; }

// The shell has split the words already; names are UTF-8 and keep their
// case on a case-sensitive file system, and only "/" separates components.
file_name_rules file_names = POSIX_NAMES;

namespace {

bool path_exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

void* open_listing(const char* spec) {
  // Only the directory part is opened; the caller judges each name.
  const char* slash = strrchr(spec, '/');
  if (!slash) return opendir(".");
  size_t n = static_cast<size_t>(slash - spec) + 1;
  char dir_name[PATH_MAX];
  // Longer than the system takes; it could not be opened anyway.
  if (n >= sizeof dir_name) return nullptr;
  memcpy(dir_name, spec, n);
  dir_name[n] = 0;
  return opendir(dir_name);
}

// Symbolic links are followed: a link to a directory is a directory and a
// link to a file is a file.
entry_kind kind_of(DIR* dir, const dirent* e) {
  unsigned char type = e->d_type;
  if (type == DT_UNKNOWN || type == DT_LNK) {
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, 0) != 0) return ENTRY_OTHER;
    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : 0;
  }
  return type == DT_REG ? ENTRY_FILE : type == DT_DIR ? ENTRY_DIR
                                                      : ENTRY_OTHER;
}

bool next_entry(void* listing, dir_entry* entry) {
  DIR* dir = static_cast<DIR*>(listing);
  dirent* e = readdir(dir);
  if (!e) return false;
  entry->name = e->d_name;
  entry->kind = kind_of(dir, e);
  entry->hidden = false;  // a leading "." is the only way to hide
  return true;
}

void close_listing(void* listing) { closedir(static_cast<DIR*>(listing)); }

}  // namespace

directory_calls directory = {open_listing, next_entry, close_listing,
                             path_exists};

}  // namespace sumi
