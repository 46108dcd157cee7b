// Helpers for tests that run the built sumi or touch the file system.
#ifndef SUMI_TESTS_RUN_H
#define SUMI_TESTS_RUN_H

#include <string>
#include <vector>

namespace sumi_test {

struct run_result {
  std::string out;
  std::string err;
  int status;  // exit status, or 128 + signal
};

struct run_options {
  std::string input;        // standard input
  std::string cwd;          // working directory, if not empty
  std::string stdout_path;  // standard output to this file instead
  std::vector<std::string> env;  // extra NAME=value entries
  std::string program;      // a copy of sumi to run instead of the built one
  // Where the program reads and writes text mode (Windows), input and
  // output are exchanged as lines: the test's newlines reach the program
  // as CR LF, and its CR LF come back as newlines (a newline without its
  // CR fails the test).  Set this to exchange the bytes as they are.
  bool binary = false;
};

// Options that give the program input on its standard input.
run_options with_input(const std::string& input);

// Expects the run to have written out and err and ended with status.
void expect_run(const run_result& r, const std::string& out,
                const std::string& err, int status);

// Runs the built sumi with args (entry 0 is supplied).  Where the program
// reads its own command line (Windows), each argument is written so that
// its splitting gives the argument back as it stands: blanks and quote
// characters quoted, wildcards and braces left to act as they do where
// the shell hands over the words.
run_result run_sumi(const std::vector<std::string>& args,
                    const run_options& options = run_options());

// Windows only: runs the built sumi.exe with exactly this command tail
// after its quoted path, so that quotes, escapes and braces reach the
// program's own tokenizer unchanged.
run_result run_sumi_line(const std::string& tail,
                         const run_options& options = run_options());

// Entry 0 as the built sumi receives it and prints it in front of its
// messages: its path as the platform gives it, in lower case.
std::string sumi_name();

// Bytes that the platform layer wrote, in the test's newline form: as
// they are where there is no text mode; with the CR of every CR LF taken
// out where output is written in text mode (a newline without its CR
// fails the test).
std::string written_text(const std::string& bytes);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

// Where temporary directories are made: the system's own, spelled as the
// platform spells expanded names (in lower case where names have no case),
// so that tests can build the names they expect from it.
std::string temp_base();

// A fresh directory that is removed with everything in it at the end.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

}  // namespace sumi_test

#endif
