// The Windows console: the command line is one string that the program
// splits itself, the directory search is FindFirstFileA/FindNextFileA, and
// every stream is read and written in the text mode of MS-DOS.
#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// The C runtime's start-up would otherwise expand wildcards in argv on its
// own, by its own rules; only sumi expands, from the raw command line.
extern "C" {
int _dowildcard = 0;
}

namespace sumi {

namespace {

const unsigned char CTRL_Z = 0x1A;

// A descriptor's handle, or null when it has none (a standard stream the
// process was started without counts as closed).
HANDLE handle_of(int fd) {
  intptr_t h = _get_osfhandle(fd);
  if (h == -1 || h == -2 || h == 0) return nullptr;
  return reinterpret_cast<HANDLE>(h);
}

// Text-mode input of one descriptor: the raw bytes read ahead, since a CR
// at the end of one read can only be judged by the first byte of the next.
struct text_input {
  unsigned char* raw;
  size_t pos, end;
  bool at_end;  // end of file or Ctrl-Z: nothing more is read
};

const size_t RAW_SIZE = 64 * 1024;
std::vector<text_input> inputs;  // by descriptor

text_input* input_of(int fd) {
  if (fd < 0) return nullptr;
  if (static_cast<size_t>(fd) >= inputs.size())
    inputs.resize(static_cast<size_t>(fd) + 1, text_input{});
  text_input* in = &inputs[static_cast<size_t>(fd)];
  if (!in->raw) {
    in->raw = static_cast<unsigned char*>(malloc(RAW_SIZE));
    if (!in->raw) return nullptr;
  }
  return in;
}

void forget_input(int fd) {
  if (fd < 0 || static_cast<size_t>(fd) >= inputs.size()) return;
  free(inputs[static_cast<size_t>(fd)].raw);
  inputs[static_cast<size_t>(fd)] = text_input{};
}

// Reads more raw bytes after the first keep bytes of the buffer.  A pipe
// whose writer has gone is at its end, not in error; a Ctrl-Z ends the
// input where it stands.
int fill(text_input* in, HANDLE h, size_t keep) {
  DWORD got = 0;
  if (!ReadFile(h, in->raw + keep, static_cast<DWORD>(RAW_SIZE - keep), &got,
                nullptr)) {
    DWORD e = GetLastError();
    if (e != ERROR_BROKEN_PIPE && e != ERROR_HANDLE_EOF) return -1;
    got = 0;
  }
  in->pos = 0;
  in->end = keep + got;
  if (got == 0) in->at_end = true;
  if (void* z = memchr(in->raw + keep, CTRL_Z, got)) {
    in->end = static_cast<size_t>(static_cast<unsigned char*>(z) - in->raw);
    in->at_end = true;
  }
  return 0;
}

// Text-mode output: a newline goes out as CR LF.  The expansion module's
// messages already end in CR LF; on the message stream a newline right
// after a CR is not given a second one.
unsigned char last_message_byte;

int write_all(HANDLE h, const unsigned char* p, size_t n) {
  while (n > 0) {
    DWORD done = 0;
    if (!WriteFile(h, p, static_cast<DWORD>(n), &done, nullptr) || done == 0)
      return -1;
    p += done;
    n -= done;
  }
  return 0;
}

// Translated output gathers here and goes out in small pieces: a console
// takes no more than some tens of KiB at once.
struct text_output {
  HANDLE handle;
  unsigned char buf[16 * 1024];
  size_t used;
};

int put(text_output* out, const unsigned char* p, size_t n) {
  while (n > 0) {
    if (out->used == sizeof out->buf) {
      if (write_all(out->handle, out->buf, out->used) < 0) return -1;
      out->used = 0;
    }
    size_t room = sizeof out->buf - out->used;
    size_t k = n < room ? n : room;
    memcpy(out->buf + out->used, p, k);
    out->used += k;
    p += k;
    n -= k;
  }
  return 0;
}

// The scratch file, read and written as it lies on disk: it holds bytes
// the program has already read through text mode.
int scratch_fd = -1;

}  // namespace

void platform_init_stdio() {
  // The C runtime keeps descriptors 0, 1 and 2 for the standard streams
  // whether or not the process has them, so no file can take their place;
  // a missing one has no handle, and writing to it fails.  Text mode is
  // done here, not by the runtime, so the runtime's own mode is left as it
  // is (its text mode serves the messages written through stderr).
  for (int fd = 0; fd <= 2; ++fd) forget_input(fd);
}

int platform_open_read(const char* path) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h;
  // A named pipe whose every instance is taken makes the reader wait for
  // one, as a POSIX reader waits for a FIFO's writer.
  while ((h = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) ==
             INVALID_HANDLE_VALUE &&
         GetLastError() == ERROR_PIPE_BUSY)
    if (!WaitNamedPipeA(path, NMPWAIT_WAIT_FOREVER)) return -1;
  if (h == INVALID_HANDLE_VALUE) return -1;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return -1;
  }
  forget_input(fd);
  return fd;
}

