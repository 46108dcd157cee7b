#include "tests/run.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "gtest/gtest.h"

namespace sumi_test {

run_options with_input(const std::string& input) {
  run_options o;
  o.input = input;
  return o;
}

void expect_run(const run_result& r, const std::string& out,
                const std::string& err, int status) {
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.status, status);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + path);
}

temp_dir::temp_dir() {
  static std::mt19937_64 random{std::random_device{}()};
  std::filesystem::path base = temp_base();
  for (int tries = 0; tries < 100; ++tries) {
    std::ostringstream name;
    name << "sumi-test-" << std::hex << random();
    std::filesystem::path p = base / name.str();
    // create_directory is false when the name is taken: try another.
    if (std::filesystem::create_directory(p)) {
      path_ = p.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

temp_dir::~temp_dir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace sumi_test
