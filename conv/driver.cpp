#include "conv/driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conv/block.h"
#include "conv/fatal.h"
#include "conv/getopt.h"
#include "conv/inplace.h"
#include "conv/utf8.h"
#include "platform/platform.h"

namespace sumi {

int force_sjis = 0;
int out_code = OUT_SJIS;
size_t read_size = 256 * 1024;
size_t long_line = 1024 * 1024;

namespace {

// The input buffer holds the unfinished line of the last read and room for
// the next read, with TEXT_PAD bytes on either side for the converter's
// block loads; it grows only when a line is longer than what it holds.
// Zeroed when it is made, so that no pass ever reads a byte nobody wrote.
unsigned char* in_buf = nullptr;
size_t in_buf_size = 0;

void grow_input(size_t have, size_t want) {
  size_t size = in_buf_size * 2 > want ? in_buf_size * 2 : want;
  unsigned char* grown =
      static_cast<unsigned char*>(xmalloc(size + 2 * TEXT_PAD));
  memset(grown, 0, size + 2 * TEXT_PAD);
  if (have) memcpy(grown + TEXT_PAD, in_buf, have);
  if (in_buf) free(in_buf - TEXT_PAD);
  in_buf = grown + TEXT_PAD;
  in_buf_size = size;
}

void usage() {
  fprintf(stderr, "usage: %s [-Veh] [-o{euc|jis83|jis78}] file...\n", "sumi");
}

// Converts p[0..n): whole lines, the last ending with a newline or at the
// end of the input; as_is copies them as they stand.
void convert_lines(const unsigned char* p, size_t n, bool as_is = false) {
  if (in_place) {
    if (replace_lines(p, n, as_is) < 0) replace_failed();
  } else if ((as_is ? copy_out(p, n, &std_out)
                    : convert_text(p, n, &std_out, force_sjis)) < 0) {
    die("write", "<stdout>", 1);
  }
}

// Converts p[0..n), whole lines, the first of which has lost its
// byte-order mark.  The mark made that line UTF-8, and the rest of it
// stays UTF-8 even where it is ASCII alone, which on its own would be read
// the legacy way, its ESC bytes as shift sequences.  UTF-8 in ASCII is
// written as it stands in every code.
void convert_after_bom(const unsigned char* p, size_t n) {
  const unsigned char* nl =
      static_cast<const unsigned char*>(memchr(p, '\n', n));
  size_t first = nl ? static_cast<size_t>(nl - p) + 1 : n;
  size_t ascii = 0;
  while (ascii < first && p[ascii] < 0x80) ++ascii;
  if (ascii == first) {
    convert_lines(p, first, true);
    p += first;
    n -= first;
  }
  if (n) convert_lines(p, n);
}

// Passes over the first n bytes of an input, which have no conversion.
void skip_input(size_t n) {
  if (n && in_place) replace_skipped(n);
}

// Bytes to pass over at the start of an input whose whole lines p[0..n)
// begin it: a byte-order mark, where the first line is read as UTF-8 and
// written in another code.
size_t bom_length(const unsigned char* p, size_t n) {
  if (out_code == OUT_UTF8 || n < 3 || p[0] != 0xEF || p[1] != 0xBB ||
      p[2] != 0xBF)
    return 0;
  const void* nl = memchr(p, '\n', n);
  size_t len = nl ? static_cast<size_t>(static_cast<const unsigned char*>(nl) - p) + 1 : n;
  return read_as_utf8(p, len, force_sjis) ? 3 : 0;
}

// The Shift-JIS form of the pieces of a long line; the writer may leave
// a lead byte in front, waiting for its trail in the next piece.
unsigned char* piece_buf = nullptr;
size_t piece_buf_size = 0;
size_t piece_waiting = 0;

// The whole sequences at the front of p[0..n), a piece of a UTF-8 line:
// all of it but a sequence cut short at the end.
size_t utf8_piece_end(const unsigned char* p, size_t n) {
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    unsigned char b = p[n - back];
    if (b < 0x80) break;
    if (b >= 0xC0) {
      size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      return len > back ? n - back : n;
    }
  }
  return n;
}

// Where the pieces of a long line go: standard output, or in place the
// file's new output, which is compared with the file's own bytes.
out_stream* piece_out() { return in_place ? &replace_out : &std_out; }

[[noreturn]] void piece_not_written() {
  if (in_place) replace_failed();
  die("write", "<stdout>", 1);
}

// In place, an input that fails to read is a file that cannot be
// converted, whether the line was held whole or not: it stays as it was.
[[noreturn]] void input_not_read(const char* name) {
  if (in_place) replace_failed();
  die("read", name, 1);
}

// The plain converter on the front of p[0..n), a piece of a line judged
// already; returns the bytes taken, all of them when last.
size_t plain_piece(const unsigned char* p, size_t n, bool last,
                   line_code code, line_state* st) {
  // Made at the first piece, even one that brings nothing (the last piece
  // may, and is still written), so that there is always a buffer.
  if (!piece_buf || piece_buf_size < n + piece_waiting) {
    size_t size = n + piece_waiting ? n + piece_waiting : 1;
    unsigned char* grown = static_cast<unsigned char*>(xmalloc(size));
    if (piece_waiting) memcpy(grown, piece_buf, piece_waiting);
    free(piece_buf);
    piece_buf = grown;
    piece_buf_size = size;
  }
  size_t made, used;
  if (code == LINE_UTF8) {
    used = last ? n : utf8_piece_end(p, n);
    made = normalise_utf8_line(p, used, piece_buf + piece_waiting);
  } else {
    used = normalise_piece(p, n, last, code == LINE_SJIS, st,
                           piece_buf + piece_waiting, &made);
  }
  made += piece_waiting;
  long wrote = write_piece(piece_buf, made, last, st, piece_out());
  if (wrote < 0) piece_not_written();
  piece_waiting = made - static_cast<size_t>(wrote);
  // Before the first piece with bytes there is no buffer, and the string
  // functions are never handed a null pointer, not even for no bytes.
  if (piece_waiting) memmove(piece_buf, piece_buf + wrote, piece_waiting);
  return used;
}

// The most of a piece handed to the block converter at once, so that its
// second buffer (for EUC into other codes, and UTF-8 into JIS) stays small.
const size_t STRETCH_MAX = 64 * 1024;

// Where a stretch of p[0..n) may end for the block converter: after its
// last byte below 0x40; 0 if it has none.  32 bytes at a time, since a
// line of kanji alone may have none for as long as it goes on.
size_t stretch_end(const unsigned char* p, size_t n) {
  const uint64_t ones = 0x0101010101010101ULL;
  while (n >= 32) {
    uint64_t w[4], zero = 0;
    memcpy(w, p + n - 32, 32);
    // A byte below 0x40 has both high bits clear: a zero byte of high,
    // which sets its top bit here.
    for (uint64_t v : w) {
      uint64_t high = v & 0xC0 * ones;
      zero |= (high - ones) & ~high;
    }
    if (zero & 0x80 * ones) break;
    n -= 32;
  }
  while (n > 0 && p[n - 1] >= 0x40) --n;
  return n;
}

// Where the plain converter may end a stretch as if the line ended there:
// after its last byte below 0x21 but ESC, which no rule takes with the
// bytes after it, not even within kanji shifted in (whose bytes are
// 0x21-0x7E); 0 if it has none.  It then leaves no kanji run open and no
// lead byte waiting, so that the block converter can go on from there
// unless a shift is still in force.
size_t plain_end(const unsigned char* p, size_t n) {
  while (n > 0 && (p[n - 1] >= 0x21 || p[n - 1] == 0x1B)) --n;
  return n;
}

// Whether the block converter may take a stretch of a line of code: the
// plain converter carries nothing over (no shift, no kanji run out, no lead
// byte waiting) and would carry nothing over it, since it has no ESC, and
// in EUC no single shift, which the plain converter takes by the line.
bool takes_stretch(const unsigned char* p, size_t n, line_code code,
                   const line_state* st) {
  if (st->shift || st->kanji_out || piece_waiting || memchr(p, 0x1B, n))
    return false;
  return code != LINE_EUC || (!memchr(p, 0x8E, n) && !memchr(p, 0x8F, n));
}

// Converts the front of p[0..n), a piece of a line judged already, and
// returns the bytes taken; all of them when last.  Stretches of it go
// through the block converter, and the rest, as the line began or wherever
// a shift or a kanji run crosses from one stretch into the next, through
// the plain one.
size_t convert_piece(const unsigned char* p, size_t n, bool last,
                     line_code code, line_state* st) {
  if (code == LINE_UTF8 && out_code == OUT_UTF8) {
    if (copy_out(p, n, piece_out()) < 0) piece_not_written();
    return n;
  }
  // The line's last piece may bring nothing and still end a lead byte that
  // waits.
  if (n == 0) return last ? plain_piece(p, 0, true, code, st) : 0;
  size_t done = 0;
  while (done < n) {
    size_t k = n - done < STRETCH_MAX ? n - done : STRETCH_MAX;
    bool to_end = done + k == n;
    size_t cut = last && to_end ? k : stretch_end(p + done, k);
    bool block = cut && takes_stretch(p + done, cut, code, st);
    // Past the last byte below 0x40 there is none below 0x21 either.
    if (!block) cut = last && to_end ? k : plain_end(p + done, cut);
    if (cut) {
      if (!block) plain_piece(p + done, cut, true, code, st);
      else if (convert_judged(p + done, cut, piece_out(), code) < 0)
        piece_not_written();
      done += cut;
      // What follows the last cut waits for the next piece, which goes on
      // from it.
      if (to_end && !last) break;
      continue;
    }
    // At the end of the piece, what has no cut waits for more to come, up
    // to a stretch: the plain converter would hold back a byte of its
    // output, which could only be put out after the bytes it came from are
    // gone (in place, such output is no longer compared with them).
    if (to_end && (done > 0 || k < STRETCH_MAX)) break;
    done += plain_piece(p + done, k, false, code, st);
    if (to_end) break;
  }
  return done;
}

// convert_piece, and in place the piece's part of comparing the new output
// with the file: the bytes taken are those compared.
size_t take_piece(const unsigned char* p, size_t n, bool last, line_code code,
                  line_state* st) {
  if (!in_place) return convert_piece(p, n, last, code, st);
  replace_window(p, n);
  size_t used = convert_piece(p, n, last, code, st);
  if (replace_taken(used) < 0) replace_failed();
  return used;
}

// Whether a long line may still be UTF-8, checked piece by piece.
struct utf8_check {
  bool valid = true;
  bool wide = false;  // a character outside ASCII was seen
};

// Checks the whole sequences at the front of p[0..n) and returns the
// bytes taken; all of them when last.
size_t check_utf8_piece(const unsigned char* p, size_t n, bool last,
                        utf8_check* u) {
  size_t i = 0;
  while (i < n && u->valid) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    unsigned cp;
    size_t k = utf8_sequence(p + i, n - i, &cp);
    if (k == 0) {
      if (!last && n - i < 4) break;  // may be whole with the next piece
      u->valid = false;
      break;
    }
    u->wide = true;
    i += k;
  }
  return u->valid ? i : n;
}

