// Microbenchmarks of the plain converter on real text, a slice of the
// manpages-ja corpus (bench/corpus.h), and of the driver's whole loop.
//
//   build/sumi_bench --benchmark_filter=write_line
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/corpus.h"
#include "conv/driver.h"
#include "conv/kanji.h"

namespace sumi {
namespace {

// The corpus brought into Shift-JIS once, as write_line receives it.
const corpus_text& normalised_sjis_text() {
  static corpus_text t = [] {
    const corpus_text& s = sjis_text();
    corpus_text n;
    std::vector<unsigned char> out(s.bytes.size());
    n.starts.push_back(0);
    for (size_t i = 0; i + 1 < s.starts.size(); i++) {
      size_t b = s.starts[i], e = s.starts[i + 1];
      size_t m = normalise_line(bytes_of(s) + b, e - b, out.data(), 0);
      n.bytes.append(reinterpret_cast<char*>(out.data()), m);
      n.starts.push_back(n.bytes.size());
    }
    return n;
  }();
  return t;
}

void run_normalise(benchmark::State& state, const corpus_text& t, int force) {
  const unsigned char* p = bytes_of(t);
  std::vector<unsigned char> out(t.bytes.size() + 64);
  for (auto _ : state) {
    for (size_t i = 0; i + 1 < t.starts.size(); i++) {
      size_t b = t.starts[i], e = t.starts[i + 1];
      benchmark::DoNotOptimize(normalise_line(p + b, e - b, out.data() + b, force));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes.size()));
}

void BM_normalise_line_sjis(benchmark::State& state) {
  run_normalise(state, sjis_text(), 0);
}
void BM_normalise_line_euc(benchmark::State& state) {
  run_normalise(state, euc_text(), 0);
}
void BM_normalise_line_forced_sjis(benchmark::State& state) {
  run_normalise(state, sjis_text(), 1);
}
BENCHMARK(BM_normalise_line_sjis);
BENCHMARK(BM_normalise_line_euc);
BENCHMARK(BM_normalise_line_forced_sjis);

// write_line into a buffer as large as the driver's, flushed to /dev/null:
// the cost of a flush is a system call that the kernel discards.
void BM_write_line(benchmark::State& state, int code) {
  const corpus_text& t = normalised_sjis_text();
  const unsigned char* p = bytes_of(t);
  std::vector<unsigned char> buf(256 * 1024);
  out_stream out = {open("/dev/null", O_WRONLY), buf.data(), 0, buf.size()};
  int saved = out_code;
  out_code = code;
  for (auto _ : state) {
    for (size_t i = 0; i + 1 < t.starts.size(); i++) {
      size_t b = t.starts[i], e = t.starts[i + 1];
      if (write_line(p + b, e - b, &out) < 0) state.SkipWithError("write failed");
    }
    out_flush(&out);
  }
  out_code = saved;
  close(out.fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes.size()));
}
BENCHMARK_CAPTURE(BM_write_line, sjis, OUT_SJIS);
BENCHMARK_CAPTURE(BM_write_line, euc, OUT_EUC);
BENCHMARK_CAPTURE(BM_write_line, jis83, OUT_JIS83);
BENCHMARK_CAPTURE(BM_write_line, jis78, OUT_JIS78);
BENCHMARK_CAPTURE(BM_write_line, pc, OUT_NEC);

// The driver's whole loop over a file in the page cache, output to
// /dev/null: reading, finding lines and both passes, as one job of the
// comparison sees them without the process start.
void run_stream(benchmark::State& state, const char* name, int code) {
  std::string path = corpus_path(name);
  int saved_fd = std_out.fd, saved_code = out_code;
  std_out.fd = open("/dev/null", O_WRONLY);
  out_code = code;
  int64_t bytes = 0;
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    convert_stream(fd, name);
    bytes += lseek(fd, 0, SEEK_CUR);
    close(fd);
  }
  close(std_out.fd);
  std_out.fd = saved_fd;
  out_code = saved_code;
  state.SetBytesProcessed(bytes);
}

void BM_convert_stream_sjis_to_euc(benchmark::State& state) {
  run_stream(state, "corpus.sjis", OUT_EUC);
}
void BM_convert_stream_euc_to_sjis(benchmark::State& state) {
  run_stream(state, "corpus.euc", OUT_SJIS);
}
void BM_convert_stream_sjis_to_jis(benchmark::State& state) {
  run_stream(state, "corpus.sjis", OUT_JIS83);
}
BENCHMARK(BM_convert_stream_sjis_to_euc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convert_stream_euc_to_sjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convert_stream_sjis_to_jis)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sumi

BENCHMARK_MAIN();
