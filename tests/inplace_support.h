// What the tests of in-place conversion share on every platform: sample
// files, the refusal message, and the search for new files left behind.
#ifndef SUMI_TESTS_INPLACE_SUPPORT_H
#define SUMI_TESTS_INPLACE_SUPPORT_H

#include <string>
#include <vector>

#include "tests/run.h"

namespace sumi_test {

// Two kanji before the katakana, so that the EUC line, whose SS2 and
// katakana count for Shift-JIS, is still read as EUC.
extern const std::string SAMPLE_SJIS;
extern const std::string SAMPLE_EUC;

// Options that run the program in dir.
run_options in_dir(const temp_dir& dir);

// The message of a file that could not be written back.
std::string cant_write(const std::string& name);

// The new files (names holding ".sumi-") anywhere below dir: whatever a
// run did, none may be left.
std::vector<std::string> leftovers(const temp_dir& dir);

}  // namespace sumi_test

#endif
