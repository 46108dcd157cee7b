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

// Where fd is a pipe that holds fewer than bytes, asks the system to let
// it hold that many (as far as the system allows), so that its writer
// waits for the reader less often.  Anything else is left as it is.
void platform_widen_pipe(int fd, size_t bytes);

// Whether a read of fd would return without waiting: bytes are waiting to
// be read, or the input has ended.  False where that cannot be told.
bool platform_input_ready(int fd);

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

// How a platform spells and compares the names of files.
struct file_name_rules {
  char_mode chars;         // how multi-byte characters are spelled in names
  const char* separators;  // bytes that separate path components
  bool drive_prefix;       // a ":" ends a drive prefix that begins a path
  bool fold_case;          // entry names and the typed directory part are
                           // lower-cased in expanded names
  bool literal_if_exists;  // a word that names an existing path as typed
                           // is never expanded
  const char* current_dir;  // the current directory as a path prefix, put
                            // before an expanded name that begins with "-"
                            // so that it is never taken for an option or
                            // for standard input
};

// The rules of the two kinds of platform sumi runs on.  Both are known
// everywhere, so that tests can show either on any machine.
inline constexpr file_name_rules POSIX_NAMES = {
    CHARS_UTF8, "/", false, false, true, "./"};
inline constexpr file_name_rules WINDOWS_NAMES = {
    CHARS_SJIS, "\\/", true, true, false, ".\\"};

// The rules in force: the platform file starts them as its own, and
// nothing in the program changes them; tests put others in place.
extern file_name_rules file_names;

// --- Directory search -------------------------------------------------

enum entry_kind {
  ENTRY_FILE,   // an ordinary file, or a symbolic link to one
  ENTRY_DIR,    // a directory, or a symbolic link to one
  ENTRY_OTHER,  // a device, a FIFO, a socket, a dangling link...
};

// One entry of a directory listing.
struct dir_entry {
  char* name;  // valid until the next call on its listing; the caller may
               // change it in place
  entry_kind kind;
  bool hidden;  // marked hidden or system: never used
};

// The directory search, as a table of calls so that a test can put a
// listing of its own in place of the file system's.  The platform file
// fills it with its own calls.
struct directory_calls {
  // Opens the listing of the directory a search specification names, or
  // null when there is none.  spec is a directory part (up to and
  // including its last separator or drive prefix, or empty for the
  // current directory) followed by a name pattern: a literal prefix and
  // then "*" or "*.*", or a plain name.  The caller judges every name
  // itself, so a listing may hold more names than the pattern covers.
  // "." and ".." may be listed; the caller passes over them.
  void* (*open)(const char* spec);
  // The next entry of an open listing; false when there are no more.
  bool (*next)(void* listing, dir_entry* entry);
  void (*close)(void* listing);
  // Whether path names an existing entry of the file system as it stands
  // (a dangling symbolic link counts: the link itself exists).
  bool (*exists)(const char* path);
};
extern directory_calls directory;

}  // namespace sumi

#endif
