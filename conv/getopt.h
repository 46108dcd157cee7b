// A scanner of single-letter options.  Scanning stops at the first operand;
// operands are never reordered.
#ifndef SUMI_CONV_GETOPT_H
#define SUMI_CONV_GETOPT_H

namespace sumi {

extern int optind;    // the word being scanned; then the first operand
extern int optpos;    // the next letter inside argv[optind]
extern char* optarg;  // the argument of the option just returned
extern int opterr;    // report bad options on standard error

// Returns the next option letter, '?' for an unknown letter or a missing
// argument (reported on descriptor 2), or -1 when the options are over.
// A letter followed by ':' in optstring takes an argument, attached or in
// the next word; one followed by "::" takes an optional, attached one.
int getopt(int argc, char* const argv[], const char* optstring);

}  // namespace sumi

#endif
