#include "tests/iconv_posix.h"

#include <vector>

#include "tests/support.h"

namespace sumi_test {

iconv_converter::iconv_converter(const char* to, const char* from)
    : cd_(iconv_open(to, from)) {}

iconv_converter::~iconv_converter() {
  if (ok()) iconv_close(cd_);
}

std::string iconv_converter::operator()(const std::string& in) {
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  std::string buf = in;
  std::vector<char> out(in.size() * 4 + 16);
  char* ip = &buf[0];
  size_t il = buf.size();
  char* op = out.data();
  size_t ol = out.size();
  if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il)
    return "";
  return std::string(out.data(), out.size() - ol);
}

std::string shown(const std::string& bytes) {
  return bytes.empty() ? "(no mapping)" : hex(bytes);
}

}  // namespace sumi_test
