// What sumi takes from the operating system beyond the standard library.
// One implementation file per platform, chosen by the build; nothing here
// names a type of the operating system.
#ifndef SUMI_PLATFORM_PLATFORM_H
#define SUMI_PLATFORM_PLATFORM_H

#include <cstddef>

#include "common/bytes.h"

namespace sumi {

// Called once before anything is read or written.  Makes sure descriptors
// 0, 1 and 2 are in use, so that a file opened later can never take the
// place of a closed standard stream (a closed standard output stays
// unwritable, and writing to it fails as it should).  Puts the standard
// streams in the platform's text or binary mode.
void platform_init_stdio();

// Opens a file for reading; the descriptor, or -1.  A named pipe is
// opened as every filter opens it: the call waits until a writer comes.
int platform_open_read(const char* path);

// Whether fd is a regular file.  Its reads never wait for a writer, so a
// short read says nothing about a pause in the input, unlike a pipe's or
// a terminal's.
bool platform_is_regular_file(int fd);

// Whether in_fd is the same regular file as out_fd and still has bytes to
// read from where it stands: copying it to out_fd would read the copy
// back, and the file would grow without end.
bool platform_reads_own_output(int in_fd, int out_fd);

// Reads at most n bytes: the count, 0 at end of input, -1 on an error.
long platform_read(int fd, void* buf, size_t n);

// Writes all n bytes; 0, or -1 on an error.
int platform_write(int fd, const void* buf, size_t n);

void platform_close(int fd);

// Where fd is a regular file whose bytes reach the program as they lie on
// disk, the offset of its next read; -1 otherwise (pipes, terminals, and
// files read through a text-mode translation), which cannot be read twice.
long long platform_tell(int fd);

// Moves the next read of fd back to an offset platform_tell gave; false
// on failure.
bool platform_seek(int fd, long long offset);

// --- The command line -------------------------------------------------

// The raw text that followed the program's name on the command line, for
// the tokenizer to split into words itself; null where the platform has
// already split the words and removed the user's quoting (the words are
// then argv[1] .. argv[argc - 1], each taken as it stands).
const char* platform_command_tail();

// --- File names -------------------------------------------------------

// How the platform spells and compares the names of files.  Set once by
// the platform file; tests may switch fields to show the other platform's
// rules on this one.
struct file_name_rules {
  char_mode chars;         // how multi-byte characters are spelled in names
  const char* separators;  // bytes that separate path components
  bool drive_prefix;       // a ":" ends a drive prefix that begins a path
  bool fold_case;          // entry names and the typed directory part are
                           // lower-cased in expanded names
  bool first_byte_05;      // a name's first byte 0x05 stands for 0xE5
  bool literal_if_exists;  // a word that names an existing path as typed
                           // is never expanded
};
extern file_name_rules file_names;

// Whether path names an existing entry of the file system as it stands
// (a dangling symbolic link counts: the link itself exists).
bool platform_path_exists(const char* path);

// --- Directory search -------------------------------------------------

// Search attributes: which entries a search returns.
enum {
  FIND_FILES = 0x01,  // ordinary files only
  FIND_DIRS = 0x10,   // directories, and ordinary files as well
};

// One search in progress, owned by the caller (one per level of a
// recursive walk, so searches of different levels never disturb each
// other).  Zero it before its first use.
struct find_record {
  void* handle;    // the platform's open search, null when none is open
  int attributes;  // what the search returns, kept for the calls that go on
  char* name;      // the current entry's name, valid until the next call
  bool is_dir;     // the current entry is a directory
};

// With spec non-null, starts a search: spec is a directory part (up to and
// including its last separator or drive prefix, or empty for the current
// directory) followed by a name pattern: a literal prefix and then "*" or
// "*.*", or a plain name.  The caller judges every name itself, so a
// platform may return more names of that directory than the pattern
// covers.  With spec null, continues the search held in record.  Returns
// the entry's name (record->name, which the caller may change in place),
// or null when there are no more; the search is then closed.  Entries
// whose names begin with "." may be returned; the caller passes over them.
char* find_entry(const char* spec, int attributes, find_record* record);

// Closes a search that is left before it has run out; harmless on a
// record with no open search.
void find_close(find_record* record);

}  // namespace sumi

#endif
