#include "tests/support.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "conv/block.h"
#include "conv/driver.h"
#include "conv/kanji.h"
#include "conv/utf8.h"
#include "tests/run.h"

namespace sumi_test {

std::string sjis_char(unsigned row, unsigned cell) {
  sumi::byte_pair p = sumi::jis_to_sjis(row, cell);
  return {static_cast<char>(p.first), static_cast<char>(p.second)};
}

std::string hex(const std::string& s) {
  std::string r;
  char b[4];
  for (unsigned char c : s) {
    snprintf(b, sizeof b, r.empty() ? "%02X" : " %02X", c);
    r += b;
  }
  return r;
}

std::string to_sjis(const std::string& line, int force_sjis) {
  std::vector<unsigned char> out(line.size() + 1);
  size_t n = sumi::normalise_line(
      reinterpret_cast<const unsigned char*>(line.data()), line.size(),
      out.data(), force_sjis);
  if (n > line.size()) throw std::logic_error("normalise_line grew a line");
  return std::string(out.begin(), out.begin() + n);
}

std::string encode(const std::string& sjis, int code) {
  // Big enough that write_line never flushes: every input byte becomes at
  // most a shift sequence and its own byte, or two bytes for two.
  std::vector<unsigned char> buf(sjis.size() * 4 + 4096);
  sumi::out_stream out = {-1, buf.data(), 0, buf.size()};
  int saved = sumi::out_code;
  sumi::out_code = code;
  int r = sumi::write_line(reinterpret_cast<const unsigned char*>(sjis.data()),
                           sjis.size(), &out);
  sumi::out_code = saved;
  if (r < 0) throw std::logic_error("write_line failed on a buffer");
  return std::string(buf.begin(), buf.begin() + out.len);
}

std::string convert(const std::string& line, int code, int force_sjis) {
  std::vector<unsigned char> scratch(line.size() + 1);
  std::vector<unsigned char> buf(line.size() * 4 + 4096);
  sumi::out_stream out = {-1, buf.data(), 0, buf.size()};
  int saved = sumi::out_code;
  sumi::out_code = code;
  int r = sumi::convert_line(
      reinterpret_cast<const unsigned char*>(line.data()), line.size(),
      scratch.data(), &out, force_sjis);
  sumi::out_code = saved;
  if (r < 0) throw std::logic_error("convert_line failed on a buffer");
  return std::string(buf.begin(), buf.begin() + out.len);
}

std::string convert_text(const std::string& text, int code, int force_sjis) {
  std::string r;
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    r += convert(text.substr(i, end - i), code, force_sjis);
    i = end;
  }
  return r;
}

std::string convert_text_counted(const std::string& text, int code,
                                 int force_sjis, size_t* lost) {
  sumi::lost_chars = 0;
  std::string r = convert_text(text, code, force_sjis);
  *lost = sumi::lost_chars;
  sumi::lost_chars = 0;
  return r;
}

std::string block_convert(const std::string& text, int code, int force_sjis,
                          size_t* lost, const std::string& before) {
  // Lead bytes, EUC bytes and the start of a shift sequence.
  const std::string hostile = "\x82\xA4\x1B$B\x9F\xE0\xA1\xE6";
  std::string pad;
  while (pad.size() < sumi::TEXT_PAD) pad += hostile;
  pad.resize(sumi::TEXT_PAD);
  std::string padded = pad.substr(before.size()) + before + text + pad;
  std::vector<unsigned char> buf(text.size() * 4 + sumi::OUT_ROOM);
  sumi::out_stream out = {-1, buf.data(), 0, buf.size()};
  int saved = sumi::out_code;
  sumi::out_code = code;
  sumi::lost_chars = 0;
  int r = sumi::convert_text(
      reinterpret_cast<const unsigned char*>(padded.data()) + sumi::TEXT_PAD,
      text.size(), &out, force_sjis);
  *lost = sumi::lost_chars;
  sumi::lost_chars = 0;
  sumi::out_code = saved;
  if (r < 0) throw std::logic_error("convert_text failed on a buffer");
  return std::string(buf.begin(), buf.begin() + out.len);
}

