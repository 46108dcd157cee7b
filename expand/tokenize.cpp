#include "expand/tokenize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "expand/dirwalk.h"
#include "expand/match.h"
#include "expand/xargs.h"
#include "platform/platform.h"

namespace sumi {

namespace {

bool sort_names;

inline bool is_wild(unsigned char c) {
  return c == '*' || c == '?' || c == '[' || c == '{';
}

inline bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Reads XARGS and opens a vector whose entry 0 is old0 in lower case.
void begin_vector(arg_vector* vector, const char* old0) {
  const char* xargs = getenv("XARGS");
  sort_names = !(xargs && strstr(xargs, "NO_SORT"));
  arg_init(vector);
  if (!old0) old0 = "";
  size_t len = strlen(old0);
  arg_append_copy(vector, old0, len);
  lower_ascii(vector->entry[0], file_names.chars);
}

void end_vector(arg_vector* vector, int* argc, char*** argv) {
  arg_finish(vector);
  *argc = static_cast<int>(vector->count);
  *argv = vector->entry;
}

// A file called "-e" or "-" that a pattern found is that file: the
// driver must not take it for an option or for standard input.  Done after
// sorting, so that the names keep the order they have without the prefix.
void keep_names_from_options(arg_vector* vector, size_t from) {
  size_t prefix = strlen(file_names.current_dir);
  for (size_t i = from; i < vector->count; ++i) {
    char* name = vector->entry[i];
    if (name[0] != '-') continue;
    size_t len = strlen(name);
    char* path = static_cast<char*>(xargs_alloc(prefix + len + 1));
    memcpy(path, file_names.current_dir, prefix);
    memcpy(path + prefix, name, len + 1);
    free(name);
    vector->entry[i] = path;
  }
}

// The steps every word takes, however it was split: a wildcard word is
// expanded and its names sorted; any other word, and one that matched
// nothing, goes on as the user meant it.
void add_word(const char* literal, size_t literal_len, char* pattern,
              bool wild, arg_vector* vector) {
  size_t before = vector->count;
  // A word that already names a file stays that file, whatever its name
  // holds ("data[1].txt"), and a shell may have expanded it already.
  if (wild && !(file_names.literal_if_exists && directory.exists(literal)))
    expand_word(pattern, vector);
  if (vector->count == before) {
    arg_append_copy(vector, literal, literal_len);
    return;
  }
  if (sort_names) {
    std::sort(vector->entry + before, vector->entry + vector->count,
              [](const char* a, const char* b) {
                return compare_names(a, b) < 0;
              });
  }
  keep_names_from_options(vector, before);
}

// The word taken as typed: no quoting, but "{" still opens a group.
void add_typed_word(const char* word, arg_vector* vector) {
  size_t len = strlen(word);
  char* pattern = static_cast<char*>(xargs_alloc(len + 1));
  bool wild = false;
  for (size_t i = 0; i <= len; ++i) {
    unsigned char c = static_cast<unsigned char>(word[i]);
    if (is_wild(c)) wild = true;
    pattern[i] = c == '{' ? static_cast<char>(BRACE_MARK) : word[i];
  }
  add_word(word, len, pattern, wild, vector);
  free(pattern);
}

// The literal and the pattern copy of the word being read, written in
// step at the same offset.
struct word_buffers {
  char* literal;
  char* pattern;
  size_t size;
  size_t at;
};

void put(word_buffers* b, unsigned char literal, unsigned char pattern) {
  // Grown before the last byte is reached, so the NUL always fits.
  if (b->at + 1 >= b->size) {
    b->size += 128;
    b->literal = static_cast<char*>(xargs_realloc(b->literal, b->size));
    b->pattern = static_cast<char*>(xargs_realloc(b->pattern, b->size));
  }
  b->literal[b->at] = static_cast<char>(literal);
  b->pattern[b->at] = static_cast<char>(pattern);
  ++b->at;
}

// Reads one word from t into b; returns where the word ends and tells
// whether an unquoted wildcard was seen.
unsigned char* read_word(unsigned char* t, word_buffers* b, bool* wild) {
  unsigned char quote = 0;
  b->at = 0;
  *wild = false;
  while (*t && (quote || !is_blank(*t))) {
    // A double-byte character is text as a whole: its second byte may
    // equal a quote, a backslash or a brace.
    if (is_sjis_lead(t[0]) && t[1]) {
      put(b, t[0], t[0]);
      put(b, t[1], t[1]);
      t += 2;
      continue;
    }
    unsigned char c = *t++;
    if (!quote && is_wild(c)) *wild = true;
    if (quote && c == quote) {
      quote = 0;
    } else if (!quote && (c == '\'' || c == '"')) {
      quote = c;
    } else if (c == '\\' && (*t == '"' || *t == '\'' || *t == '{')) {
      put(b, *t, *t);
      ++t;
    } else {
      // Every other backslash is text: it separates path components.
      put(b, c, !quote && c == '{' ? BRACE_MARK : c);
    }
  }
  b->literal[b->at] = 0;
  b->pattern[b->at] = 0;
  return t;
}

inline bool is_trailing(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

void split_words(char* text, int* argc, char*** argv) {
  arg_vector vector;
  begin_vector(&vector, *argc > 0 ? (*argv)[0] : nullptr);
  word_buffers b = {static_cast<char*>(xargs_alloc(256)),
                    static_cast<char*>(xargs_alloc(256)), 256, 0};
  text[strcspn(text, "\r")] = 0;
  unsigned char* t = reinterpret_cast<unsigned char*>(text);
  while (*t == ' ' || *t == '\t') ++t;
  size_t len = strlen(reinterpret_cast<char*>(t));
  while (len > 0 && is_trailing(t[len - 1])) --len;
  t[len] = 0;
  for (;;) {
    while (is_blank(*t)) ++t;
    if (!*t) break;
    bool wild;
    t = read_word(t, &b, &wild);
    add_word(b.literal, b.at, b.pattern, wild, &vector);
  }
  free(b.literal);
  free(b.pattern);
  end_vector(&vector, argc, argv);
}

int compare_names(const char* a, const char* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  while (*p && *p == *q) ++p, ++q;
  return *p < *q ? -1 : *p > *q ? 1 : 0;
}

void expand_command_line(int* argc, char*** argv) {
  const char* old0 = *argc > 0 ? (*argv)[0] : nullptr;
  if (const char* tail = platform_command_tail()) {
    // Taken whole: a limit on its length would silently drop arguments.
    size_t len = strcspn(tail, "\r");
    char* text = static_cast<char*>(xargs_alloc(len + 1));
    memcpy(text, tail, len);
    text[len] = 0;
    split_words(text, argc, argv);
    free(text);
    return;
  }
  arg_vector vector;
  begin_vector(&vector, old0);
  for (int i = 1; i < *argc; ++i) add_typed_word((*argv)[i], &vector);
  end_vector(&vector, argc, argv);
}

}  // namespace sumi
