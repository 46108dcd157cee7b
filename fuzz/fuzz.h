// What every fuzz target shares: an invariant that does not hold is a
// finding, reported by name and ended with abort() so libFuzzer keeps the
// input that broke it.
#ifndef SUMI_FUZZ_FUZZ_H
#define SUMI_FUZZ_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace sumi_fuzz {

inline void require(bool holds, const char* invariant) {
  if (holds) return;
  fprintf(stderr, "invariant broken: %s\n", invariant);
  abort();
}

}  // namespace sumi_fuzz

#endif
