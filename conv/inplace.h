// Converting files in place (-i): each operand's conversion is written to
// a new file that then takes the operand's place, and a file its
// conversion would leave as it is stays untouched.
#ifndef SUMI_CONV_INPLACE_H
#define SUMI_CONV_INPLACE_H

#include <cstddef>

#include "conv/output.h"

namespace sumi {

extern int in_place;  // -i

// Converts the file name in place.  A failure stops the program with
// "can't write `name'.", the file as it was; the files converted before
// it keep their conversion.
void convert_in_place(const char* name);

// Puts the last converted files in their places; after the last operand.
void finish_in_place();

// The driver's part while a file is converted in place: the lines
// p[0..n), the next ones of the file, are converted to replace_out (or,
// as_is, copied there as they stand); -1 if the new file could not be
// written.
int replace_lines(const unsigned char* p, size_t n, bool as_is);

// The same for the pieces of a line too long to hold: the bytes at hand
// are p[0..n), of which the conversion to replace_out then takes the first
// n given to replace_taken; -1 if the new file could not be written.
void replace_window(const unsigned char* p, size_t n);
int replace_taken(size_t n);

// The next n bytes of the file have no conversion (a byte-order mark that
// is dropped): the file changes.
void replace_skipped(size_t n);

// A read or write of the file being converted failed: its new file is
// removed and the program stops.
[[noreturn]] void replace_failed();

// The output of the file being converted.  out_flush hands it to
// replace_flush, which writes nothing as long as it repeats the file's own
// bytes, and begins the new file at the first byte that differs.
extern out_stream replace_out;
int replace_flush(out_stream* out);

}  // namespace sumi

#endif
