// In-process use of the converter's two passes on one line, for tests that
// check properties over many generated lines.
#ifndef SUMI_TESTS_CONVERT_H
#define SUMI_TESTS_CONVERT_H

#include <string>

namespace sumi_test {

// normalise_line on line: its Shift-JIS form.
std::string to_sjis(const std::string& line, int force_sjis = 0);

// write_line of a Shift-JIS line in output code code.
std::string encode(const std::string& sjis, int code);

// Both passes, as sumi converts one line.
std::string convert(const std::string& line, int code, int force_sjis = 0);

// A whole text, line by line (each up to and including its newline), as
// sumi converts a stream.
std::string convert_text(const std::string& text, int code, int force_sjis = 0);

// A Shift-JIS line as UTF-8 (write_utf8_line), and a UTF-8 line in
// Shift-JIS (normalise_utf8_line); lost_chars counts the replacements.
std::string sjis_to_utf8(const std::string& sjis);
std::string utf8_to_sjis(const std::string& line);

}  // namespace sumi_test

#endif
