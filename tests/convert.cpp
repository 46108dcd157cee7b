/*
 * Runs the converter's line functions in memory, so that a test gets the result back as a string.
 * Each call has its own buffers, sized from the input, and a result the converter should not give
 * is thrown as std::logic_error. The output code is shared state in sumi::out_code, which encode
 * and convert set for one call and then put back. convert_text feeds convert one line at a time.
 */
#include "tests/convert.h"

#include <stdexcept>
#include <vector>

#include "conv/kanji.h"
#include "conv/utf8.h"

namespace sumi_test {

std::string to_sjis(const std::string& line, int force_sjis) {
  // The spare byte keeps the buffer non-empty for an empty line.
  std::vector<unsigned char> out(line.size() + 1);
  size_t n = sumi::normalise_line(
      reinterpret_cast<const unsigned char*>(line.data()), line.size(),
      out.data(), force_sjis);
  // The result may be shorter than the line but never longer, which is what lets a caller size the
  // buffer from the input.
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
  // Restored before the result is checked, so the throw below does not leave the next test with
  // this code.
  sumi::out_code = saved;
  if (r < 0) throw std::logic_error("write_line failed on a buffer");
  return std::string(buf.begin(), buf.begin() + out.len);
}

std::string convert(const std::string& line, int code, int force_sjis) {
  // Working space for the first pass; the finished bytes go to buf.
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
    // The newline stays with its line, and a last line without one still counts: "a\nb" gives
    // "a\n", then "b".
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    r += convert(text.substr(i, end - i), code, force_sjis);
    i = end;
  }
  return r;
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
  // UTF-8 spends three bytes on a kanji that takes two in Shift-JIS, so a longer result means an
  // error.
  if (n > line.size()) throw std::logic_error("normalise_utf8_line grew a line");
  return std::string(out.begin(), out.begin() + n);
}

}  // namespace sumi_test
