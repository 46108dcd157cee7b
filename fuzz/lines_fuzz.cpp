// The plain converter: normalise_line then write_line, line by line, in every
// output code with and without -e; and the block converter the driver
// uses, at every vector level this processor runs, against them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conv/block.h"
#include "conv/kanji.h"
#include "conv/utf8.h"
#include "fuzz/fuzz.h"

using sumi_fuzz::require;

namespace {

std::string reference(const unsigned char* p, size_t n, int force) {
  std::string r;
  std::vector<unsigned char> line_out(n + 1);
  std::vector<unsigned char> buf(4 * n + 4096);
  size_t i = 0;
  while (i < n) {
    const void* nl = memchr(p + i, '\n', n - i);
    size_t end = nl ? static_cast<size_t>(static_cast<const unsigned char*>(nl) - p) + 1 : n;
    size_t len = end - i;
    sumi::out_stream out = {-1, buf.data(), 0, buf.size()};
    if (sumi::read_as_utf8(p + i, len, force)) {
      require(sumi::convert_line(p + i, len, line_out.data(), &out, force) == 0,
              "a UTF-8 line fits a buffer four times the line");
      if (sumi::out_code == sumi::OUT_UTF8)
        require(out.len == len && memcmp(buf.data(), p + i, len) == 0,
                "a UTF-8 line passes into UTF-8 unchanged");
    } else {
      size_t m = sumi::normalise_line(p + i, len, line_out.data(), force);
      require(m <= len, "the Shift-JIS form is never longer than the line");
      require(sumi::write_line(line_out.data(), m, &out) == 0,
              "write_line fits a buffer four times the line");
      if (sumi::out_code == sumi::OUT_SJIS)
        require(out.len == m && memcmp(buf.data(), line_out.data(), m) == 0,
                "Shift-JIS output is the normalised line");
    }
    r.append(reinterpret_cast<char*>(buf.data()), out.len);
    i = end;
  }
  return r;
}

// The block converter writes through a descriptor when its buffer fills;
// a scratch file catches that, so its flushing policy is its own business.
int scratch_fd() {
  static int fd = -1;
  if (fd < 0) {
    const char* tmp = getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/sumi-fuzz-XXXXXX";
    fd = mkstemp(&name[0]);
    unlink(name.c_str());
  }
  return fd;
}

std::string block(const unsigned char* p, size_t n, int force, bool tight,
                 bool through) {
  // Pad bytes that would change the result if they were not masked off.
  std::vector<unsigned char> text(n + 2 * sumi::TEXT_PAD, 0x8E);
  memcpy(text.data() + sumi::TEXT_PAD, p, n);
  for (size_t k = 0; k < sumi::TEXT_PAD; k += 2) text[k] = sumi::ESC;
  // A tight buffer makes it flush often; a roomy one lets long runs of
  // work go by without a flush.
  std::vector<unsigned char> buf(tight ? sumi::OUT_ROOM : 4 * n + 2 * sumi::OUT_ROOM);
  int fd = scratch_fd();
  require(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0, "scratch file");
  // Written through, long stretches go out straight from the text.
  sumi::out_stream out = {fd, buf.data(), 0, buf.size(), through};
  require(sumi::convert_text(text.data() + sumi::TEXT_PAD, n, &out, force) == 0 &&
              sumi::out_flush(&out) == 0,
          "convert_text writes to a file");
  off_t size = lseek(fd, 0, SEEK_END);
  std::string r(static_cast<size_t>(size), '\0');
  require(pread(fd, &r[0], r.size(), 0) == size, "scratch file read back");
  return r;
}

bool seven_bit(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] >= 0x80) return false;
  return true;
}

// How often each control byte but ESC occurs: conversion never makes,
// drops or moves one from line to line, whatever the codes.
std::vector<size_t> controls(const unsigned char* p, size_t n) {
  std::vector<size_t> r(0x20);
  for (size_t i = 0; i < n; ++i)
    if (p[i] < 0x20 && p[i] != sumi::ESC) ++r[p[i]];
  return r;
}

// Whether s is entirely well-formed UTF-8.
bool well_formed_utf8(const std::string& s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    unsigned cp;
    size_t k = p[i] < 0x80 ? 1 : sumi::utf8_sequence(p + i, s.size() - i, &cp);
    if (k == 0) return false;
    i += k;
  }
  return true;
}

size_t replacement_characters(const std::string& s) {
  size_t n = 0;
  for (size_t at = 0; (at = s.find("\xEF\xBF\xBD", at)) != std::string::npos; at += 3)
    ++n;
  return n;
}

bool has_kana_shift(const unsigned char* p, size_t n) {
  for (size_t i = 0; i + 2 < n; ++i)
    if (p[i] == sumi::ESC && p[i + 1] == '(' && p[i + 2] == 'I') return true;
  return false;
}

}  // namespace

// Which levels a run checks depends on the processor and the build, so
// the log says.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int level = 0; level < sumi::SIMD_LEVELS; ++level)
    fprintf(stderr, "lines_fuzz: level %s %s\n", sumi::simd_level_name(level),
            sumi::simd_supported(level)
                ? "checked"
                : "skipped, not in this build or not on this processor");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // ESC ( I shifts 7-bit bytes into half-width katakana, which stay
  // 8-bit bytes in every code.
  bool in_7bit = seven_bit(data, size) && !has_kana_shift(data, size);
  const std::vector<size_t> in_controls = controls(data, size);
  // Each run reads UTF-8 lines or not, as -u would say.
  sumi::read_utf8 = size % 2;
  for (int force = 0; force <= 1; ++force) {
    for (int code = sumi::OUT_SJIS; code <= sumi::OUT_UTF8; ++code) {
      sumi::out_code = code;
      sumi::lost_chars = 0;
      std::string want = reference(data, size, force);
      const size_t want_lost = sumi::lost_chars;
      const unsigned char* w = reinterpret_cast<const unsigned char*>(want.data());
      if (in_7bit && code >= sumi::OUT_JIS83 && code <= sumi::OUT_NEC)
        require(seven_bit(w, want.size()),
                "7-bit input gives 7-bit jis83, jis78 and pc output");
      require(controls(w, want.size()) == in_controls,
              "every control byte but ESC comes out as often as it went in");
      if (code == sumi::OUT_UTF8) {
        require(well_formed_utf8(want), "-o utf8 writes well-formed UTF-8");
        // Shift-JIS holds no U+FFFD: each one written is one counted.
        if (force)
          require(replacement_characters(want) == want_lost,
                  "every U+FFFD written is counted");
      }
      for (int level = 0; level < sumi::SIMD_LEVELS; ++level) {
        if (!sumi::set_simd_level(level)) continue;
        sumi::lost_chars = 0;
        require(block(data, size, force, size % 4 == 1, size % 8 >= 4) == want,
                "the block converter agrees with the plain converter");
        require(sumi::lost_chars == want_lost,
                "the block converter counts the replacements it writes");
      }
    }
  }
  return 0;
}