// A named pipe is opened through its own name space here, which no
// operand reaches by chance: the waiting open serves.
int platform_open_read_now(const char* path) { return platform_open_read(path); }

bool platform_is_regular_file(int fd) {
  HANDLE h = handle_of(fd);
  return h && GetFileType(h) == FILE_TYPE_DISK;
}

bool platform_reads_own_output(int in_fd, int out_fd) {
  HANDLE in = handle_of(in_fd), out = handle_of(out_fd);
  if (!in || !out || GetFileType(in) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION a, b;
  if (!GetFileInformationByHandle(in, &a) ||
      !GetFileInformationByHandle(out, &b))
    return false;
  if ((a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      a.dwVolumeSerialNumber != b.dwVolumeSerialNumber ||
      a.nFileIndexHigh != b.nFileIndexHigh || a.nFileIndexLow != b.nFileIndexLow)
    return false;
  // Bytes read ahead but not yet handed out count as unread; after a
  // Ctrl-Z or the end nothing more is read from the file.
  size_t ahead = 0;
  if (static_cast<size_t>(in_fd) < inputs.size()) {
    const text_input& t = inputs[static_cast<size_t>(in_fd)];
    if (t.at_end) return false;
    ahead = t.end - t.pos;
  }
  LARGE_INTEGER zero = {}, at;
  if (!SetFilePointerEx(in, zero, &at, FILE_CURRENT)) return false;
  ULONGLONG size = (static_cast<ULONGLONG>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
  return ahead > 0 || static_cast<ULONGLONG>(at.QuadPart) < size;
}

long platform_read(int fd, void* buf, size_t n) {
  HANDLE h = handle_of(fd);
  if (h && fd == scratch_fd) {
    DWORD got = 0;
    if (!ReadFile(h, buf, static_cast<DWORD>(n), &got, nullptr)) return -1;
    return static_cast<long>(got);
  }
  text_input* in = input_of(fd);
  if (!h || !in) return -1;
  unsigned char* out = static_cast<unsigned char*>(buf);
  size_t made = 0;
  while (made < n) {
    if (in->pos == in->end) {
      // Wait for more only while nothing can be handed back yet.
      if (made > 0 || in->at_end) break;
      if (fill(in, h, 0) < 0) return -1;
      continue;
    }
    const unsigned char* p = in->raw + in->pos;
    size_t avail = in->end - in->pos;
    if (avail > n - made) avail = n - made;
    const void* cr = memchr(p, '\r', avail);
    size_t run = cr ? static_cast<size_t>(static_cast<const unsigned char*>(cr) - p)
                    : avail;
    memcpy(out + made, p, run);
    made += run;
    in->pos += run;
    if (!cr) continue;
    if (in->pos + 1 == in->end && !in->at_end) {
      // Whether this CR ends a line depends on the byte after it.
      if (made > 0) break;
      in->raw[0] = '\r';
      if (fill(in, h, 1) < 0) return -1;
    } else if (in->pos + 1 < in->end && in->raw[in->pos + 1] == '\n') {
      ++in->pos;  // the LF goes out with the next run
    } else {
      out[made++] = '\r';
      ++in->pos;
    }
  }
  return static_cast<long>(made);
}

int platform_write(int fd, const void* buf, size_t n) {
  HANDLE h = handle_of(fd);
  if (!h) return -1;
  const unsigned char* p = static_cast<const unsigned char*>(buf);
  if (fd == scratch_fd) return write_all(h, p, n);
  const unsigned char* end = p + n;
  text_output out;  // the buffer is left unset: only used bytes are read
  out.handle = h;
  out.used = 0;
  unsigned char last = fd == 2 ? last_message_byte : 0;
  while (p < end) {
    const unsigned char* nl =
        static_cast<const unsigned char*>(memchr(p, '\n', end - p));
    const unsigned char* stop = nl ? nl : end;
    if (stop > p) {
      if (put(&out, p, static_cast<size_t>(stop - p)) < 0) return -1;
      last = stop[-1];
    }
    if (!nl) break;
    bool has_cr = fd == 2 && last == '\r';
    if (put(&out, reinterpret_cast<const unsigned char*>("\r\n") + has_cr,
            has_cr ? 1 : 2) < 0)
      return -1;
    last = '\n';
    p = nl + 1;
  }
  if (fd == 2) last_message_byte = last;
  return write_all(h, out.buf, out.used);
}

// A Windows pipe's buffer is fixed when the pipe is made.
void platform_widen_pipe(int, size_t) {}

// Consoles and pipes are read through the text-mode buffer, which cannot
// be asked without reading; the caller then takes the careful way.
bool platform_input_ready(int) { return false; }

void platform_close(int fd) {
  if (fd == scratch_fd) scratch_fd = -1;
  forget_input(fd);
  _close(fd);
}

// Text mode drops the CR of every CR LF on the way in, so an offset
// counted in the bytes the program saw does not lead back into the file;
// only the scratch file, which is not read that way, has offsets.
long long platform_tell(int fd) {
  HANDLE h = handle_of(fd);
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  if (!h || fd != scratch_fd || !SetFilePointerEx(h, zero, &at, FILE_CURRENT))
    return -1;
  return at.QuadPart;
}

bool platform_seek(int fd, long long offset) {
  HANDLE h = handle_of(fd);
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return h && fd == scratch_fd && SetFilePointerEx(h, to, nullptr, FILE_BEGIN);
}

int platform_scratch_open() {
  char dir[MAX_PATH + 1], path[MAX_PATH + 1];
  DWORD len = GetTempPathA(sizeof dir, dir);
  if (len == 0 || len > MAX_PATH || !GetTempFileNameA(dir, "smi", 0, path))
    return -1;
  // The name was made as an empty file; it goes with the handle's close,
  // which the system does for a program that ends in any way.
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileA(path);
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return -1;
  }
  forget_input(fd);
  scratch_fd = fd;
  return fd;
}

// --- Replacing files --------------------------------------------------

int platform_file_facts(int fd, file_facts* facts) {
  HANDLE h = handle_of(fd);
  BY_HANDLE_FILE_INFORMATION info;
  if (!h || !GetFileInformationByHandle(h, &info)) return -1;
  facts->regular = GetFileType(h) == FILE_TYPE_DISK &&
                   !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  facts->many_names = info.nNumberOfLinks > 1;
  facts->id[0] = info.dwVolumeSerialNumber;
  facts->id[1] = static_cast<unsigned long long>(info.nFileIndexHigh) << 32 |
                 info.nFileIndexLow;
  return 0;
}

namespace {

const int QUEUE_MAX = 32;

struct replacement {
  const char* name;  // as the caller gave it
  char* temp;        // the new file
  char* target;      // the file it replaces, links resolved
  DWORD attributes;  // the old file's, for a move that does not keep them
  int fd;            // the new file while it is written
};

replacement current;
bool writing = false;
replacement queue[QUEUE_MAX];
int queued = 0;

// Console control events (Ctrl-C, Ctrl-Break, closing the window) arrive
// on a thread of their own; the lock keeps the list of new files whole
// while either side works on it.
CRITICAL_SECTION doomed_lock;

BOOL WINAPI remove_unfinished(DWORD) {
  EnterCriticalSection(&doomed_lock);
  // A file still open is removed once the program has ended, which the
  // default handler, called next, sees to; the lock is never left, so no
  // new file can be begun meanwhile.
  for (int i = 0; i < queued; ++i)
    if (queue[i].temp) DeleteFileA(queue[i].temp);
  if (writing) DeleteFileA(current.temp);
  return FALSE;
}

void catch_signals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  InitializeCriticalSection(&doomed_lock);
  SetConsoleCtrlHandler(remove_unfinished, TRUE);
}

void free_replacement(replacement* r) {
  free(r->temp);
  free(r->target);
  *r = replacement{};
}

// Where the directory part of path ends: after its last separator or its
// drive prefix.  A trail byte of a Shift-JIS character may be a "\".
size_t directory_length(const char* path) {
  size_t end = 0;
  for (size_t i = 0; path[i];) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (is_sjis_lead(c) && path[i + 1]) {
      i += 2;
      continue;
    }
    ++i;
    if (c == '\\' || c == '/' || (c == ':' && i == 2)) end = i;
  }
  return end;
}

// The file to replace, as a full path (ReplaceFileA is not sure to find
// the directory of a bare name): path itself, or, where path is a
// symbolic link, the file it leads to.
char* replaced_path(const char* path, HANDLE old) {
  DWORD a = GetFileAttributesA(path);
  if (a == INVALID_FILE_ATTRIBUTES) return nullptr;
  char buf[MAX_PATH * 4];
  DWORD n = a & FILE_ATTRIBUTE_REPARSE_POINT
                ? GetFinalPathNameByHandleA(old, buf, sizeof buf,
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)
                : GetFullPathNameA(path, sizeof buf, buf, nullptr);
  if (n == 0 || n >= sizeof buf) return nullptr;
  return _strdup(buf);
}

// ".name.sumi-XXXXXX" beside target, the name cut (never inside a
// double-byte character) where it would pass the 255 bytes a name may have.
char* temp_name(const char* target, size_t dir_len, unsigned serial) {
  static const char SUFFIX[] = ".sumi-";
  const size_t NAME_MAX_BYTES = 255, TAIL = sizeof SUFFIX - 1 + 6;
  const char* base = target + dir_len;
  size_t keep = 0;
  for (size_t i = 0; base[i];) {
    size_t step = is_sjis_lead(static_cast<unsigned char>(base[i])) && base[i + 1] ? 2 : 1;
    if (1 + i + step + TAIL > NAME_MAX_BYTES) break;
    i += step;
    keep = i;
  }
  char* t = static_cast<char*>(malloc(dir_len + 1 + keep + TAIL + 1));
  if (!t) return nullptr;
  memcpy(t, target, dir_len);
  t[dir_len] = '.';
  memcpy(t + dir_len + 1, base, keep);
  char* p = t + dir_len + 1 + keep;
  memcpy(p, SUFFIX, sizeof SUFFIX - 1);
  p += sizeof SUFFIX - 1;
  static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int i = 0; i < 6; ++i, serial /= 36) *p++ = DIGITS[serial % 36];
  *p = 0;
  return t;
}

