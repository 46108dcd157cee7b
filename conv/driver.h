// The conversion program's entry: options, the per-file and per-line loop,
// and every fatal message of the converter.
#ifndef SUMI_CONV_DRIVER_H
#define SUMI_CONV_DRIVER_H

#include <cstddef>

#include "conv/fatal.h"
#include "conv/output.h"

namespace sumi {

extern int force_sjis;  // -e: every line is taken as Shift-JIS

// Bytes asked of each read of an input.  Only the observable output is
// fixed, so tests vary this to show that chunking changes nothing.
extern size_t read_size;

// The longest line held whole.  A longer one is converted piece by piece:
// with -e at once; otherwise it is judged on a first reading and converted
// on a second, from the input where it can be read twice, and elsewhere
// from a scratch file it goes into as it comes.
extern size_t long_line;

// Scans the options and converts the operands (or standard input); returns
// the exit status.  Fatal conditions exit at once.
int driver_main(int argc, char** argv);

// Converts everything readable from fd to standard output and flushes it.
// name is what a read error reports, and a refusal to read standard
// output's own file.
void convert_stream(int fd, const char* name);

}  // namespace sumi

#endif
