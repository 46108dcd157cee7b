#include "conv/inplace.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "conv/block.h"
#include "conv/driver.h"
#include "platform/platform.h"

namespace sumi {

int in_place = 0;

namespace {

const size_t OUT_BUF_SIZE = 2048 * 1024;
const size_t COPY_BUF_SIZE = 64 * 1024;

// The file being converted, and how far its conversion has gone.
const char* name_now = nullptr;
int input_fd = -1;
file_facts facts;
bool writing = false;  // its new file, begun at the first byte that differs
// Until then, the output so far equals the file's first same_upto bytes.
uint64_t same_upto = 0;
// The lines being converted now, and where in the file they start.
const unsigned char* window = nullptr;
size_t window_len = 0;
uint64_t window_at = 0;
unsigned char* copy_buf = nullptr;  // for the bytes read again
// The output buffer that replace_out does not hold: the one handed to the
// new file last, which may still be being written.
unsigned char* handed_buf = nullptr;

void commit_queue() {
  if (const char* failed = platform_replace_commit()) die("write", failed, 1);
}

// An exit on the way (memory exhausted) keeps what was finished.
void leave_in_place() {
  platform_replace_abandon();
  platform_replace_commit();
}

// The file's first n bytes into the new file, read again through a
// descriptor of its own, which must reach the same file.
int copy_from_start(uint64_t n) {
  int fd = platform_open_read(name_now);
  file_facts again;
  int r = fd >= 0 && platform_file_facts(fd, &again) == 0 &&
                  again.id[0] == facts.id[0] && again.id[1] == facts.id[1]
              ? 0
              : -1;
  while (r == 0 && n > 0) {
    long got = platform_read(fd, copy_buf, n < COPY_BUF_SIZE ? n : COPY_BUF_SIZE);
    if (got <= 0) {
      r = -1;
    } else {
      r = platform_replace_write(copy_buf, static_cast<size_t>(got));
      n -= static_cast<uint64_t>(got);
    }
  }
  if (fd >= 0) platform_close(fd);
  return r;
}

// The conversion differs from the file from byte same_upto on: the new
// file begins with the bytes before it.  Only here is a file refused, so
// that one the conversion leaves alone never is.
int begin_new_file() {
  // Replacing a file with other names would split it from them.
  if (facts.many_names) return -1;
  if (platform_replace_begin(name_now, input_fd) < 0) return -1;
  writing = true;
  uint64_t before = same_upto < window_at ? same_upto : window_at;
  if (before && copy_from_start(before) < 0) return -1;
  if (same_upto > window_at &&
      platform_replace_write(window, static_cast<size_t>(same_upto - window_at)) < 0)
    return -1;
  return 0;
}

}  // namespace

// The buffer is made when the first file is converted in place.
out_stream replace_out = {-1, nullptr, 0, 0};

int replace_flush(out_stream* out) {
  size_t len = out->len;
  out->len = 0;
  if (!writing) {
    if (same_upto >= window_at && same_upto - window_at <= window_len &&
        len <= window_len - (same_upto - window_at) &&
        memcmp(out->buf, window + (same_upto - window_at), len) == 0) {
      same_upto += len;
      return 0;
    }
    if (begin_new_file() < 0) return -1;
  }
  // Converted into the other buffer while this one is written.
  int r = platform_replace_hand(out->buf, len);
  unsigned char* next = handed_buf;
  handed_buf = out->buf;
  out->buf = next;
  return r;
}

void replace_window(const unsigned char* p, size_t n) {
  window = p;
  window_len = n;
}

int replace_taken(size_t n) {
  // Flushed after every batch of bytes, so that the output compared is
  // always that of bytes still at hand; once the file is being written, in
  // full buffers only.
  int r = writing ? 0 : out_flush(&replace_out);
  window_at += n;
  // Bytes whose conversion is longer or shorter than they are change the
  // file (or, by a freak, only seem to, and are written all the same); so
  // does output that waits for bytes still to come.
  if (r == 0 && !writing && same_upto != window_at) r = begin_new_file();
  return r;
}

int replace_lines(const unsigned char* p, size_t n, bool as_is) {
  replace_window(p, n);
  int r = as_is ? copy_out(p, n, &replace_out)
                : convert_text(p, n, &replace_out, force_sjis);
  return r < 0 ? r : replace_taken(n);
}

void replace_skipped(size_t n) { window_at += n; }

void replace_failed() {
  const char* name = name_now;
  platform_replace_abandon();
  writing = false;
  commit_queue();  // an earlier file's failure is the first to tell
  die("write", name, 1);
}

void convert_in_place(const char* name) {
  static bool registered = false;
  if (!registered) {
    atexit(leave_in_place);
    registered = true;
    replace_out.buf = static_cast<unsigned char*>(xmalloc(OUT_BUF_SIZE));
    replace_out.cap = OUT_BUF_SIZE;
    handed_buf = static_cast<unsigned char*>(xmalloc(OUT_BUF_SIZE));
    copy_buf = static_cast<unsigned char*>(xmalloc(COPY_BUF_SIZE));
  }
  // A named pipe is refused below; it must not hold the run up first.
  int fd = platform_open_read_now(name);
  if (fd < 0) {
    commit_queue();
    die("open", name, 1);
  }
  name_now = name;
  input_fd = fd;
  writing = false;
  same_upto = window_at = 0;
  // Reading a pipe or a device would use up what it gives, which could
  // then not be put back: nothing but a regular file is read at all.
  if (platform_file_facts(fd, &facts) != 0 || !facts.regular) replace_failed();
  convert_stream(fd, name);
  if (writing && out_flush(&replace_out) != 0) replace_failed();
  bool replaced = writing;
  if (replaced && platform_replace_end(fd) != 0) replace_failed();
  writing = false;
  // Closed before it is replaced: Windows moves no file that is open.
  platform_close(fd);
  name_now = nullptr;
  input_fd = -1;
  if (replaced && platform_replace_room() == 0) commit_queue();
}

void finish_in_place() { commit_queue(); }

}  // namespace sumi
