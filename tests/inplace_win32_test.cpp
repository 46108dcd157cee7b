// Converting files in place the Windows way, as far as wine shows it: text
// mode on both sides, the attributes that must survive the replacement,
// a read-only file, and Shift-JIS names whose second byte is a backslash.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/inplace_support.h"
#include "tests/run.h"

namespace sumi {
namespace {

namespace fs = std::filesystem;
using sumi_test::read_file;
using sumi_test::run_options;
using sumi_test::run_result;
using sumi_test::run_sumi;
using sumi_test::temp_dir;
using sumi_test::write_file;

const std::string SJIS_CRLF = "\x93\xFA\x96\x7B\r\nabc\r\n";
const std::string EUC_CRLF = "\xC6\xFC\xCB\xDC\r\nabc\r\n";


// CR LF in, CR LF out; a file of CR LF lines that the conversion leaves
// alone is not touched, and a bare newline is written as CR LF once the
// file changes.
TEST(InPlaceWin, TextModeBothWays) {
  temp_dir dir;
  write_file(dir / "crlf", SJIS_CRLF);
  write_file(dir / "bare", "\x93\xFA\x96\x7B\nabc\n");
  write_file(dir / "euc", EUC_CRLF);
  run_result r = run_sumi({"-i", "-o", "euc", "crlf", "bare", "euc"}, sumi_test::in_dir(dir));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / "crlf"), EUC_CRLF);
  EXPECT_EQ(read_file(dir / "bare"), EUC_CRLF);
  EXPECT_EQ(read_file(dir / "euc"), EUC_CRLF);
  EXPECT_TRUE(sumi_test::leftovers(dir).empty());
}

// The replacement keeps the old file's hidden and archive attributes.
TEST(InPlaceWin, AttributesAreKept) {
  temp_dir dir;
  write_file(dir / "hidden", SJIS_CRLF);
  DWORD wanted = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesA((dir / "hidden").c_str(), wanted));
  run_result r = run_sumi({"-i", "-o", "euc", "hidden"}, sumi_test::in_dir(dir));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / "hidden"), EUC_CRLF);
  DWORD a = GetFileAttributesA((dir / "hidden").c_str());
  EXPECT_EQ(a & (wanted | FILE_ATTRIBUTE_READONLY), wanted);
  EXPECT_TRUE(sumi_test::leftovers(dir).empty());
}

// Windows lets nobody replace a read-only file: refused, and left as it
// was, unless the conversion leaves it alone anyway.
TEST(InPlaceWin, ReadOnlyFile) {
  temp_dir dir;
  write_file(dir / "ro", SJIS_CRLF);
  ASSERT_TRUE(SetFileAttributesA((dir / "ro").c_str(), FILE_ATTRIBUTE_READONLY));
  run_result r = run_sumi({"-i", "-o", "euc", "ro"}, sumi_test::in_dir(dir));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, sumi_test::sumi_name() + ": can't write `ro'.\n");
  EXPECT_EQ(read_file(dir / "ro"), SJIS_CRLF);
  r = run_sumi({"-i", "ro"}, sumi_test::in_dir(dir));
  EXPECT_EQ(r.status, 0);
  SetFileAttributesA((dir / "ro").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(sumi_test::leftovers(dir).empty());
}

// 0x95 0x5C is one character; its second byte is no directory separator,
// so the new file is made beside the old one, in the same directory.
TEST(InPlaceWin, ShiftJisNameWithBackslashByte) {
  temp_dir dir;
  const std::string name = "\x95\x5C.txt";
  ASSERT_TRUE(CreateDirectoryA((dir / "\x95\x5C").c_str(), nullptr));
  write_file(dir / name, SJIS_CRLF);
  write_file(dir / ("\x95\x5C\\" + name), SJIS_CRLF);
  run_result r = run_sumi({"-i", "-o", "euc", name, "\x95\x5C\\" + name}, sumi_test::in_dir(dir));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / name), EUC_CRLF);
  EXPECT_EQ(read_file(dir / ("\x95\x5C\\" + name)), EUC_CRLF);
  EXPECT_TRUE(sumi_test::leftovers(dir).empty());
}

// TerminateProcess, Windows' kill -9, at several points of a large file:
// the file is afterwards either its old self or its whole conversion, with
// at most one new file beside it.
TEST(InPlaceWin, TerminatedAnywhere) {
  temp_dir dir;
  std::string big, converted;
  while (big.size() < 16 * 1024 * 1024) {
    big += SJIS_CRLF + "and a line of ASCII\r\n";
    converted += EUC_CRLF + "and a line of ASCII\r\n";
  }
  int caught = 0;
  for (int quarter = 0; quarter < 4; ++quarter) {
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    write_file(dir / "big", big);
    std::string line = "\"" + sumi_test::sumi_name() + "\" -i -o euc big";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0,
                               nullptr, dir.path().c_str(), &si, &pi));
    uintmax_t at = converted.size() / 4 * quarter;
    bool seen = false;
    for (int wait = 0; wait < 30000 && !seen; ++wait) {
      for (const auto& e : fs::directory_iterator(dir.path())) {
        std::error_code ec;
        if (e.path().filename().string().find(".sumi-") != std::string::npos &&
            fs::file_size(e.path(), ec) >= at && !ec)
          seen = true;
      }
      if (!seen && WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
    }
    if (seen) ++caught;
    TerminateProcess(pi.hProcess, 9);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::string now = read_file(dir / "big");
    EXPECT_TRUE(now == big || now == converted) << quarter;
    int left = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().find(".big.sumi-") == 0) ++left;
    EXPECT_LE(left, 1) << quarter;
  }
  EXPECT_GE(caught, 2) << "sumi was too quick to be caught";
}

}  // namespace
}  // namespace sumi
