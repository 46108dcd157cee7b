// The command line made into the driver's argument vector: words split
// with quoting (where the platform hands over a raw command tail),
// wildcard words expanded into file names, sorted per word.  A name that
// expansion gives and that begins with "-" is handed on behind the
// current-directory prefix ("./-e"), so that the driver never takes it for
// an option or for standard input; the words the user typed stay as typed.
#ifndef SUMI_EXPAND_TOKENIZE_H
#define SUMI_EXPAND_TOKENIZE_H

namespace sumi {

// Replaces the caller's count and vector.  Entry 0 is the caller's entry 0
// in lower case.  With a raw command tail the tail is split by
// split_words; otherwise each of argv[1..] is one word, taken as the user
// typed it (the shell has removed the quoting already).
void expand_command_line(int* argc, char*** argv);

// Splits text (which it changes) into words, with single and double
// quotes and backslash escapes, expands wildcard words and leaves the new
// vector in *argc and *argv.  Entry 0 is the old *argv[0] in lower case.
void split_words(char* text, int* argc, char*** argv);

// Byte order as unsigned values; a prefix sorts first.
int compare_names(const char* a, const char* b);

}  // namespace sumi

#endif
