// What the in-process tests of the converter share: the characters they
// build text from, the plain converter line by line as the reference, the
// block converter's levels, what goes to a descriptor, and one guard over
// the program-wide settings.  Running the built program is tests/run.h.
#ifndef SUMI_TESTS_SUPPORT_H
#define SUMI_TESTS_SUPPORT_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace sumi_test {

// The Shift-JIS bytes of the JIS X 0208 character at row and cell bytes
// 0x21-0x7E.
std::string sjis_char(unsigned row, unsigned cell);

// The bytes of s as "88 9F 0A", so that a failed comparison shows them.
std::string hex(const std::string& s);

// s as the converters take it.
inline const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// normalise_line on line: its Shift-JIS form.
std::string to_sjis(const std::string& line, int force_sjis = 0);

// write_line of a Shift-JIS line in output code code.
std::string encode(const std::string& sjis, int code);

// The plain converter on one line (convert_line), as sumi converts it.
std::string convert(const std::string& line, int code, int force_sjis = 0);

// A whole text, line by line (each up to and including its newline), as
// sumi converts a stream.
std::string convert_text(const std::string& text, int code,
                         int force_sjis = 0);

// convert_text, with the replacements it counted in *lost.
std::string convert_text_counted(const std::string& text, int code,
                                 int force_sjis, size_t* lost);

// The block converter (convert_text of conv/block.h) at the level in use
// on text, between pads that would change the result if a pass looked
// past either end; the replacements it counted in *lost.  before, if not
// empty, ends the pad before the text.
std::string block_convert(const std::string& text, int code, int force_sjis,
                          size_t* lost, const std::string& before = "");

// A Shift-JIS line as UTF-8 (write_utf8_line), and a UTF-8 line in
// Shift-JIS (normalise_utf8_line); lost_chars counts the replacements.
std::string sjis_to_utf8(const std::string& sjis);
std::string utf8_to_sjis(const std::string& line);

// The block converter's levels that this build and processor run, lowest
// first.  The first call in a process prints which levels the tests run
// and which they skip, so that a log shows what a pass was worth.
std::vector<int> simd_levels();

// The names of the levels this build and processor run (supported true)
// or lack, separated by blanks; "none" when there are none.
std::string simd_level_names(bool supported);

// A temporary file, removed when closed.  Throws if none can be made.
FILE* temp_file();

// What body writes to the descriptor it is given, a temporary file's, in
// the test's newline form (written_text).
std::string written_to_file(const std::function<void(int fd)>& body);

// What body writes to descriptor target (2 for messages), which goes to a
// temporary file meanwhile.
std::string written_to_descriptor(int target,
                                  const std::function<void()>& body);

// Saves every program-wide setting the tests change (read_size, long_line,
// the SIMD level, out_code, read_utf8, force_sjis, lost_chars and
// std_out's descriptor) and puts them back when it goes out of scope.
class settings_guard {
 public:
  settings_guard();
  ~settings_guard();
  settings_guard(const settings_guard&) = delete;
  settings_guard& operator=(const settings_guard&) = delete;

 private:
  size_t read_size_, long_line_, lost_chars_;
  int level_, out_code_, read_utf8_, force_sjis_, out_fd_;
};

// Generated lines of ASCII other than ESC and newline and of JIS X 0208
// characters in Shift-JIS, in runs, so that kanji runs start and end
// anywhere; a newline at the end or not.  A fixed seed makes a failure
// repeatable.
struct line_maker {
  std::mt19937 rng;
  explicit line_maker(unsigned seed) : rng(seed) {}

  unsigned pick(unsigned lo, unsigned hi) {
    return std::uniform_int_distribution<unsigned>(lo, hi)(rng);
  }

  // first_row..last_row bound the JIS rows of the double-byte characters.
  std::string line(unsigned first_row = 0x21, unsigned last_row = 0x7E);
};

}  // namespace sumi_test

#endif
