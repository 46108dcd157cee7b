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

// Search attributes: which entries a search returns.  Hidden and system
// entries are never returned, nor anything that is neither a file nor a
// directory.
enum {
  FIND_FILES = 0x01,  // ordinary files only
  FIND_DIRS = 0x10,   // directories, and ordinary files as well
};

// One search in progress, owned by the caller (one per level of the walk,
// so searches of different levels never disturb each other).  Zero it
// before its first use.
struct find_record {
  void* listing;   // the open directory listing, null when none is open
  int attributes;  // what the search returns, kept for the calls that go on
  char* name;      // the current entry's name, valid until the next call
  bool is_dir;     // the current entry is a directory
};

// With spec non-null, starts a search over the directory that the pattern
// spec names (see directory_calls in platform/platform.h); with
// spec null, continues the search held in record.  Returns the entry's
// name (record->name, which the caller may change in place), or null when
// there are no more; the search is then closed.  Names beginning with "."
// may be returned; the caller passes over them.
char* find_entry(const char* spec, int attributes, find_record* record);

// Closes a search that is left before it has run out; harmless on a
// record with no open search.
void find_close(find_record* record);

}  // namespace sumi

#endif
