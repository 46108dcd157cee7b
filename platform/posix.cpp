#include "platform/platform.h"

#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

int platform_open_read_now(const char* path) {
  int fd;
  do fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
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

int platform_scratch_open() {
  const char* dir = getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  // Where the system can make a file without a name, none is ever seen,
  // not even for the moment between making it and removing its name.
#ifdef O_TMPFILE
  int fd;
  do fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
#endif
  size_t len = strlen(dir);
  char* path = static_cast<char*>(malloc(len + sizeof "/sumi-XXXXXX"));
  if (!path) return -1;
  memcpy(path, dir, len);
  memcpy(path + len, "/sumi-XXXXXX", sizeof "/sumi-XXXXXX");
  int made = mkostemp(path, O_CLOEXEC);
  if (made >= 0) unlink(path);
  free(path);
  return made;
}

// --- Replacing files --------------------------------------------------

int platform_file_facts(int fd, file_facts* facts) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  facts->regular = S_ISREG(st.st_mode);
  facts->many_names = st.st_nlink > 1;
  facts->id[0] = st.st_dev;
  facts->id[1] = st.st_ino;
  return 0;
}

namespace {

const int QUEUE_MAX = 32;

struct replacement {
  const char* name;  // as the caller gave it
  char* temp;        // the new file
  char* target;      // the file it replaces, links resolved
  size_t dir_len;    // of target's directory part, its last "/" included
  int fd;            // the new file, open until it is committed
  off_t written;     // bytes of it handed to be written so far
  bool reserved;     // room beyond its end was reserved for it
};

replacement current;  // the new file being written, when writing
bool writing = false;
replacement queue[QUEUE_MAX];
int queued = 0;
int queue_size = 0;  // what the descriptor limit leaves room for

// What the signal handler removes: the queued new files, then the one
// being written.  Entries are only changed with the signals held.
const char* volatile doomed[QUEUE_MAX + 1];
volatile sig_atomic_t doomed_count = 0;

const int CAUGHT[] = {SIGINT, SIGTERM, SIGHUP};

void remove_unfinished(int sig) {
  for (sig_atomic_t i = 0; i < doomed_count; ++i)
    if (doomed[i]) unlink(doomed[i]);
  // The action is the default again (SA_RESETHAND); the signal is held
  // while this runs and ends the program as soon as it returns.
  raise(sig);
}

void hold_signals(sigset_t* old) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : CAUGHT) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, old);
}

void release_signals(const sigset_t* old) {
  pthread_sigmask(SIG_SETMASK, old, nullptr);
}

// Once, before the first new file exists.  A signal the program was told
// to ignore (nohup) stays ignored.
void catch_signals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  struct sigaction sa = {};
  sa.sa_handler = remove_unfinished;
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : CAUGHT) sigaddset(&sa.sa_mask, sig);
  for (int sig : CAUGHT) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    sigaction(sig, &sa, nullptr);
  }
  // The queue holds a descriptor per new file; what the limit leaves
  // beside the standard streams, an input and a directory or two decides
  // its length.
  struct rlimit lim;
  rlim_t room = QUEUE_MAX;
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
    room = lim.rlim_cur > 10 + QUEUE_MAX ? QUEUE_MAX
           : lim.rlim_cur > 11            ? lim.rlim_cur - 10
                                          : 1;
  queue_size = static_cast<int>(room);
}

void free_replacement(replacement* r) {
  free(r->temp);
  free(r->target);
  *r = replacement{};
}

// The file to replace: path itself, or where its symbolic links lead.
// Null unless it is still the file old_fd reads.
char* replaced_path(const char* path, int old_fd) {
  struct stat link, st, now;
  if (lstat(path, &link) != 0 || fstat(old_fd, &st) != 0) return nullptr;
  char* target = S_ISLNK(link.st_mode) ? realpath(path, nullptr) : strdup(path);
  if (target && (stat(target, &now) != 0 || now.st_dev != st.st_dev ||
                 now.st_ino != st.st_ino)) {
    free(target);
    target = nullptr;
  }
  return target;
}

