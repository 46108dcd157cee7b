// Round trips through the built program (POSIX: the lines hold CR and
// Ctrl-Z, which a text mode would change).
#include <string>

#include "gtest/gtest.h"
#include "tests/run.h"
#include "tests/support.h"

namespace sumi {
namespace {

using sumi_test::line_maker;
using sumi_test::sjis_char;

// The round trips through the built program, on whole files of lines that
// each hold a common character.
TEST(RoundTrip, ThroughTheProgram) {
  line_maker gen(9);
  std::string sjis;
  for (int i = 0; i < 3000; ++i) {
    std::string line = gen.line();
    line.insert(0, sjis_char(gen.pick(0x21, 0x4F), gen.pick(0x21, 0x7E)));
    if (line.back() != '\n') line += '\n';
    sjis += line;
  }
  for (const char* code : {"euc", "jis83", "jis78", "pc"}) {
    sumi_test::run_options opts;
    opts.input = sjis;
    auto there = sumi_test::run_sumi({"-o", code}, opts);
    ASSERT_EQ(there.status, 0) << code << there.err;
    EXPECT_NE(there.out, sjis);
    opts.input = there.out;
    auto back = sumi_test::run_sumi({}, opts);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(back.out == sjis) << code;
  }
}

}  // namespace
}  // namespace sumi
