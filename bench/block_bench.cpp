// Microbenchmarks of the block converter, convert_text, at every vector
// level the processor has, on the same corpus slice as the plain converter
// (bench/plain_bench.cpp), so that each level reads against the scalar
// passes it replaces.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "conv/block.h"
#include "conv/kanji.h"

namespace sumi {
namespace {

// The slice with TEXT_PAD readable bytes on either side, starting on a
// cache line, as the driver's input buffer has them.
struct padded_text {
  std::vector<unsigned char> storage;
  const unsigned char* text;
  size_t len;
};

padded_text pad(const corpus_text& t) {
  padded_text p;
  p.storage.assign(t.bytes.size() + 2 * TEXT_PAD + 64, 0);
  unsigned char* start = p.storage.data() + TEXT_PAD;
  start += (64 - reinterpret_cast<uintptr_t>(start) % 64) % 64;
  std::copy(t.bytes.begin(), t.bytes.end(), start);
  p.text = start;
  p.len = t.bytes.size();
  return p;
}

void run_convert_text(benchmark::State& state, const corpus_text& t,
                      int level, int code, int utf8) {
  padded_text p = pad(t);
  std::vector<unsigned char> buf(256 * 1024);
  out_stream out = {open("/dev/null", O_WRONLY), buf.data(), 0, buf.size()};
  int saved_level = simd_level(), saved_code = out_code;
  int saved_utf8 = read_utf8;
  set_simd_level(level);
  out_code = code;
  read_utf8 = utf8;
  for (auto _ : state) {
    if (convert_text(p.text, p.len, &out, 0) < 0 || out_flush(&out) < 0)
      state.SkipWithError("write failed");
  }
  set_simd_level(saved_level);
  out_code = saved_code;
  read_utf8 = saved_utf8;
  close(out.fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.len));
}

// One benchmark per job and level the processor can run, registered before
// main like those of the macros.
int register_levels() {
  struct job {
    const char* name;
    const corpus_text& (*text)();
    int code;
    int utf8;  // UTF-8 read (-u, and always with -o utf8)
  };
  static const job jobs[] = {
      {"sjis_to_euc", sjis_text, OUT_EUC, 0},
      {"euc_to_sjis", euc_text, OUT_SJIS, 0},
      {"sjis_to_jis83", sjis_text, OUT_JIS83, 0},
      {"sjis_to_utf8", sjis_text, OUT_UTF8, 1},
      {"euc_to_utf8", euc_text, OUT_UTF8, 1},
      {"utf8_to_sjis", utf8_text, OUT_SJIS, 1},
      {"utf8_to_euc", utf8_text, OUT_EUC, 1},
      {"utf8_to_utf8", utf8_text, OUT_UTF8, 1},
  };
  // Above the results, which levels they hold and which this build or
  // processor could not run.
  std::string run, skipped;
  for (int level = 0; level < SIMD_LEVELS; level++)
    (simd_supported(level) ? run : skipped) +=
        std::string(" ") + simd_level_name(level);
  benchmark::AddCustomContext("block converter levels run", run.substr(1));
  benchmark::AddCustomContext("skipped, not in this build or processor",
                              skipped.empty() ? "none" : skipped.substr(1));
  for (const job& j : jobs)
    for (int level = 0; level < SIMD_LEVELS; level++) {
      if (!simd_supported(level)) continue;
      std::string name = std::string("BM_convert_text/") + j.name + "/" +
                         simd_level_name(level);
      const job* jp = &j;
      benchmark::RegisterBenchmark(
          name.c_str(), [jp, level](benchmark::State& state) {
            run_convert_text(state, jp->text(), level, jp->code, jp->utf8);
          });
    }
  return 0;
}

const int registered = register_levels();

}  // namespace
}  // namespace sumi
