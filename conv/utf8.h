// UTF-8 beside the Shift-JIS form of every line: one table for both
// directions (code page 932's, which also accepts the variants that Unix
// tables give a few characters), the check that decides whether a line is
// UTF-8, and the plain converters each way.
#ifndef SUMI_CONV_UTF8_H
#define SUMI_CONV_UTF8_H

#include <cstddef>

#include "conv/output.h"

namespace sumi {

// What a character with no form in the output code becomes: U+FFFD on the
// way to UTF-8, the GETA MARK (JIS 0x222E) on the way to Shift-JIS.
const unsigned REPLACEMENT_CHARACTER = 0xFFFD;
const unsigned GETA_MARK = 0x81AC;

// The table, generated into conv/cp932_table.cpp by conv/cp932_table.py.
// Decoding: a lead byte's entry in sjis_lead_rows is its row of
// sjis_unicode, whose columns are the trail bytes 0x40-0xFF; any other
// byte has row 0, which is all zero, so one lookup needs no test of the
// lead.  Encoding: the BMP in pages of 256 code points, each page's row of
// unicode_sjis in unicode_pages; row 0 is all zero.
const unsigned SJIS_TRAIL_BASE = 0x40;
const unsigned SJIS_TRAIL_COLUMNS = 0xC0;
extern const unsigned char sjis_lead_rows[256];
extern const unsigned short sjis_unicode[61][SJIS_TRAIL_COLUMNS];
extern const unsigned char unicode_pages[256];
extern const unsigned short unicode_sjis[][256];

// The readers and writers below are of internal linkage, because the
// vector levels of the block converter call them too: an inline function
// with external linkage would leave one copy per level's instructions,
// and the linker would keep any of them.
namespace {

// The code point of the Shift-JIS pair (lead, trail), or 0 when the pair
// has none: lead is no lead byte, or the table holds no such trail.
inline unsigned sjis_to_unicode(unsigned char lead, unsigned char trail) {
  unsigned column = trail - SJIS_TRAIL_BASE;
  return column < SJIS_TRAIL_COLUMNS ? sjis_unicode[sjis_lead_rows[lead]][column]
                                     : 0;
}

// The Shift-JIS code of code point cp: a single byte below 0x100, otherwise
// lead * 256 + trail; 0 when cp has none.  U+0000 gives 0 too, which is
// its byte: callers copy ASCII before they look anything up.
inline unsigned unicode_to_sjis(unsigned cp) {
  return cp < 0x10000 ? unicode_sjis[unicode_pages[cp >> 8]][cp & 0xFF] : 0;
}

// Writes cp (at most U+FFFF: every character the table decodes to is in
// the BMP) as UTF-8 at o and returns the end: one to three bytes.
inline unsigned char* put_utf8(unsigned cp, unsigned char* o) {
  if (cp < 0x80) {
    *o = static_cast<unsigned char>(cp);
    return o + 1;
  }
  if (cp < 0x800) {
    o[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
    o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return o + 2;
  }
  o[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
  o[1] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
  o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  return o + 3;
}

// The length of the well-formed UTF-8 sequence of a character outside ASCII
// at p, reading no further than avail bytes, with its code point in *cp;
// 0 if none starts there (an ASCII byte, a stray continuation byte, an
// overlong form, a surrogate, a value past U+10FFFF, or a sequence cut
// short).  By RFC 3629 the lead byte fixes the length, and the range of the
// second byte excludes what is no character: after 0xE0 and 0xF0 the low
// values would be overlong, after 0xED the high ones surrogates, after 0xF4
// past U+10FFFF.  0xC0, 0xC1 and 0xF5-0xFF start nothing.
inline size_t utf8_sequence(const unsigned char* p, size_t avail,
                            unsigned* cp) {
  unsigned char b = p[0];
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (avail < n || p[1] < lo || p[1] > hi) return 0;
  unsigned v = b & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    v = v << 6 | (p[i] & 0x3F);
  }
  *cp = v;
  return n;
}

}  // namespace

// Whole characters for the block converter's writers, built from the table
// on first use, so that a character is one lookup and one store.  The
// length has FORM_LOST added where the form is a replacement (U+FFFD, the
// GETA MARK) that counts in lost_chars, and in sjis_utf8_forms FORM_PAIR
// where the character is a pair, and in its EUC rows FORM_SHORT where the
// form is two bytes, which a pair's second byte then adds nothing to.
const unsigned char FORM_LOST = 0x80, FORM_SHORT = 0x40, FORM_PAIR = 0x04;
struct utf8_form {
  unsigned char bytes[3];
  unsigned char len;
};
struct legacy_form {
  unsigned char bytes[2];
  unsigned char len;
  unsigned char unused;
};

// The UTF-8 of Shift-JIS: row sjis_lead_rows[lead] has the pair of lead
// and each second byte (from 0x40 on; the rest are never asked for), and
// row SINGLE_BYTES_ROW each byte on its own.  The length less one is in
// the low two bits: the code by which the writer picks its shuffle.
// From row EUC_ROWS_FROM on, the same forms by EUC, for the writer that
// reads EUC pairs as they stand: row EUC_ROWS_FROM + (first - 0xA1) has
// the pair of first and each second byte from 0xA1 to 0xFE, the form of
// its Shift-JIS.
const unsigned SINGLE_BYTES_ROW = 61;
const unsigned EUC_ROWS_FROM = SINGLE_BYTES_ROW + 1;
const unsigned EUC_ROWS = 94;
const utf8_form* sjis_utf8_forms();

// The Shift-JIS and the EUC of each code point of the BMP outside ASCII.
const legacy_form* unicode_sjis_forms();
const legacy_form* unicode_euc_forms();

// The same forms (one of those two tables) in two bytes each, first byte
// lowest: the second 0 for a form of one byte, and both 0 for a
// replacement, whose bytes are those of forms[0xFFFF].  Half the size, for
// the writers that look up a character at a time.
const unsigned short* legacy_form_bytes(const legacy_form* forms);

// Whether the n bytes at p are entirely well-formed UTF-8 and hold at least
// one character outside ASCII: a line that is read as UTF-8.  NUL and the
// newline are ASCII like any other byte below 0x80.
bool utf8_line_valid(const unsigned char* p, size_t n);

// Writes the Shift-JIS line buf as UTF-8 to out, flushing it when full
// (out->cap must be at least 3).  A byte or pair with no Unicode form
// becomes one U+FFFD, counted in lost_chars; when the second byte of such
// a pair is ASCII, it is not taken into the pair but read again on its own.
// -1 if a write failed.
int write_utf8_line(const unsigned char* buf, size_t len, out_stream* out);

// Writes the Shift-JIS form of the UTF-8 line of len bytes into out and
// returns its length, which is never more than len.  A character with no
// Shift-JIS form becomes the GETA MARK, counted in lost_chars.  The line is
// one that utf8_line_valid accepted; a byte that is not part of a
// well-formed sequence is copied as it stands.
size_t normalise_utf8_line(const unsigned char* line, size_t len,
                           unsigned char* out);

}  // namespace sumi

#endif
