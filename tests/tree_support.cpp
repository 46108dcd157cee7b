/*
 * Builds the file trees that expansion tests run against and drives the expander and the splitter
 * on them. A tree is either written to disk or kept in memory as a list that answers the directory
 * search through four functions placed in sumi::directory. Paths are compared by keys made under
 * the global file_names rules, so those rules must be in force before a tree is built and stay
 * unchanged while it is searched. A guard saves both globals and restores them at the end of its
 * scope.
 */
#include "tests/tree_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "common/bytes.h"
#include "expand/dirwalk.h"
#include "expand/match.h"
#include "expand/tokenize.h"
#include "tests/run.h"

namespace sumi_test {

using sumi::file_names;

names sorted(names v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::string lowered(std::string s) {
  sumi::lower_ascii(&s[0], file_names.chars);
  return s;
}

std::string make_tree(const std::string& root, const names& paths) {
  std::string text;
  for (const auto& p : paths) {
    std::filesystem::path full = root + "/" + p;
    // A trailing "/" alone decides that a path is a directory; such a path adds nothing to the
    // returned text.
    if (!p.empty() && p.back() == '/') {
      std::filesystem::create_directories(full);
      continue;
    }
    std::filesystem::create_directories(full.parent_path());
    write_file(full.string(), p + "\n");
    text += p + "\n";
  }
  return text;
}

std::string numbered(const char* stem, int i, const char* ext) {
  char b[32];
  // With stem "f", i 7 and ext ".txt" this gives "f00007.txt". The buffer holds 31 characters, and
  // longer results are cut.
  snprintf(b, sizeof b, "%s%05d%s", stem, i, ext);
  return b;
}

name_rules_guard::name_rules_guard()
    : rules_(file_names), calls_(sumi::directory) {}

name_rules_guard::name_rules_guard(const sumi::file_name_rules& rules)
    : name_rules_guard() {
  file_names = rules;
}

name_rules_guard::~name_rules_guard() {
  file_names = rules_;
  sumi::directory = calls_;
}

// --- The listed tree ----------------------------------------------------

namespace {

struct listed_entry {
  std::string dir;   // the key of its directory
  std::string name;  // as written
  sumi::entry_kind kind;
  bool hidden;
};

struct listed_state {
  std::vector<listed_entry> entries;
  std::set<std::string> dirs;  // keys of the directories that exist
};

// The search functions receive no tree argument, so they reach it through this pointer; one tree
// at a time can be in place.
listed_state* listed;  // the tree in place, if any

bool is_separator(unsigned char c) {
  // strchr also matches the terminating null, hence the separate test for c == 0.
  return c != 0 && strchr(file_names.separators, c) != nullptr;
}

// A path as the tree looks it up: separators as "/", and no case where
// the rules fold it.  Multi-byte characters are taken whole, so a second
// byte 0x5C of Shift-JIS is no separator.
std::string key_of(const std::string& path) {
  std::string key;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(path.c_str());
  while (size_t n = sumi::char_step(p, file_names.chars)) {
    unsigned char c = *p;
    if (n > 1)
      key.append(reinterpret_cast<const char*>(p), n);
    else if (is_separator(c))
      key += '/';
    else if (file_names.fold_case && c >= 'A' && c <= 'Z')
      key += static_cast<char>(c + 0x20);
    else
      key += static_cast<char>(c);
    p += n;
  }
  return key;
}

// The length of the directory part of a key: up to its last "/" or drive
// prefix.
size_t dir_length(const std::string& key) {
  // "a/b.txt" gives 2 and "x" gives 0; "b:x" gives 2 if the rules have drive prefixes.
  size_t end = 0, i = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(key.c_str());
  while (size_t n = sumi::char_step(p + i, file_names.chars)) {
    if (n == 1 && (p[i] == '/' || (p[i] == ':' && file_names.drive_prefix)))
      end = i + 1;
    i += n;
  }
  return end;
}

void add_entry(listed_state* s, const std::string& path,
               sumi::entry_kind kind) {
  std::string key = key_of(path);
  // key_of replaces bytes one for one, so an offset found in the key also cuts the path as
  // written.
  size_t d = dir_length(key);
  if (d == key.size()) return;  // "b:" and the like: no entry of its own
  listed_entry e = {key.substr(0, d), path.substr(d), kind, false};
  // A repeated path keeps its first entry, which lets parents shared by several paths be added
  // again without harm.
  for (const auto& old : s->entries)
    if (old.dir == e.dir && key_of(old.name) == key_of(e.name)) return;
  s->dirs.insert(e.dir);
  // Directory keys end in "/", the form dir_length cuts from a search spec: directory "a/b" adds
  // "a/" and "a/b/".
  if (kind == sumi::ENTRY_DIR) s->dirs.insert(key + "/");
  s->entries.push_back(e);
}

// The entry a path names ("dir/" or "dir" for a directory), or null.
listed_entry* find_listed(listed_state* s, std::string path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
  std::string key = key_of(path);
  for (auto& e : s->entries)
    if (e.dir + key_of(e.name) == key) return &e;
  return nullptr;
}

// One search in progress. It has its own copy of the entries and its own position, so searches can
// be nested.
struct open_listing {
  std::vector<listed_entry> entries;
  size_t next;
};

void* open_listed(const char* spec) {
  std::string key = key_of(spec);
  std::string dir = key.substr(0, dir_length(key));
  if (!listed->dirs.count(dir)) return nullptr;
  open_listing* l = new open_listing{{}, 0};
  l->entries.push_back({dir, ".", sumi::ENTRY_DIR, false});
  l->entries.push_back({dir, "..", sumi::ENTRY_DIR, false});
  for (const auto& e : listed->entries)
    if (e.dir == dir) l->entries.push_back(e);
  return l;
}

bool next_listed(void* listing, sumi::dir_entry* entry) {
  open_listing* l = static_cast<open_listing*>(listing);
  if (l->next == l->entries.size()) return false;
  listed_entry& e = l->entries[l->next++];
  // The name points into the listing's own copy and is valid until close_listed deletes it.
  entry->name = &e.name[0];
  entry->kind = e.kind;
  entry->hidden = e.hidden;
  return true;
}

void close_listed(void* listing) { delete static_cast<open_listing*>(listing); }

bool listed_exists(const char* path) {
  return find_listed(listed, path) != nullptr;
}

}  // namespace

listed_tree::listed_tree(const sumi::file_name_rules& rules,
                         const names& paths, const names& hidden,
                         const names& other)
    : guard_(rules) {
  listed = new listed_state;
  // The key of a spec without a directory part, such as "*.c", so even an empty tree can be
  // searched there.
  listed->dirs.insert("");
  for (const auto& p : paths) {
    bool is_dir = !p.empty() && p.back() == '/';
    std::string path = is_dir ? p.substr(0, p.size() - 1) : p;
    // The parents first, so that each directory is listed in its own.
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      add_entry(listed, path.substr(0, slash), sumi::ENTRY_DIR);
    add_entry(listed, path, is_dir ? sumi::ENTRY_DIR : sumi::ENTRY_FILE);
  }
  for (const auto& p : hidden) {
    listed_entry* e = find_listed(listed, p);
    if (e) e->hidden = true;
    else ADD_FAILURE() << "no " << p << " in the tree";
  }
  for (const auto& p : other) {
    listed_entry* e = find_listed(listed, p);
    if (e) e->kind = sumi::ENTRY_OTHER;
    else ADD_FAILURE() << "no " << p << " in the tree";
  }
  sumi::directory = {open_listed, next_listed, close_listed, listed_exists};
}

listed_tree::~listed_tree() {
  // guard_ is destroyed after this body, and only then are the former directory calls and rules
  // put back.
  delete listed;
  listed = nullptr;
}

// --- Expanding and splitting --------------------------------------------

void free_vector(sumi::arg_vector* v) {
  for (size_t i = 0; i < v->count; ++i) free(v->entry[i]);
  free(v->entry);
}

expansion expand(const std::string& word) {
  std::string w = word;
  for (char& c : w)
    if (c == '{') c = static_cast<char>(sumi::BRACE_MARK);
  // Copied after the braces are marked, since expand_word works on w itself and the check compares
  // against what it was given.
  std::string copy = w;
  sumi::arg_vector v;
  sumi::arg_init(&v);
  expansion e;
  e.result = sumi::expand_word(&w[0], &v);
  if (e.result == 0) {
    EXPECT_EQ(w, copy) << "the word is restored";
  }
  for (size_t i = 0; i < v.count; ++i) e.names.push_back(v.entry[i]);
  free_vector(&v);
  return e;
}

expansion expand_in(const std::string& root, const std::string& word) {
  expansion e = expand(root + "/" + word);
  // Root "t" and name "t/a1" leave "a1": the 1 covers the "/" that was put between.
  for (auto& n : e.names) n = n.substr(root.size() + 1);
  return e;
}

names split(const std::string& tail) {
  std::string text = tail;
  char prog[] = "C:\\BIN\\SUMI.EXE";
  char* old[] = {prog, nullptr};
  int argc = 1;
  char** argv = old;
  // argv starts on a local array and is replaced by an allocated one, whose entries and array are
  // freed below, entry 0 included.
  sumi::split_words(&text[0], &argc, &argv);
  EXPECT_STREQ(argv[0], "c:\\bin\\sumi.exe");
  EXPECT_EQ(argv[argc], nullptr);
  names words(argv + 1, argv + argc);
  for (int i = 0; i < argc; ++i) free(argv[i]);
  free(argv);
  return words;
}

void set_sorting(bool on) {
  // putenv may keep the pointer rather than copy the string, so both strings must outlive the
  // call.
  static char sorting[] = "XARGS=";
  static char unsorted[] = "XARGS=-x NO_SORT -y";
  putenv(on ? sorting : unsorted);
}

}  // namespace sumi_test
