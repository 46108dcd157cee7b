// The kanji code converter: every line is brought into Shift-JIS
// (normalise_line), then written in the chosen output code (write_line).
#ifndef SUMI_CONV_KANJI_H
#define SUMI_CONV_KANJI_H

#include <cstddef>

#include "conv/output.h"

namespace sumi {

enum { OUT_SJIS, OUT_EUC, OUT_JIS83, OUT_JIS78, OUT_NEC, OUT_UTF8 };

// The output code, chosen by the driver from -o.
extern int out_code;

// Characters that had no form in the output code and were written as a
// replacement (the GETA MARK, or U+FFFD in UTF-8), counted by every
// converter; the driver reports and resets the count after each input.
extern size_t lost_chars;

const unsigned char ESC = 0x1B;

struct byte_pair {
  unsigned char first, second;
};

// The GETA MARK, written for a character the output code cannot hold.
const byte_pair GETA_JIS = {0x22, 0x2E};
const byte_pair GETA_SJIS = {0x81, 0xAC};

// EUC's single shifts: half-width katakana, and JIS X 0212.
const unsigned char EUC_SS2 = 0x8E, EUC_SS3 = 0x8F;

// Shift-JIS leads from here on (the user-defined area and the IBM
// extension kanji) have no row in JIS X 0208.
const unsigned char SJIS_NO_JIS = 0xF0;

// JIS X 0208 row/cell bytes (or EUC bytes: the high bit is ignored) to the
// Shift-JIS pair, and back.  No range check: any pair is converted.
byte_pair jis_to_sjis(unsigned c1, unsigned c2);
byte_pair sjis_to_jis(unsigned s1, unsigned s2);

// Writes the Shift-JIS form of the len bytes of line into out and returns
// its length, which is never more than len.  A line is judged Shift-JIS or
// EUC as a whole unless force_sjis is set; JIS shift sequences are honoured
// either way.  NUL is an ordinary byte.
size_t normalise_line(const unsigned char* line, size_t len,
                      unsigned char* out, int force_sjis);

// Writes the Shift-JIS line buf in out_code; -1 if a write failed.
int write_line(const unsigned char* buf, size_t len, out_stream* out);

}  // namespace sumi

#endif