// ReplaceFileA keeps the old file's security and streams, and on Windows
// its attributes; where it cannot be used, a plain move takes its place.
// The attributes are set again either way, since not every implementation
// of ReplaceFileA keeps them.
bool put_in_place(const replacement* r) {
  if (!ReplaceFileA(r->target, r->temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                    nullptr, nullptr) &&
      !MoveFileExA(r->temp, r->target,
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return false;
  if (r->attributes) SetFileAttributesA(r->target, r->attributes);
  return true;
}

}  // namespace

int platform_replace_begin(const char* path, int old_fd) {
  catch_signals();
  HANDLE old = handle_of(old_fd);
  BY_HANDLE_FILE_INFORMATION info;
  if (writing || queued >= QUEUE_MAX || !old ||
      !GetFileInformationByHandle(old, &info))
    return -1;
  // Windows lets no read-only file be replaced; checked here as well, so
  // that nothing is written for one where the file system would allow it.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return -1;
  replacement r = {};
  r.name = path;
  r.target = replaced_path(path, old);
  if (!r.target) return -1;
  size_t dir_len = directory_length(r.target);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  unsigned serial = static_cast<unsigned>(now.QuadPart) ^
                    (GetCurrentProcessId() << 16);
  HANDLE h = INVALID_HANDLE_VALUE;
  EnterCriticalSection(&doomed_lock);
  for (int tries = 0; tries < 100 && h == INVALID_HANDLE_VALUE; ++tries) {
    free(r.temp);
    r.temp = temp_name(r.target, dir_len, serial + tries * 7919u);
    if (!r.temp) break;
    // Shared for deleting, so that the control handler can remove it
    // while it is still being written.
    h = CreateFileA(r.temp, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h != INVALID_HANDLE_VALUE) {
    r.fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (r.fd < 0) {
      CloseHandle(h);
      DeleteFileA(r.temp);
    } else {
      current = r;
      writing = true;
    }
  }
  LeaveCriticalSection(&doomed_lock);
  if (!writing) {
    free_replacement(&r);
    return -1;
  }
  return 0;
}

int platform_replace_write(const void* buf, size_t n) {
  return writing ? platform_write(current.fd, buf, n) : -1;
}

// Written at once: buf is free again as soon as this returns.
int platform_replace_hand(const void* buf, size_t n) {
  return platform_replace_write(buf, n);
}

int platform_replace_end(int old_fd) {
  if (!writing) return -1;
  HANDLE old = handle_of(old_fd), h = handle_of(current.fd);
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = old && h && GetFileInformationByHandle(old, &info) &&
            FlushFileBuffers(h);
  EnterCriticalSection(&doomed_lock);
  if (_close(current.fd) != 0) ok = false;
  current.fd = -1;
  if (ok) {
    current.attributes = info.dwFileAttributes &
                         (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                          FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    queue[queued++] = current;
  } else {
    DeleteFileA(current.temp);
    free_replacement(&current);
  }
  current = replacement{};
  writing = false;
  LeaveCriticalSection(&doomed_lock);
  return ok ? 0 : -1;
}

void platform_replace_abandon() {
  if (!writing) return;
  EnterCriticalSection(&doomed_lock);
  if (current.fd >= 0) _close(current.fd);
  DeleteFileA(current.temp);
  writing = false;
  free_replacement(&current);
  LeaveCriticalSection(&doomed_lock);
}

int platform_replace_room() { return QUEUE_MAX - queued; }

const char* platform_replace_commit() {
  if (queued == 0) return nullptr;  // and the lock may not exist yet
  const char* failed = nullptr;
  EnterCriticalSection(&doomed_lock);
  for (int i = 0; i < queued; ++i) {
    replacement* r = &queue[i];
    if (failed || !put_in_place(r)) {
      if (!failed) failed = r->name;
      DeleteFileA(r->temp);
    }
    free_replacement(r);
  }
  queued = 0;
  LeaveCriticalSection(&doomed_lock);
  return failed;
}

// --- The command line -------------------------------------------------

const char* platform_command_tail() {
  // The tail starts after the program's name, which may be quoted and hold
  // spaces inside the quotes ("C:\Program Files\sumi.exe").
  const char* p = GetCommandLineA();
  bool quoted = false;
  for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p)
    if (*p == '"') quoted = !quoted;
  return p;
}

// --- File names -------------------------------------------------------

// Code page 932 names, "\" and "/" between components and a drive prefix
// before them, and no case: expanded names are spelled in lower case.
file_name_rules file_names = WINDOWS_NAMES;

// --- Directory search -------------------------------------------------

namespace {

bool path_exists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

struct listing {
  HANDLE handle;
  WIN32_FIND_DATAA data;  // the current entry; its name is handed out
  bool pending;           // data holds an entry not yet handed out
};

void* open_listing(const char* spec) {
  // Like opendir, a search that cannot get its memory finds nothing.
  listing* l = static_cast<listing*>(malloc(sizeof(listing)));
  if (!l) return nullptr;
  l->handle = FindFirstFileA(spec, &l->data);
  if (l->handle == INVALID_HANDLE_VALUE) {
    free(l);
    return nullptr;
  }
  l->pending = true;
  return l;
}

bool next_entry(void* opened, dir_entry* entry) {
  listing* l = static_cast<listing*>(opened);
  if (!l->pending && !FindNextFileA(l->handle, &l->data)) return false;
  l->pending = false;
  DWORD a = l->data.dwFileAttributes;
  entry->name = l->data.cFileName;
  entry->kind = a & FILE_ATTRIBUTE_DIRECTORY ? ENTRY_DIR : ENTRY_FILE;
  entry->hidden = (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
  return true;
}

void close_listing(void* opened) {
  listing* l = static_cast<listing*>(opened);
  FindClose(l->handle);
  free(l);
}

}  // namespace

directory_calls directory = {open_listing, next_entry, close_listing,
                             path_exists};

}  // namespace sumi
