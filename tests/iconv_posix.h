// The C library's iconv(3) as the reference converter of the cross-checks
// (POSIX only: glibc's tables are what sumi's are measured against).
#ifndef SUMI_TESTS_ICONV_POSIX_H
#define SUMI_TESTS_ICONV_POSIX_H

#include <iconv.h>

#include <string>

namespace sumi_test {

// One conversion at a time through iconv, from a fresh state each time.
class iconv_converter {
 public:
  iconv_converter(const char* to, const char* from);
  ~iconv_converter();
  iconv_converter(const iconv_converter&) = delete;
  iconv_converter& operator=(const iconv_converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The output bytes, or "" when iconv has no mapping for some of the
  // input (or would need more of it).
  std::string operator()(const std::string& in);

 private:
  iconv_t cd_;
};

// A conversion's bytes as a failure shows them (hex), "(no mapping)" for
// the empty answer of an iconv that has none.
std::string shown(const std::string& bytes);

}  // namespace sumi_test

#endif
