// The benchmark corpus that bench/make_corpus.sh writes, read once.
// SUMI_CORPUS names its directory (default /tmp/sumi-corpus); only the
// first CORPUS_SLICE bytes are used, whole lines, so that the passes are
// timed rather than the memory system.
#ifndef SUMI_BENCH_CORPUS_H
#define SUMI_BENCH_CORPUS_H

#include <cstddef>
#include <string>
#include <vector>

namespace sumi {

const size_t CORPUS_SLICE = 4 * 1000 * 1000;

struct corpus_text {
  std::string bytes;           // whole lines, each ending in a newline
  std::vector<size_t> starts;  // where each line begins, and the end
};

// The path of a corpus file; exits with a hint when it is missing.
std::string corpus_path(const char* name);

const corpus_text& sjis_text();
const corpus_text& euc_text();
const corpus_text& utf8_text();

inline const unsigned char* bytes_of(const corpus_text& t) {
  return reinterpret_cast<const unsigned char*>(t.bytes.data());
}

}  // namespace sumi

#endif
