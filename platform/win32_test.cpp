#include <gtest/gtest.h>

#include "tests/run.h"

namespace sumi {
namespace {

TEST(Win32, Starts) {
  auto r = sumi_test::run_sumi({"-V"}, {});
  EXPECT_EQ(r.err, "sumi ver. 0.4\n");
}

}  // namespace
}  // namespace sumi
