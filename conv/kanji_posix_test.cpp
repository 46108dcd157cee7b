// write_line's failures, where a device refuses every write (POSIX:
// /dev/full).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "conv/kanji.h"
#include "tests/support.h"

namespace sumi {
namespace {

// Pushes one seven-byte line through an eight-byte buffer in three output codes and expects -1
// from whichever call first has to flush.
TEST(WriteLine, FailedWriteIsReported) {
  sumi_test::settings_guard keep;
  FILE* f = fopen("/dev/full", "w");
  ASSERT_NE(f, nullptr);
  unsigned char buf[8];
  std::string line = "\x88\x9F\x88\x9F\x88\x9F\n";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line.data());
  for (int code : {OUT_SJIS, OUT_EUC, OUT_JIS83}) {
    out_stream out = {fileno(f), buf, 0, sizeof buf};
    out_code = code;
    int r = write_line(p, line.size(), &out);
    // In OUT_SJIS the first call only buffers 7 of 8 bytes and returns 0; the second overflows and
    // flushes.
    if (r == 0) r = write_line(p, line.size(), &out);
    // A failed flush still empties the buffer, so flushing again after -1 would return 0 and hide
    // the failure.
    if (r == 0) r = out_flush(&out);
    EXPECT_EQ(r, -1) << "code " << code;
  }
  fclose(f);
}

}  // namespace
}  // namespace sumi
