/*
 * Each slice is loaded on the first call for it and kept in a function-local static, so later
 * calls return the same text without reading the disk again.
 */
#include "bench/corpus.h"

#include <cstdio>
#include <cstdlib>

namespace sumi {

std::string corpus_path(const char* name) {
  const char* dir = getenv("SUMI_CORPUS");
  std::string d = dir && *dir ? dir : "/tmp/sumi-corpus";
  std::string path = d + "/" + name;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    fclose(f);
    return path;
  }
  fprintf(stderr, "no corpus at %s: run bench/make_corpus.sh %s\n",
          path.c_str(), d.c_str());
  exit(1);
}

namespace {

corpus_text load_corpus(const char* name) {
  corpus_text t;
  FILE* f = fopen(corpus_path(name).c_str(), "rb");
  t.bytes.resize(CORPUS_SLICE);
  t.bytes.resize(f ? fread(&t.bytes[0], 1, CORPUS_SLICE, f) : 0);
  if (f) fclose(f);
  // Cuts the slice after its last newline. Without one, rfind gives npos, which wraps to 0 when 1
  // is added, and the text is left empty with 0 as its only start.
  t.bytes.resize(t.bytes.rfind('\n') + 1);
  t.starts.push_back(0);
  for (size_t i = 0; i < t.bytes.size(); i++)
    if (t.bytes[i] == '\n') t.starts.push_back(i + 1);
  return t;
}

}  // namespace

const corpus_text& sjis_text() {
  static corpus_text t = load_corpus("corpus.sjis");
  return t;
}

const corpus_text& euc_text() {
  static corpus_text t = load_corpus("corpus.euc");
  return t;
}

const corpus_text& utf8_text() {
  static corpus_text t = load_corpus("corpus.utf8");
  return t;
}

}  // namespace sumi