std::string sjis_to_utf8(const std::string& sjis) {
  // Three bytes at most for each byte: never flushed.
  std::vector<unsigned char> buf(sjis.size() * 3 + 16);
  sumi::out_stream out = {-1, buf.data(), 0, buf.size()};
  if (sumi::write_utf8_line(reinterpret_cast<const unsigned char*>(sjis.data()),
                            sjis.size(), &out) < 0)
    throw std::logic_error("write_utf8_line failed on a buffer");
  return std::string(buf.begin(), buf.begin() + out.len);
}

std::string utf8_to_sjis(const std::string& line) {
  std::vector<unsigned char> out(line.size() + 1);
  size_t n = sumi::normalise_utf8_line(
      reinterpret_cast<const unsigned char*>(line.data()), line.size(),
      out.data());
  if (n > line.size()) throw std::logic_error("normalise_utf8_line grew a line");
  return std::string(out.begin(), out.begin() + n);
}

std::string simd_level_names(bool supported) {
  std::string r;
  for (int level = 0; level < sumi::SIMD_LEVELS; ++level) {
    if (sumi::simd_supported(level) != supported) continue;
    if (!r.empty()) r += ' ';
    r += sumi::simd_level_name(level);
  }
  return r.empty() ? "none" : r;
}

std::vector<int> simd_levels() {
  static bool told = false;
  if (!told) {
    printf("block converter levels run: %s; skipped, not in this build or "
           "not on this processor: %s\n",
           simd_level_names(true).c_str(), simd_level_names(false).c_str());
    fflush(stdout);
    told = true;
  }
  std::vector<int> r;
  for (int level = 0; level < sumi::SIMD_LEVELS; ++level)
    if (sumi::simd_supported(level)) r.push_back(level);
  return r;
}

FILE* temp_file() {
  // The Windows runtime's tmpfile fails now and then when test programs
  // run side by side (one call in eight, four programs at once under
  // wine), as they reach for the same names; a call made again succeeds.
  for (int tries = 0; tries < 100; ++tries)
    if (FILE* f = tmpfile()) return f;
  throw std::runtime_error("cannot make a temporary file");
}

std::string written_to_file(const std::function<void(int fd)>& body) {
  FILE* f = temp_file();
  body(fileno(f));
  // Everything went to the descriptor; the stream only reads it back.
  rewind(f);
  std::string r;
  char chunk[4096];
  while (size_t n = fread(chunk, 1, sizeof chunk, f)) r.append(chunk, n);
  fclose(f);
  return written_text(r);
}

std::string written_to_descriptor(int target,
                                  const std::function<void()>& body) {
  return written_to_file([&](int fd) {
    int saved = dup(target);
    dup2(fd, target);
    body();
    dup2(saved, target);
    close(saved);
  });
}

settings_guard::settings_guard()
    : read_size_(sumi::read_size),
      long_line_(sumi::long_line),
      lost_chars_(sumi::lost_chars),
      level_(sumi::simd_level()),
      out_code_(sumi::out_code),
      read_utf8_(sumi::read_utf8),
      force_sjis_(sumi::force_sjis),
      out_fd_(sumi::std_out.fd) {}

settings_guard::~settings_guard() {
  sumi::read_size = read_size_;
  sumi::long_line = long_line_;
  sumi::lost_chars = lost_chars_;
  sumi::set_simd_level(level_);
  sumi::out_code = out_code_;
  sumi::read_utf8 = read_utf8_;
  sumi::force_sjis = force_sjis_;
  sumi::std_out.fd = out_fd_;
}

std::string line_maker::line(unsigned first_row, unsigned last_row) {
  std::string s;
  unsigned runs = pick(0, 8);
  for (unsigned r = 0; r < runs; ++r) {
    unsigned n = pick(1, 6);
    bool kanji = pick(0, 1);
    for (unsigned i = 0; i < n; ++i) {
      if (kanji) {
        s += sjis_char(pick(first_row, last_row), pick(0x21, 0x7E));
      } else {
        unsigned b;
        do b = pick(0, 0x7F);
        while (b == sumi::ESC || b == '\n');
        s += static_cast<char>(b);
      }
    }
  }
  if (pick(0, 3)) s += '\n';
  return s;
}

}  // namespace sumi_test
