// Directory expansion: one pattern word into the names of the existing
// files it matches, with wildcards in any path component.
#ifndef SUMI_EXPAND_DIRWALK_H
#define SUMI_EXPAND_DIRWALK_H

#include "expand/xargs.h"

namespace sumi {

// Appends to vector every file that word (a pattern copy, BRACE_MARK for
// "{") matches: each is the word's directory part as typed, then the
// matching directory and file names.  Components with wildcards before
// the last are matched against subdirectories, and each matching one is
// searched in turn.  Returns 0, or -1 when a malformed pattern stopped the
// expansion (names appended before that stay).  The word is changed
// during the call and restored before it returns.
int expand_word(char* word, arg_vector* vector);

}  // namespace sumi

#endif
