#include "platform/platform.h"

#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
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
file_name_rules file_names = {CHARS_UTF8, "/", false, false, false, true};

bool platform_path_exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

namespace {

// Whether the entry is wanted, following symbolic links: a link to a
// directory is a directory and a link to a file is a file.
bool entry_kind(DIR* dir, const dirent* e, int attributes, bool* is_dir) {
  unsigned char type = e->d_type;
  if (type == DT_UNKNOWN || type == DT_LNK) {
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, 0) != 0) return false;
    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : 0;
  }
  *is_dir = type == DT_DIR;
  if (type == DT_REG) return true;
  return *is_dir && (attributes & FIND_DIRS);
}

}  // namespace

char* find_entry(const char* spec, int attributes, find_record* record) {
  if (spec) {
    find_close(record);
    // Only the directory part is opened; the caller judges each name.
    const char* slash = strrchr(spec, '/');
    char dir_name[PATH_MAX];
    if (!slash) {
      strcpy(dir_name, ".");
    } else {
      size_t n = static_cast<size_t>(slash - spec) + 1;
      // Longer than the system takes; it could not be opened anyway.
      if (n >= sizeof dir_name) return nullptr;
      memcpy(dir_name, spec, n);
      dir_name[n] = 0;
    }
    DIR* dir = opendir(dir_name);
    if (!dir) return nullptr;
    record->handle = dir;
    record->attributes = attributes;
  }
  DIR* dir = static_cast<DIR*>(record->handle);
  if (!dir) return nullptr;
  while (const dirent* e = readdir(dir)) {
    bool is_dir;
    if (!entry_kind(dir, e, record->attributes, &is_dir)) continue;
    record->name = const_cast<char*>(e->d_name);
    record->is_dir = is_dir;
    return record->name;
  }
  find_close(record);
  return nullptr;
}

void find_close(find_record* record) {
  if (record->handle) closedir(static_cast<DIR*>(record->handle));
  record->handle = nullptr;
  record->name = nullptr;
}

}  // namespace sumi
