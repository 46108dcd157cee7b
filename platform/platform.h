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

// The same, but a named pipe without a writer opens at once instead of
// waiting for one: for a caller that reads nothing but regular files.
int platform_open_read_now(const char* path);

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

// Opens an empty scratch file for bytes the program must read twice but
// cannot keep in memory: read, written, told and sought as raw bytes by the
// calls above, and gone when it is closed or the program ends, however it
// ends.  It lies in the user's directory for temporary files (TMPDIR on
// POSIX, TMP or TEMP on Windows).  One at a time; -1 if none can be made.
int platform_scratch_open();

// --- Replacing files --------------------------------------------------
//
// A file is replaced by a new file written beside it, which takes the old
// one's name only once it is complete and on the disk, so that a crash at
// any moment leaves the old file whole under its name.  Finished new files
// wait in a queue, so that one flush to the disk can serve many of them.
// Until a new file has taken its place, an interrupt, termination or
// hang-up signal removes it before the program ends.

// What replacing a file must know of it.
struct file_facts {
  bool regular;              // an ordinary file: no directory, device, pipe
  bool many_names;           // more than one hard link
  unsigned long long id[2];  // equal for two descriptors of the same file
};

// Facts of the file open as fd, links followed; -1 if none can be had.
int platform_file_facts(int fd, file_facts* facts);

// Creates the new file for the file that path names and old_fd is open on
// (the file a symbolic link points to, in that file's directory).  0, or
// -1 (the directory is not writable, say).  One new file is written at a
// time.
int platform_replace_begin(const char* path, int old_fd);

// Appends n bytes to the new file, as platform_write would; 0, or -1 if
// they, or bytes handed before them, could not be written.
int platform_replace_write(const void* buf, size_t n);

// Appends n bytes to the new file as platform_replace_write does, but they
// may still be being written when it returns, while the caller fills
// another buffer: buf must stay as it is until the next call of
// platform_replace_hand, platform_replace_write, platform_replace_end or
// platform_replace_abandon has returned.  A failure to write them is
// reported by that call.
int platform_replace_hand(const void* buf, size_t n);

// The new file is written: gives it the permissions, owner and group (the
// group alone where the owner cannot be given) and the extended attributes
// of the file old_fd is open on, and queues it.  0, or -1 with the new
// file removed.
int platform_replace_end(int old_fd);

// Removes the new file being written, if there is one.
void platform_replace_abandon();

// How many more finished new files the queue takes; at 0 it must be
// committed before the next new file is begun.
int platform_replace_room();

// Makes every queued new file durable and moves it over its old one, in
// order, and the directories that changed durable too.  Returns null, or
// the path (as given to platform_replace_begin) of the first that could not
// take its place: it and the rest of the queue are removed, and their old
// files stay as they were.  The queue is empty afterwards.
const char* platform_replace_commit();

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
  // Opens the listing of the directory a search pattern names, or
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