// Reads more of fd after the have bytes of in_buf: the count, 0 at the
// end, -1 on an error.
long read_more(int fd, size_t have) {
  if (in_buf_size < have + read_size) grow_input(have, have + read_size);
  return platform_read(fd, in_buf + have, read_size);
}

// Drops the first used of the have bytes of in_buf; the rest remain.
size_t drop_front(size_t used, size_t have) {
  memmove(in_buf, in_buf + used, have - used);
  return have - used;
}

// Where the first line of an input is read as UTF-8 and written in another
// code, its byte-order mark is dropped.
bool drop_bom(const unsigned char* p, size_t n, line_code code) {
  return code == LINE_UTF8 && out_code != OUT_UTF8 && n >= 3 &&
         p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
}

// The line in in_buf[0..have) has grown past long_line without a newline.
// Unless -e decides its code, it is judged by reading it to its end once
// and then read again from its start, so that no line is ever held whole;
// either way it is converted piece by piece to its end.  Returns what of
// in_buf follows its newline; *at_end when the input ended first.  first
// says it is the input's first line.
size_t convert_long_line(int fd, const char* name, size_t have, bool first,
                         bool* at_end) {
  line_code code = LINE_SJIS;
  if (!force_sjis) {
    long long start = platform_tell(fd) - static_cast<long long>(have);
    line_state counts = {};
    utf8_check u;
    u.valid = read_utf8 != 0;
    // Each check leaves at the end what may go on in the next piece, and
    // each goes on from where it stopped: no byte is counted twice.
    size_t counted = 0, checked = 0;
    for (;;) {
      const unsigned char* nl =
          static_cast<const unsigned char*>(memchr(in_buf, '\n', have));
      size_t n = nl ? static_cast<size_t>(nl - in_buf) + 1 : have;
      bool end = nl != nullptr;
      // Up to the last byte below 0x40 (the newline, at the end) by the
      // block converter; one at a time only where no such byte comes.
      bool in_step = !u.valid || checked == counted;
      size_t from = in_step || counted > checked ? counted : checked;
      size_t cut = from + stretch_end(in_buf + from, n - from);
      if (cut > from && in_step) {
        stretch_counts c = {0, 0, false, false};
        count_judged(in_buf + counted, cut - counted, &c);
        counts.sjis += c.sjis;
        counts.euc += c.euc;
        u.wide = u.wide || c.wide;
        u.valid = u.valid && !c.bad;
        counted = checked = cut;
      } else if (cut > from) {
        // The two checks stopped apart, one at a time: they come back into
        // step at the cut, taken as the end, which nothing goes on past.
        count_codes(in_buf + counted, cut - counted, true, &counts);
        check_utf8_piece(in_buf + checked, cut - checked, true, &u);
        counted = checked = cut;
      } else {
        counted += count_codes(in_buf + counted, n - counted, end, &counts);
        if (u.valid)
          checked += check_utf8_piece(in_buf + checked, n - checked, end, &u);
      }
      if (end && counted == n && (!u.valid || checked == n)) break;
      size_t used = u.valid && checked < counted ? checked : counted;
      have = drop_front(used, have);
      counted -= used;
      checked = u.valid ? checked - used : 0;
      long got = read_more(fd, have);
      if (got <= 0) {
        // A read error shows again on the second reading, in its place.
        count_codes(in_buf + counted, have - counted, true, &counts);
        if (u.valid) check_utf8_piece(in_buf + checked, have - checked, true, &u);
        break;
      }
      have += static_cast<size_t>(got);
    }
    code = u.valid && u.wide ? LINE_UTF8
           : counts.sjis >= counts.euc ? LINE_SJIS : LINE_EUC;
    if (!platform_seek(fd, start)) input_not_read(name);
    have = 0;
  }
  line_state st = {};
  piece_waiting = 0;
  bool at_start = first;
  for (;;) {
    const unsigned char* nl =
        static_cast<const unsigned char*>(memchr(in_buf, '\n', have));
    size_t skip = 0;
    if (at_start && (nl || have >= 3)) {
      skip = drop_bom(in_buf, have, code) ? 3 : 0;
      skip_input(skip);
      at_start = false;
    }
    if (nl) {
      size_t n = static_cast<size_t>(nl - in_buf) + 1;
      take_piece(in_buf + skip, n - skip, true, code, &st);
      return drop_front(n, have);
    }
    have = drop_front(
        skip + take_piece(in_buf + skip, have - skip, false, code, &st),
        have);
    long got = read_more(fd, have);
    if (got <= 0) {
      take_piece(in_buf, have, true, code, &st);
      if (got < 0) input_not_read(name);
      *at_end = true;
      return 0;
    }
    have += static_cast<size_t>(got);
  }
}

