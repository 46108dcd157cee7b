#include "conv/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conv/block.h"
#include "conv/fatal.h"
#include "conv/getopt.h"
#include "conv/inplace.h"
#include "platform/platform.h"

namespace sumi {

int force_sjis = 0;
int out_code = OUT_SJIS;
size_t read_size = 256 * 1024;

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
// end of the input.
void convert_lines(const unsigned char* p, size_t n) {
  if (in_place) {
    if (replace_lines(p, n) < 0) replace_failed();
  } else if (convert_text(p, n, &std_out, force_sjis) < 0) {
    die("write", "<stdout>", 1);
  }
}

// Last newline in p[0..n), or null.
const unsigned char* last_newline(const unsigned char* p, size_t n) {
  while (n > 0)
    if (p[--n] == '\n') return p + n;
  return nullptr;
}

}  // namespace

void convert_stream(int fd, const char* name) {
  size_t have = 0;  // bytes of an unfinished line at the start of in_buf
  for (;;) {
    if (in_buf_size < have + read_size) grow_input(have, have + read_size);
    long got = platform_read(fd, in_buf + have, read_size);
    if (got <= 0) {
      // The last line may lack its newline; a read error keeps what came
      // before it, too.
      if (have) convert_lines(in_buf, have);
      if (got < 0) {
        if (in_place) replace_failed();
        die("read", name, 1);
      }
      break;
    }
    const unsigned char* nl =
        last_newline(in_buf + have, static_cast<size_t>(got));
    have += static_cast<size_t>(got);
    if (!nl) continue;
    size_t whole = static_cast<size_t>(nl - in_buf) + 1;
    convert_lines(in_buf, whole);
    have -= whole;
    memmove(in_buf, in_buf + whole, have);
  }
  if (out_flush(&std_out) < 0) die("write", "<stdout>", 1);
}

int driver_main(int argc, char** argv) {
  if (argc > 0 && argv[0] && argv[0][0]) progname = argv[0];
  int c;
  while ((c = getopt(argc, argv, "eo:Vhi")) != -1) {
    switch (c) {
      case 'o':
        if (strcmp(optarg, "euc") == 0) out_code = OUT_EUC;
        else if (strcmp(optarg, "jis83") == 0) out_code = OUT_JIS83;
        else if (strcmp(optarg, "jis78") == 0) out_code = OUT_JIS78;
        else if (strcmp(optarg, "pc") == 0) out_code = OUT_NEC;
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
    return 0;
  }
  if (optind >= argc) {
    convert_stream(0, "<stdin>");
    return 0;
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
  return 0;
}

}  // namespace sumi