// ".name.sumi-XXXXXX" in target's directory, the name cut (never inside a
// UTF-8 character) where the whole would be longer than the file system
// allows.
char* temp_template(const char* target, size_t dir_len) {
  static const char SUFFIX[] = ".sumi-XXXXXX";
  const char* base = target + dir_len;
  size_t base_len = strlen(base);
  long name_max = -1;
  if (dir_len) {
    char* dir = strndup(target, dir_len);
    if (!dir) return nullptr;
    name_max = pathconf(dir, _PC_NAME_MAX);
    free(dir);
  } else {
    name_max = pathconf(".", _PC_NAME_MAX);
  }
  if (name_max < 0) name_max = NAME_MAX;
  size_t room = static_cast<size_t>(name_max) > sizeof SUFFIX
                    ? static_cast<size_t>(name_max) - sizeof SUFFIX
                    : 0;
  size_t keep = base_len < room ? base_len : room;
  while (keep > 0 && keep < base_len &&
         (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
    --keep;
  char* t = static_cast<char*>(malloc(dir_len + 1 + keep + sizeof SUFFIX));
  if (!t) return nullptr;
  memcpy(t, target, dir_len);
  t[dir_len] = '.';
  memcpy(t + dir_len + 1, base, keep);
  memcpy(t + dir_len + 1 + keep, SUFFIX, sizeof SUFFIX);
  return t;
}

// A buffer of malloc'd bytes that only grows.
struct bytes_buf {
  char* p = nullptr;
  size_t size = 0;
};

bool reserve(bytes_buf* b, size_t n) {
  if (n <= b->size) return true;
  char* q = static_cast<char*>(realloc(b->p, n));
  if (!q) return false;
  b->p = q;
  b->size = n;
  return true;
}

// The list of extended attribute names of fd into names; its length, or
// -1.  A file system without them has none.
ssize_t xattr_names(int fd, bytes_buf* names) {
  for (;;) {
    ssize_t n = flistxattr(fd, nullptr, 0);
    if (n < 0) return errno == ENOTSUP ? 0 : -1;
    if (n == 0) return 0;
    if (!reserve(names, static_cast<size_t>(n))) return -1;
    n = flistxattr(fd, names->p, names->size);
    if (n >= 0) return n;
    if (errno != ERANGE) return -1;  // ERANGE: the list grew meanwhile
  }
}

bool listed(const bytes_buf& names, ssize_t n, const char* name) {
  for (const char* p = names.p; p < names.p + n; p += strlen(p) + 1)
    if (strcmp(p, name) == 0) return true;
  return false;
}

// The value of one attribute into value; its length, or -1.
ssize_t xattr_value(int fd, const char* name, bytes_buf* value) {
  for (;;) {
    ssize_t v = fgetxattr(fd, name, nullptr, 0);
    if (v < 0) return -1;
    if (!reserve(value, v ? static_cast<size_t>(v) : 1)) return -1;
    v = fgetxattr(fd, name, value->p, value->size);
    if (v >= 0 || errno != ERANGE) return v;
  }
}

// Access control lists live among them, so a failure to copy one fails
// the replacement; only a file system that has none is let off.
int copy_xattrs(int from, int to) {
  bytes_buf names, value;
  int r = 0;
  ssize_t n = xattr_names(from, &names);
  if (n < 0) r = -1;
  for (const char* name = names.p; r == 0 && name < names.p + n;
       name += strlen(name) + 1) {
    ssize_t v = xattr_value(from, name, &value);
    if (v < 0) {
      if (errno != ENODATA) r = -1;  // ENODATA: removed since it was listed
    } else if (fsetxattr(to, name, value.p, static_cast<size_t>(v), 0) != 0 &&
               errno != ENOTSUP) {
      r = -1;
    }
  }
  // A default ACL of the directory gives the new file an access ACL the
  // old one did not have, and with it rights the old one gave nobody.
  static const char ACL[] = "system.posix_acl_access";
  if (r == 0 && !listed(names, n, ACL) && fremovexattr(to, ACL) != 0 &&
      errno != ENODATA && errno != ENOTSUP)
    r = -1;
  free(names.p);
  free(value.p);
  return r;
}

// The owner, then the group alone, may be refused to anyone but root;
// that fails nothing, but a set-ID bit is only kept with its owner or
// group, and a group that could not be kept gets no more than everyone
// else.  What the new file got is asked, not assumed: a directory's
// set-group-ID bit may have given it the right group anyway.
int copy_permissions(int from, int to) {
  struct stat st, now;
  if (fstat(from, &st) != 0) return -1;
  if (fchown(to, st.st_uid, st.st_gid) != 0)
    fchown(to, static_cast<uid_t>(-1), st.st_gid);
  if (fstat(to, &now) != 0) return -1;
  mode_t mode = st.st_mode & 07777;
  if (now.st_uid != st.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
  if (now.st_gid != st.st_gid)
    mode &= ~(S_ISGID | (S_IRWXG & ~((mode & S_IRWXO) << 3)));
  return fchmod(to, mode);
}

bool sync_directory(const char* target, size_t dir_len) {
  char* dir = dir_len ? strndup(target, dir_len) : strdup(".");
  int fd = dir ? open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  // Some file systems cannot sync a directory, and say so with EINVAL.
  bool ok = fd >= 0 && (fsync(fd) == 0 || errno == EINVAL);
  if (fd >= 0) close(fd);
  free(dir);
  return ok;
}

// Writing into the page cache costs about as much as the conversion
// itself, so the large pieces of a new file are written by a thread of its
// own while the caller converts the next.  One piece at a time: each call
// first waits for the write before it, so that the writes reach the file
// in order and the caller knows which of its buffers is free again.  A
// failed write is kept and reported to the caller at its next call, and
// no new file is cut, synced, renamed or removed while a write of it is in
// flight.  The writer runs with the caught signals blocked: only the main
// thread takes them, where their removal of the new files is held off
// while the list of those changes.  Small pieces, and with them every
// small file, are written by the caller: a thread's round trip would cost
// more than it saves.
const size_t HANDED_MIN = 64 * 1024;

// The disk starts on each few megabytes while the next are written, so
// that the flush before the rename has little left to wait for.
const off_t STEP = 8 << 20;

// Shared with the writer, under writer_lock.
pthread_mutex_t writer_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t writer_wake = PTHREAD_COND_INITIALIZER;
pthread_cond_t writer_done = PTHREAD_COND_INITIALIZER;
bool piece_due = false;     // a piece waits for the writer or is being written
bool piece_failed = false;  // a write failed since the caller last asked
int piece_fd = -1;
const void* piece_buf = nullptr;
size_t piece_len = 0;
off_t piece_at = 0;

int writer_state = 0;  // the caller's: 0 not started, 1 running, -1 none

// Writes len bytes that begin at offset at of the new file fd; 0, or -1.
int write_piece(int fd, const void* buf, size_t len, off_t at) {
  if (platform_write(fd, buf, len) != 0) return -1;
  off_t end = at + static_cast<off_t>(len);
  if (end / STEP != at / STEP) {
    off_t from = at / STEP * STEP;
    sync_file_range(fd, from, end / STEP * STEP - from, SYNC_FILE_RANGE_WRITE);
  }
  return 0;
}

void* writer_main(void*) {
  pthread_mutex_lock(&writer_lock);
  for (;;) {
    while (!piece_due) pthread_cond_wait(&writer_wake, &writer_lock);
    int fd = piece_fd;
    const void* buf = piece_buf;
    size_t len = piece_len;
    off_t at = piece_at;
    pthread_mutex_unlock(&writer_lock);
    int r = write_piece(fd, buf, len, at);
    pthread_mutex_lock(&writer_lock);
    if (r != 0) piece_failed = true;
    piece_due = false;
    pthread_cond_signal(&writer_done);
  }
  return nullptr;
}

// Waits until no piece is in flight; false if a write failed since the
// last call.
bool writer_idle() {
  if (writer_state != 1) return true;
  pthread_mutex_lock(&writer_lock);
  while (piece_due) pthread_cond_wait(&writer_done, &writer_lock);
  bool ok = !piece_failed;
  piece_failed = false;
  pthread_mutex_unlock(&writer_lock);
  return ok;
}

// Started at the first large piece.  Where no thread can be had, the
// caller writes every piece itself.
bool writer_running() {
  if (writer_state == 0) {
    sigset_t old;
    hold_signals(&old);  // the new thread's mask from the start
    pthread_t t;
    writer_state = pthread_create(&t, nullptr, writer_main, nullptr) == 0 ? 1 : -1;
    if (writer_state == 1) pthread_detach(t);
    release_signals(&old);
  }
  return writer_state == 1;
}

// The next n bytes of the new file, written here, or by the writer when
// handed; 0, or -1 if they or the bytes before them could not be written.
int replace_write(const void* buf, size_t n, bool handed) {
  if (!writing || !writer_idle()) return -1;
  off_t at = current.written;
  current.written += static_cast<off_t>(n);
  if (!handed || n < HANDED_MIN || !writer_running())
    return write_piece(current.fd, buf, n, at);
  pthread_mutex_lock(&writer_lock);
  piece_fd = current.fd;
  piece_buf = buf;
  piece_len = n;
  piece_at = at;
  piece_due = true;
  pthread_cond_signal(&writer_wake);
  pthread_mutex_unlock(&writer_lock);
  return 0;
}

}  // namespace

int platform_replace_begin(const char* path, int old_fd) {
  catch_signals();
  if (writing || queued >= queue_size) return -1;
  replacement r = {};
  r.name = path;
  r.target = replaced_path(path, old_fd);
  if (!r.target) return -1;
  const char* slash = strrchr(r.target, '/');
  r.dir_len = slash ? static_cast<size_t>(slash - r.target) + 1 : 0;
  r.temp = temp_template(r.target, r.dir_len);
  if (!r.temp) {
    free_replacement(&r);
    return -1;
  }
  // Held, so that no signal can come between the file's making and its
  // entry among the files to remove.
  sigset_t old;
  hold_signals(&old);
  r.fd = mkostemp(r.temp, O_CLOEXEC);
  if (r.fd >= 0) {
    current = r;
    writing = true;
    doomed[queued] = current.temp;
    doomed_count = queued + 1;
  }
  release_signals(&old);
  if (r.fd < 0) {
    free_replacement(&r);
    return -1;
  }
  // The file system finds room for the whole new file at once rather than
  // a page at a time as it is written.  Room beyond its end leaves the
  // size as written, and it is cut to that at the end; where no room can
  // be reserved (a full disk, a file system without it), the writes will
  // tell whether there is enough.
  struct stat st;
  if (fstat(old_fd, &st) == 0 && st.st_size > static_cast<off_t>(HANDED_MIN))
    current.reserved =
        fallocate(current.fd, FALLOC_FL_KEEP_SIZE, 0, st.st_size) == 0;
  return 0;
}

int platform_replace_write(const void* buf, size_t n) {
  return replace_write(buf, n, false);
}

int platform_replace_hand(const void* buf, size_t n) {
  return replace_write(buf, n, true);
}

int platform_replace_end(int old_fd) {
  if (!writing) return -1;
  if (!writer_idle() ||
      (current.reserved && ftruncate(current.fd, current.written) != 0) ||
      copy_permissions(old_fd, current.fd) != 0 ||
      copy_xattrs(old_fd, current.fd) != 0) {
    platform_replace_abandon();
    return -1;
  }
  off_t from = (current.written / STEP) * STEP;
  sync_file_range(current.fd, from, 0, SYNC_FILE_RANGE_WRITE);
  sigset_t old;
  hold_signals(&old);
  queue[queued++] = current;
  current = replacement{};
  writing = false;
  doomed_count = queued;
  release_signals(&old);
  return 0;
}

void platform_replace_abandon() {
  if (!writing) return;
  writer_idle();  // not removed while the writer may still write to it
  sigset_t old;
  hold_signals(&old);
  close(current.fd);
  unlink(current.temp);
  doomed_count = queued;
  writing = false;
  release_signals(&old);
  free_replacement(&current);
}

int platform_replace_room() {
  catch_signals();
  return queue_size - queued;
}

const char* platform_replace_commit() {
  const char* failed = nullptr;
  int renamed = 0;  // the first ones of the queue
  for (int i = 0; i < queued; ++i) {
    replacement* r = &queue[i];
    // After a failure the rest of the queue is left out as a whole.
    bool ok = !failed && fsync(r->fd) == 0;
    // Some file systems report a failed write only when it is closed.
    if (close(r->fd) != 0) ok = false;
    sigset_t old;
    hold_signals(&old);
    if (ok && rename(r->temp, r->target) == 0) {
      ++renamed;
    } else {
      if (!failed) failed = r->name;
      unlink(r->temp);
    }
    doomed[i] = nullptr;
    release_signals(&old);
  }
  // Each directory once: a batch mostly lies in one.
  const replacement* synced = nullptr;
  for (int i = 0; i < renamed; ++i) {
    const replacement* r = &queue[i];
    if (synced && synced->dir_len == r->dir_len &&
        memcmp(synced->target, r->target, r->dir_len) == 0)
      continue;
    if (!sync_directory(r->target, r->dir_len) && !failed) failed = r->name;
    synced = r;
  }
  sigset_t old;
  hold_signals(&old);
  doomed_count = 0;
  for (int i = 0; i < queued; ++i) free_replacement(&queue[i]);
  queued = 0;
  release_signals(&old);
  return failed;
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
