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

// Set by -u and by -o utf8: a line that is entirely well-formed UTF-8 and
// holds a character outside ASCII is read as UTF-8, unless force_sjis.
extern int read_utf8;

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

// Copies len bytes into out as they stand; -1 if a write failed.
int copy_out(const unsigned char* buf, size_t len, out_stream* out);

// The plain converter on one whole line, as the driver hands lines over:
// a UTF-8 line (where read_utf8 allows one) goes out unchanged in UTF-8
// and through its Shift-JIS form otherwise; any other line is judged,
// normalised and written.  scratch holds len bytes.  -1 if a write failed.
int convert_line(const unsigned char* line, size_t len, unsigned char* scratch,
                 out_stream* out, int force_sjis);

// Whether the line is read as UTF-8 under the settings.
bool read_as_utf8(const unsigned char* line, size_t len, int force_sjis);

// A line too long to hold whole goes through the same rules in pieces;
// this is what it carries from one piece to the next.  Zero it at the
// start of the line.
struct line_state {
  int shift;       // the input's shift state: ASCII, kanji or katakana
  bool kanji_out;  // the output is inside a kanji run
  size_t sjis;     // pairs counted for Shift-JIS so far
  size_t euc;      // and for EUC
  // The Shift-JIS form so far ends in a lead byte that the UTF-8 writer
  // takes as the start of a character.
  bool lead_open;
};

// The longest stretch any rule looks at: a piece that is not the line's
// last may leave up to this many bytes less one to go with the next.
const size_t PIECE_LOOKAHEAD = 3;

// Counts the pairs of p[0..n) for detection; judged_sjis counts a whole
// line (or its last piece) and gives the judgement.  Both return the
// bytes taken; count_codes leaves the bytes that a rule might join to the
// next piece unless last.
size_t count_codes(const unsigned char* p, size_t n, bool last,
                   line_state* st);
bool judged_sjis(const unsigned char* line, size_t len, line_state* st);

// normalise_line on a piece of a line judged already: the Shift-JIS form
// goes to out (its length in *out_len); returns the bytes taken, as
// count_codes does.
size_t normalise_piece(const unsigned char* line, size_t len, bool last,
                       bool sjis, line_state* st, unsigned char* out,
                       size_t* out_len);

// write_line on a piece of a Shift-JIS line: returns the bytes taken (a
// lead byte at the end waits for the next piece unless last), or -1 if a
// write failed.
long write_piece(const unsigned char* buf, size_t len, bool last,
                 line_state* st, out_stream* out);

}  // namespace sumi

#endif
