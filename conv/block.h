// The block converter: the same results as normalise_line followed by
// write_line, line after line, computed a 64-byte block at a time with the
// widest vector instructions the processor has.
#ifndef SUMI_CONV_BLOCK_H
#define SUMI_CONV_BLOCK_H

#include <cstddef>

#include "conv/kanji.h"

namespace sumi {

// Instruction sets: plain C++, x86-64's from the narrowest to the widest
// (VBMI2 adds permutes and compression of bytes to AVX-512 BW, and the
// bit shuffle of BITALG, which every processor with VBMI2 has), then
// ARM64's.
// Each level's code is compiled separately, and the last one the processor
// supports is chosen at run time.
enum {
  SIMD_SCALAR,
  SIMD_SSE2,
  SIMD_AVX2,
  SIMD_AVX512,
  SIMD_VBMI2,
  SIMD_NEON,
  SIMD_LEVELS
};

// The level's name, as tests and benchmarks print it: "scalar", "sse2",
// "avx2", "avx512", "neon"; "unknown" for a number that is no level.
const char* simd_level_name(int level);

// Bytes that must be readable before and after any text handed to
// convert_text: the passes load whole blocks and a neighbour byte on
// either side, and mask off what lies outside the text.
const size_t TEXT_PAD = 128;

// Room convert_text needs in out's buffer before a flush: out->cap must be
// at least this.
const size_t OUT_ROOM = 512;

// Whether the processor (and this build) can run level.
bool simd_supported(int level);

// The level in use: the best supported one, unless set_simd_level chose
// another.  Returns false, changing nothing, for an unsupported level.
int simd_level();
bool set_simd_level(int level);

// Converts p[0..n) to out in out_code, as normalise_line and write_line
// would line by line.  The text is whole lines: it ends with a newline or
// at the end of the input.  -1 if a write failed.
int convert_text(const unsigned char* p, size_t n, out_stream* out,
                 int force_sjis);

// How a line too long to hold whole was judged.
enum line_code { LINE_SJIS, LINE_EUC, LINE_UTF8 };

// Converts p[0..n), a stretch of such a line, as the plain converter
// would from a state with nothing carried over, and as code, not judged
// again: the stretch holds no ESC (nor, in EUC, a single shift), and ends
// at the line's end or after a byte below 0x40, which no pair, sequence or
// character takes in any code.  -1 if a write failed.
int convert_judged(const unsigned char* p, size_t n, out_stream* out,
                   line_code code);

// What judging such a line finds in a stretch of it: the pairs that count
// for either code, and whether it holds a byte outside ASCII, and one that
// is not well-formed UTF-8 (sought only where UTF-8 is read).
struct stretch_counts {
  size_t sjis, euc;
  bool wide, bad;
};

// Adds to *c what p[0..n) holds, as count_codes and the UTF-8 check count
// it: a stretch that begins where pairs and sequences begin afresh (where
// the line begins, or another stretch or those checks ended) and ends
// after a byte below 0x40; the three bytes before it must be readable.
void count_judged(const unsigned char* p, size_t n, stretch_counts* c);

}  // namespace sumi

#endif
