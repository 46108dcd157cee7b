// Choosing the block converter's level, and what every level shares: the
// scratch buffer and the exact converter for lines that hold an ESC.
#include "conv/block.h"

#include <cstdlib>
#include <cstring>

#include "conv/fatal.h"
#include "conv/block_pass.h"

namespace sumi {

namespace {

// Indexed by level, as the enumeration in conv/block.h counts them.
const char* const level_names[] = {"scalar", "sse2", "avx2", "avx512",
                                   "vbmi2", "neon"};
static_assert(sizeof level_names / sizeof *level_names == SIMD_LEVELS,
              "every level has a name");

int level_in_use = -1;
const level_fns* level = nullptr;

// Grows with the longest run of lines that needs a second buffer; zeroed
// when it is made, so that the passes never read bytes nobody wrote.
unsigned char* scratch = nullptr;
size_t scratch_size = 0;

}  // namespace

const char* simd_level_name(int level) {
  return level >= 0 && level < SIMD_LEVELS ? level_names[level] : "unknown";
}

bool simd_supported(int level) {
  return level >= 0 && level < SIMD_LEVELS && cpu_has_level(level);
}

int simd_level() {
  if (level_in_use < 0) {
    int best = SIMD_LEVELS - 1;
    while (!simd_supported(best)) --best;
    set_simd_level(best);
  }
  return level_in_use;
}

bool set_simd_level(int level) {
  if (!simd_supported(level)) return false;
  level_in_use = level;
  sumi::level = level_converter(level);
  return true;
}

int convert_text(const unsigned char* p, size_t n, out_stream* out,
                 int force_sjis) {
  if (!level) simd_level();
  return level->convert(p, n, out, force_sjis);
}

int convert_judged(const unsigned char* p, size_t n, out_stream* out,
                   line_code code) {
  if (!level) simd_level();
  return level->convert_judged(p, n, out, code);
}

void count_judged(const unsigned char* p, size_t n, stretch_counts* c) {
  if (!level) simd_level();
  level->count_judged(p, n, c);
}

unsigned char* block_scratch(size_t n) {
  size_t need = n + OUT_ROOM + 2 * TEXT_PAD;
  if (need > scratch_size) {
    free(scratch);
    scratch = static_cast<unsigned char*>(xmalloc(need));
    memset(scratch, 0, need);
    scratch_size = need;
  }
  return scratch + TEXT_PAD;
}

// The lines of p[0..n) one by one through the plain converter, which
// follows the shift sequences.
int convert_exact(const unsigned char* p, size_t n, out_stream* out,
                  int force_sjis) {
  const unsigned char* end = p + n;
  while (p < end) {
    const unsigned char* nl =
        static_cast<const unsigned char*>(memchr(p, '\n', end - p));
    size_t len = nl ? static_cast<size_t>(nl - p) + 1 : end - p;
    if (convert_line(p, len, block_scratch(len), out, force_sjis) < 0)
      return -1;
    p += len;
  }
  return 0;
}

}  // namespace sumi
