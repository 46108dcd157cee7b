#include "tests/inplace_support.h"

#include <filesystem>

namespace sumi_test {

const std::string SAMPLE_SJIS =
    "\x93\xFA\x96\x7B\x8C\xEA abc\n\x88\x9F\x88\x9Fx\xB1\n";
const std::string SAMPLE_EUC =
    "\xC6\xFC\xCB\xDC\xB8\xEC abc\n\xB0\xA1\xB0\xA1x\x8E\xB1\n";

run_options in_dir(const temp_dir& dir) {
  run_options o;
  o.cwd = dir.path();
  return o;
}

std::string cant_write(const std::string& name) {
  return sumi_name() + ": can't write `" + name + "'.\n";
}

std::vector<std::string> leftovers(const temp_dir& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    if (e.path().filename().string().find(".sumi-") != std::string::npos)
      found.push_back(e.path().string());
  return found;
}

}  // namespace sumi_test
