#include "expand/dirwalk.h"

#include <cstring>

#include "common/bytes.h"
#include "expand/match.h"
#include "platform/platform.h"

namespace sumi {

namespace {

// The search pattern, and while entries are processed the directory
// prefix of the names being built; shared by every level of the walk.
// Each level writes only from its own offset on, so the prefix of every
// level above stays intact.  It grows as needed: no path is ever cut.
char* path_buf;
size_t path_cap;

void path_reserve(size_t size) {
  if (size <= path_cap) return;
  size_t cap = path_cap ? path_cap : 128;
  while (cap < size) cap *= 2;
  path_buf = static_cast<char*>(xargs_realloc(path_buf, cap));
  path_cap = cap;
}

const size_t NO_WILD = static_cast<size_t>(-1);

inline bool is_wild(unsigned char c) {
  return c == '*' || c == '?' || c == '[' || c == BRACE_MARK;
}

inline bool is_separator(unsigned char c) {
  return c != 0 && strchr(file_names.separators, c) != nullptr;
}

inline char typed(unsigned char c) {
  return static_cast<char>(file_names.fold_case && c >= 'A' && c <= 'Z'
                               ? c + 0x20
                               : c);
}

// The first component with a wildcard, and what comes before it.
struct component_scan {
  size_t end;        // offset in the word where the copy stopped
  char* component;   // start of that component in the word
  size_t dir_end;    // offset in path_buf after the directory part
};

// Copies the word into path_buf from dir_end on, up to the separator after
// the first component holding a wildcard, and turns that component into a
// search pattern: its text before the wildcard, then "*.*" when a
// "." follows the wildcard, "*" otherwise.
component_scan scan_word(char* word, size_t dir_end) {
  component_scan scan = {0, word, dir_end};
  const unsigned char* w = reinterpret_cast<const unsigned char*>(word);
  size_t first_wild = NO_WILD, at = dir_end, i = 0;
  bool dot = false;
  while (w[i] != 0 && !(first_wild != NO_WILD && is_separator(w[i]))) {
    size_t n = char_step(w + i, file_names.chars);
    path_reserve(at + n + 4);  // room for "*.*" and the NUL
    if (n > 1) {
      memcpy(path_buf + at, w + i, n);
    } else {
      unsigned char c = w[i];
      if (first_wild == NO_WILD && is_wild(c)) {
        first_wild = at;
      } else if (first_wild == NO_WILD &&
                 (is_separator(c) || (c == ':' && file_names.drive_prefix))) {
        scan.component = word + i + 1;
        scan.dir_end = at + 1;
      } else if (first_wild != NO_WILD && c == '.') {
        dot = true;
      }
      path_buf[at] = typed(c);
    }
    at += n;
    i += n;
  }
  path_reserve(at + 4);
  path_buf[at] = 0;
  if (first_wild != NO_WILD) strcpy(path_buf + first_wild, dot ? "*.*" : "*");
  scan.end = i;
  return scan;
}

int expand_level(char* word, size_t dir_end, arg_vector* vector);

// Handles one entry that matched: appends it when it is the last
// component, descends into it when it is a directory and more follow.
int take_entry(char* name, bool is_dir, char* rest, char sep, size_t dir_end,
               arg_vector* vector) {
  if (file_names.fold_case) lower_ascii(name, file_names.chars);
  size_t len = strlen(name);
  if (sep == 0) {
    char* path = static_cast<char*>(xargs_alloc(dir_end + len + 1));
    memcpy(path, path_buf, dir_end);
    memcpy(path + dir_end, name, len + 1);
    arg_append(vector, path);
    return 0;
  }
  if (!is_dir) return 0;
  path_reserve(dir_end + len + 2);
  memcpy(path_buf + dir_end, name, len);
  path_buf[dir_end + len] = sep;
  path_buf[dir_end + len + 1] = 0;
  return expand_level(rest, dir_end + len + 1, vector);
}

int expand_level(char* word, size_t dir_end, arg_vector* vector) {
  component_scan scan = scan_word(word, dir_end);
  char sep = word[scan.end];
  find_record record = {};
  char* name = find_entry(path_buf, sep ? FIND_DIRS : FIND_FILES, &record);
  if (!name) return 0;
  // The matcher sees only the component, and path_buf keeps only the
  // directory prefix.
  word[scan.end] = 0;
  path_buf[scan.dir_end] = 0;
  int result = 0;
  do {
    if (name[0] == '.') continue;
    int r = match_name(name, scan.component);
    if (r == 0) continue;
    if (r < 0 || take_entry(name, record.is_dir, word + scan.end + 1, sep,
                            scan.dir_end, vector) != 0) {
      result = -1;
      break;
    }
  } while ((name = find_entry(nullptr, 0, &record)) != nullptr);
  find_close(&record);
  word[scan.end] = sep;
  return result;
}

}  // namespace

char* find_entry(const char* spec, int attributes, find_record* record) {
  if (spec) {
    find_close(record);
    record->listing = directory.open(spec);
    record->attributes = attributes;
  }
  if (!record->listing) return nullptr;
  dir_entry e;
  while (directory.next(record->listing, &e)) {
    if (e.hidden) continue;
    bool wanted = e.kind == ENTRY_FILE ||
                  (e.kind == ENTRY_DIR && (record->attributes & FIND_DIRS));
    if (!wanted) continue;
    record->name = e.name;
    record->is_dir = e.kind == ENTRY_DIR;
    return record->name;
  }
  find_close(record);
  return nullptr;
}

void find_close(find_record* record) {
  if (record->listing) directory.close(record->listing);
  record->listing = nullptr;
  record->name = nullptr;
}

int expand_word(char* word, arg_vector* vector) {
  path_reserve(1);
  path_buf[0] = 0;
  return expand_level(word, 0, vector);
}

}  // namespace sumi
