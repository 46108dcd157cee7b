// Byte classes of Shift-JIS and the character readers shared by the
// converter and the command-line expansion.
#ifndef SUMI_COMMON_BYTES_H
#define SUMI_COMMON_BYTES_H

#include <cstddef>

#include "common/byte_ranges.h"

namespace sumi {

enum {
  BYTE_SJIS_LEAD = 1,   // SJIS_LEAD_1, SJIS_LEAD_2
  BYTE_SJIS_TRAIL = 2,  // SJIS_TRAIL_1, SJIS_TRAIL_2
};

extern const unsigned char byte_class[256];

// Of internal linkage, because the vector levels of the block converter
// call them too: an inline function with external linkage would leave one
// copy per level's instructions, and the linker would keep any of them.
namespace {
inline bool is_sjis_lead(unsigned char b) {
  return byte_class[b] & BYTE_SJIS_LEAD;
}
inline bool is_sjis_trail(unsigned char b) {
  return byte_class[b] & BYTE_SJIS_TRAIL;
}
}  // namespace

// How multi-byte characters are spelled in file names, patterns and words:
// Shift-JIS where names are in code page 932, UTF-8 where the file system
// holds UTF-8.  Which one applies is a rule of the platform's file names.
enum char_mode { CHARS_SJIS, CHARS_UTF8 };

// One character of a NUL-terminated string, as the wildcard matcher sees it:
// a Shift-JIS lead byte with a valid trail byte, or a valid UTF-8 sequence,
// is one character whose value is lead * 256 + trail or the code point; any
// other byte is a character of its own value.  Returns the length in bytes
// (0 at the NUL).
size_t read_char(const unsigned char* s, char_mode mode, unsigned* value);

// The byte count to step over at s without looking inside a multi-byte
// character: in Shift-JIS a lead byte followed by any non-NUL byte is two
// bytes; in UTF-8 a valid sequence is taken whole.  1 otherwise, 0 at NUL.
size_t char_step(const unsigned char* s, char_mode mode);

// Lower-cases the ASCII letters of s in place, stepping over multi-byte
// characters with char_step so that their bytes are never changed.
char* lower_ascii(char* s, char_mode mode);

}  // namespace sumi

#endif
