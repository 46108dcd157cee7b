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
};

// Runs the built sumi with args (entry 0 is supplied).
run_result run_sumi(const std::vector<std::string>& args,
                    const run_options& options = run_options());

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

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
