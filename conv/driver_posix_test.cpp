// The driver where POSIX shows what it does with bytes and files: no text
// mode, so CR LF and Ctrl-Z pass as they are; a directory that opens but
// cannot be read; and /dev/full.  platform/win32_test.cpp shows the same
// the Windows way.
#include <gtest/gtest.h>

#include <string>

#include "tests/run.h"

namespace sumi {
namespace {

using sumi_test::expect_run;
using sumi_test::run_options;
using sumi_test::run_result;
using sumi_test::run_sumi;
using sumi_test::temp_dir;
using sumi_test::with_input;
using sumi_test::write_file;

const std::string prog = sumi_test::sumi_name();

TEST(Driver, BytesPassThrough) {
  // CR LF, Ctrl-Z and NUL are ordinary bytes; NUL does not end a line.
  std::string in("a\r\n\x1A" "b\0\xB0\xA1\xB0\xA1\0tail", 16);
  std::string out("a\r\n\x1A" "b\0\x88\x9F\x88\x9F\0tail", 16);
  expect_run(run_sumi({}, with_input(in)), out, "", 0);
  expect_run(run_sumi({}, with_input("")), "", "", 0);
}

TEST(Driver, FailureAfterEarlierOutput) {
  temp_dir d;
  write_file(d / "a", "first\n");
  // a file that cannot be opened
  expect_run(run_sumi({d / "a", d / "missing", d / "a"}), "first\n",
             prog + ": can't open `" + (d / "missing") + "'.\n", 1);
  // a directory opens but cannot be read
  expect_run(run_sumi({d / "a", d.path(), d / "a"}), "first\n",
             prog + ": can't read `" + d.path() + "'.\n", 1);
}

TEST(Driver, WriteErrorIsFatal) {
  run_options o = with_input("line\n");
  o.stdout_path = "/dev/full";
  run_result r = run_sumi({}, o);
  EXPECT_EQ(r.err, prog + ": can't write `<stdout>'.\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace sumi