// Reads exactly n bytes of fd into p; false if it cannot.
bool read_fully(int fd, unsigned char* p, size_t n) {
  while (n > 0) {
    long got = platform_read(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// The line in in_buf[0..*have) has grown past long_line without a newline,
// from an input that cannot be read twice, such as a pipe.  It goes on, as
// it arrives, into a scratch file, and is then converted from there as a
// long line of a file is, so that no line is ever held whole here either.
// Returns true with *have what of in_buf follows its newline, and *at_end
// when the input ended first.  Returns false with the line whole in
// in_buf[0..*have), as far as it has come, where no scratch file could be
// made or it could not take the line: that line is then held whole.
bool spill_long_line(int fd, const char* name, bool may_pause, size_t* have,
                     bool first, bool* at_end) {
  int scratch = platform_scratch_open();
  if (scratch < 0) return false;
  size_t n = *have, spilled = 0;
  const unsigned char* nl = nullptr;
  long got = 1;
  for (;;) {
    size_t part = nl ? static_cast<size_t>(nl - in_buf) + 1 : n;
    if (platform_write(scratch, in_buf, part) < 0) {
      // The disk is full, say: what went there comes back before the
      // bytes still here, and nothing is lost.
      if (in_buf_size < spilled + n + read_size)
        grow_input(n, spilled + n + read_size);
      memmove(in_buf + spilled, in_buf, n);
      if (!platform_seek(scratch, 0) || !read_fully(scratch, in_buf, spilled))
        input_not_read(name);
      platform_close(scratch);
      *have = spilled + n;
      return false;
    }
    spilled += part;
    if (nl || got <= 0) break;
    // What came before this line goes out before a read that would wait.
    if (may_pause && !platform_input_ready(fd) && out_flush(&std_out) < 0)
      die("write", "<stdout>", 1);
    got = read_more(fd, 0);
    n = got > 0 ? static_cast<size_t>(got) : 0;
    nl = static_cast<const unsigned char*>(memchr(in_buf, '\n', n));
  }
  // The bytes after the newline, at most one read, wait aside meanwhile.
  size_t after = nl ? n - (static_cast<size_t>(nl - in_buf) + 1) : 0;
  unsigned char* rest = static_cast<unsigned char*>(xmalloc(after));
  memcpy(rest, in_buf + (n - after), after);
  if (!platform_seek(scratch, 0)) input_not_read(name);
  bool scratch_ended = false;
  long start = read_more(scratch, 0);
  if (start <= 0) input_not_read(name);
  // The scratch file ends at the newline, or where the input ended: no
  // bytes of it are left over.
  convert_long_line(scratch, name, static_cast<size_t>(start), first,
                    &scratch_ended);
  platform_close(scratch);
  memcpy(in_buf, rest, after);
  free(rest);
  *have = after;
  if (got < 0) input_not_read(name);
  *at_end = got == 0;
  return true;
}

// Last newline in p[0..n), or null.
const unsigned char* last_newline(const unsigned char* p, size_t n) {
  while (n > 0)
    if (p[--n] == '\n') return p + n;
  return nullptr;
}

// Whether any input had characters the output code could not hold.
bool lost_any = false;

// One line for an input in which characters became replacements; the
// conversion goes on, and the exit status tells at the end.
void report_losses(const char* name) {
  if (!lost_chars) return;
  fprintf(stderr,
          "%s: %lu character%s of `%s' had no form in the output code.\n",
          progname, static_cast<unsigned long>(lost_chars),
          lost_chars == 1 ? "" : "s", name);
  lost_chars = 0;
  lost_any = true;
}

}  // namespace

void convert_stream(int fd, const char* name) {
  // The output itself, with bytes left to read, would be read back as it
  // is written and grow without end: nothing of it is converted.
  if (platform_reads_own_output(fd, std_out.fd)) die("read", name, 1);
  // A pipe or a terminal may pause for as long as its writer likes: what
  // came before a pause goes out before the next read waits, so that each
  // line shows as it arrives.  A file's short read is only its end.
  bool may_pause = !platform_is_regular_file(fd);
  // A writer into a pipe of the usual 64 KiB stops at every 64 KiB it
  // gets ahead, and each stop costs both sides a wait and a wake-up;
  // from a wider pipe, both take larger steps.
  platform_widen_pipe(fd, 1024 * 1024);
  bool drained = false;  // the last read took all there was for now
  size_t have = 0;  // bytes of an unfinished line at the start of in_buf
  const bool in_pieces = force_sjis || platform_tell(fd) >= 0;
  // Elsewhere, long lines go by way of a scratch file, unless one failed
  // for the line that is unfinished.
  bool held_whole = false;
  bool first = true;  // nothing of the input is converted yet
  for (;;) {
    // Only a read that would wait is a pause: input that is already there
    // is converted first, so that writes stay large.
    if (drained && !platform_input_ready(fd) && out_flush(&std_out) < 0)
      die("write", "<stdout>", 1);
    if (in_buf_size < have + read_size) grow_input(have, have + read_size);
    long got = platform_read(fd, in_buf + have, read_size);
    if (got <= 0) {
      // The last line may lack its newline; a read error keeps what came
      // before it, too.
      size_t skip = first ? bom_length(in_buf, have) : 0;
      skip_input(skip);
      if (skip) convert_after_bom(in_buf + skip, have - skip);
      else if (have) convert_lines(in_buf, have);
      if (got < 0) {
        if (in_place) replace_failed();
        die("read", name, 1);
      }
      break;
    }
    const unsigned char* nl =
        last_newline(in_buf + have, static_cast<size_t>(got));
    have += static_cast<size_t>(got);
    drained = may_pause && static_cast<size_t>(got) < read_size;
    if (!nl && in_pieces && have > long_line) {
      bool at_end = false;
      have = convert_long_line(fd, name, have, first, &at_end);
      first = false;
      if (at_end) break;
      nl = last_newline(in_buf, have);
    } else if (!nl && !held_whole && have > long_line) {
      bool at_end = false;
      if (spill_long_line(fd, name, may_pause, &have, first, &at_end)) {
        first = false;
        if (at_end) break;
      } else {
        held_whole = true;
      }
      nl = last_newline(in_buf, have);
    }
    if (!nl) continue;
    held_whole = false;
    size_t whole = static_cast<size_t>(nl - in_buf) + 1;
    size_t skip = first ? bom_length(in_buf, whole) : 0;
    skip_input(skip);
    first = false;
    if (skip) convert_after_bom(in_buf + skip, whole - skip);
    else convert_lines(in_buf, whole);
    have -= whole;
    memmove(in_buf, in_buf + whole, have);
  }
  if (out_flush(&std_out) < 0) die("write", "<stdout>", 1);
  report_losses(name);
}

int driver_main(int argc, char** argv) {
  if (argc > 0 && argv[0] && argv[0][0]) progname = argv[0];
  int c;
  bool utf8_option = false;
  while ((c = getopt(argc, argv, "eo:Vhiu")) != -1) {
    switch (c) {
      case 'o':
        if (strcmp(optarg, "euc") == 0) out_code = OUT_EUC;
        else if (strcmp(optarg, "jis83") == 0) out_code = OUT_JIS83;
        else if (strcmp(optarg, "jis78") == 0) out_code = OUT_JIS78;
        else if (strcmp(optarg, "pc") == 0) out_code = OUT_NEC;
        else if (strcmp(optarg, "utf8") == 0) out_code = OUT_UTF8;
        else {
          usage();
          exit(1);
        }
        break;
      case 'V':
        fprintf(stderr, "%s %s\n", "sumi", "ver. 0.4");
        break;
      case 'e':
        force_sjis = 1;
        break;
      case 'u':
        utf8_option = true;
        break;
      case 'h':
        usage();
        exit(0);
      case 'i':
        in_place = 1;
        break;
      default:
        usage();
        exit(1);
    }
  }
  // UTF-8 in is asked for with -u, and comes with UTF-8 out, so that text
  // already in UTF-8 passes unchanged.
  read_utf8 = utf8_option || out_code == OUT_UTF8;
  // A pipe of the system's usual 64 KiB would stop sumi four times in each
  // buffer it writes, waiting for the reader to take its part.
  platform_widen_pipe(std_out.fd, 1024 * 1024);
  if (in_place) {
    // Standard input has no file to put the conversion back into; this is
    // settled before any file is touched.
    bool usable = optind < argc;
    for (int i = optind; i < argc; ++i)
      if (strcmp(argv[i], "-") == 0) usable = false;
    if (!usable) {
      usage();
      exit(1);
    }
    for (int i = optind; i < argc; ++i) convert_in_place(argv[i]);
    finish_in_place();
    return lost_any ? 1 : 0;
  }
  if (optind >= argc) {
    convert_stream(0, "<stdin>");
    return lost_any ? 1 : 0;
  }
  for (int i = optind; i < argc; ++i) {
    const char* operand = argv[i];
    if (strcmp(operand, "-") == 0) {
      convert_stream(0, "<stdin>");
      continue;
    }
    int fd = platform_open_read(operand);
    if (fd < 0) die("open", operand, 1);
    convert_stream(fd, operand);
    platform_close(fd);
  }
  return lost_any ? 1 : 0;
}

}  // namespace sumi
