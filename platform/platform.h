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

// Opens a file for reading; the descriptor, or -1.  Never waits for a
// writer to appear on a named pipe.
int platform_open_read(const char* path);

// Reads at most n bytes: the count, 0 at end of input, -1 on an error.
long platform_read(int fd, void* buf, size_t n);

// Writes all n bytes; 0, or -1 on an error.
int platform_write(int fd, const void* buf, size_t n);

void platform_close(int fd);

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

// Appends n bytes to the new file, as platform_write would; 0, or -1.
int platform_replace_write(const void* buf, size_t n);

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
