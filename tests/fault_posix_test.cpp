// The conversion program under hostile conditions on POSIX: standard
// streams closed or full, operands that are no regular file, binary and
// huge input, many operands, and too little memory.  Each case states what
// must come out; every run has a deadline, so a hang fails.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "conv/kanji.h"
#include "gtest/gtest.h"
#include "platform/platform.h"
#include "tests/hostile_posix.h"
#include "tests/inplace_support.h"
#include "tests/run.h"
#include "tests/spawn_posix.h"
#include "tests/support.h"

namespace sumi {
namespace {

using sumi_test::hostile;
using sumi_test::outcome;
using sumi_test::run_hostile;
using sumi_test::sjis_char;
using sumi_test::spawn;
using sumi_test::temp_dir;

const char CANT_WRITE[] = "sumi: can't write `<stdout>'.\n";

const std::string SJIS_LINE = "abc" + sjis_char(0x30, 0x21) + "def\n";
const std::string EUC_LINE = "abc\xB0\xA1" "def\n";

TEST(Fault, StandardOutputClosed) {
  temp_dir dir;
  sumi_test::write_file(dir / "a", SJIS_LINE);
  // Nothing must reach the input file through descriptor 1, whatever the
  // output code; the write fails, and says so.
  for (const char* code : {"euc", "jis83"}) {
    hostile h;
    h.args = {"-o", code, dir / "a"};
    h.stdout_closed = true;
    outcome r = run_hostile(h);
    EXPECT_EQ(r.status, 1) << code;
    EXPECT_EQ(r.err, CANT_WRITE) << code;
    EXPECT_EQ(sumi_test::read_file(dir / "a"), SJIS_LINE) << code;
  }
  hostile h;  // and from standard input
  h.stdin_path = dir / "a";
  h.stdout_closed = true;
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, CANT_WRITE);
}

// The guarantee behind that, seen from inside: once the standard streams
// are set up, a file opened for reading never gets descriptor 1, and
// descriptor 1 still refuses output.
TEST(Fault, ClosedStandardOutputIsNeverReused) {
  temp_dir dir;
  sumi_test::write_file(dir / "a", SJIS_LINE);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(1);
    platform_init_stdio();
    int fd = platform_open_read((dir / "a").c_str());
    bool ok = fd > 2 && platform_write(1, "x", 1) < 0;
    _exit(ok ? 0 : 1);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  EXPECT_EQ(sumi_test::read_file(dir / "a"), SJIS_LINE);
}

TEST(Fault, StandardOutputFull) {
  temp_dir dir;
  sumi_test::write_file(dir / "small", SJIS_LINE);
  std::string big;
  while (big.size() < 3 * 1024 * 1024) big += SJIS_LINE;
  sumi_test::write_file(dir / "big", big);
  // A small input fails at the final flush, a big one in the middle of the
  // stream; either way one message, once, and status 1.
  for (const char* name : {"small", "big"}) {
    for (const char* code : {"sjis", "euc", "pc"}) {
      hostile h;
      if (strcmp(code, "sjis") != 0) h.args = {"-o", code};
      h.args.push_back(dir / name);
      h.stdout_path = "/dev/full";
      outcome r = run_hostile(h);
      EXPECT_EQ(r.status, 1) << name << " " << code;
      EXPECT_EQ(r.err, CANT_WRITE) << name << " " << code;
    }
  }
}

// SIGPIPE keeps its default action: a reader that goes away ends sumi at
// once, as it ends every filter in a pipeline.
TEST(Fault, ReaderGoesAway) {
  temp_dir dir;
  std::string big;
  while (big.size() < 4 * 1024 * 1024) big += SJIS_LINE;
  sumi_test::write_file(dir / "big", big);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t pid = spawn(SUMI_EXE, {SUMI_EXE, dir / "big"}, [&] {
    signal(SIGPIPE, SIG_DFL);
    dup2(p[1], 1);
    close(p[0]);
    close(p[1]);
  });
  close(p[1]);
  char buf[16];
  ASSERT_GT(read(p[0], buf, sizeof buf), 0);
  close(p[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st));
  EXPECT_EQ(WTERMSIG(st), SIGPIPE);
}

// A directory among the operands cannot be read: what came before it is
// written out, then the message, status 1, and nothing after it.
TEST(Fault, DirectoryOperand) {
  temp_dir dir;
  sumi_test::write_file(dir / "a", EUC_LINE);
  sumi_test::write_file(dir / "b", "never\n");
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
  hostile h;
  h.args = {"a", "d", "b"};
  h.cwd = dir.path();
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "abc" + sjis_char(0x30, 0x21) + "def\n");
  EXPECT_EQ(r.err, "sumi: can't read `d'.\n");
}

// An executable is just bytes: the output is the line-by-line conversion
// of every byte of it, NUL bytes and all, in every output code.
TEST(Fault, BinaryInput) {
  std::string exe = sumi_test::read_file(SUMI_EXE);
  ASSERT_GT(exe.size(), 10000u);
  for (int code = OUT_SJIS; code <= OUT_NEC; ++code) {
    hostile h;
    const char* names[] = {"", "euc", "jis83", "jis78", "pc"};
    if (code != OUT_SJIS) h.args = {"-o", names[code]};
    h.args.push_back(SUMI_EXE);
    outcome r = run_hostile(h);
    // Pairs of the user-defined area have no JIS form: each is a GETA
    // MARK, counted and reported once for the file.
    sumi::lost_chars = 0;
    std::string want = sumi_test::convert_text(exe, code);
    size_t lost = sumi::lost_chars;
    sumi::lost_chars = 0;
    std::string report =
        lost ? "sumi: " + std::to_string(lost) +
                   (lost == 1 ? " character of `" : " characters of `") +
                   SUMI_EXE + "' had no form in the output code.\n"
             : "";
    EXPECT_EQ(r.status, lost ? 1 : 0);
    EXPECT_EQ(r.err, report);
    EXPECT_TRUE(r.out == want) << code;
  }
}

// One line of 100 MB without a newline, through a pipe in short reads:
// converted whole, every byte right.
TEST(Fault, HundredMegabyteLine) {
  std::string unit;
  while (unit.size() < 65536)
    unit += sjis_char(0x30, 0x21) + "ab" + sjis_char(0x50, 0x7E);
  const size_t times = 100 * 1000 * 1000 / unit.size();
  const std::string euc_unit = sumi_test::convert(unit, OUT_EUC);
  hostile h;
  h.args = {"-o", "euc"};
  h.feed = unit;
  h.feed_times = times;
  h.seconds = 120;
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.size(), euc_unit.size() * times);
  size_t bad = 0;
  for (size_t i = 0; i < times && !bad; ++i)
    if (r.out.compare(i * euc_unit.size(), euc_unit.size(), euc_unit) != 0)
      bad = i + 1;
  EXPECT_EQ(bad, 0u) << "first wrong unit " << bad - 1;
}

// 10,000 operands with room for only a few open files: each is closed
// after it is read, and all come out in order.
TEST(Fault, TenThousandOperands) {
  temp_dir dir;
  hostile h;
  h.cwd = dir.path();
  h.file_limit = 32;
  std::string expected;
  for (int i = 0; i < 10000; ++i) {
    std::string name = "f" + std::to_string(i);
    std::string text = name + " " + sjis_char(0x21 + i % 94, 0x21 + i / 94 % 94) + "\n";
    sumi_test::write_file(dir / name, text);
    h.args.push_back(name);
    expected += sumi_test::convert(text, OUT_JIS83);
  }
  h.args.insert(h.args.begin(), {"-o", "jis83"});
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == expected);
}

// With standard input closed, descriptor 0 is kept taken, so the first
// file opened cannot become standard input, and reading "-" fails as a
// read error rather than passing for an empty input.
TEST(Fault, StandardInputClosed) {
  temp_dir dir;
  sumi_test::write_file(dir / "a", "aaa\n");
  sumi_test::write_file(dir / "b", "bbb\n");
  hostile h;
  h.stdin_closed = true;
  h.cwd = dir.path();
  h.args = {"a", "-", "b"};
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "aaa\n");
  EXPECT_EQ(r.err, "sumi: can't read `<stdin>'.\n");
  h.args = {"a", "b"};  // not read, so no harm
  r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "aaa\nbbb\n");
  h.args = {};  // no operands: standard input only
  r = run_hostile(h);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "sumi: can't read `<stdin>'.\n");
}

// Too little memory for a line: what was converted before it is written,
// then "memory exhausted." and status 1, never a crash.  (The line comes
// through a pipe and no scratch file can be made for it, so it is held
// whole.)
TEST(Fault, MemoryExhausted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#endif
  hostile h;
  h.memory_limit = 64 * 1024 * 1024;
  h.feed = std::string(1 << 16, 'x');
  h.feed_times = 4096;  // 256 MB without a newline
  temp_dir dir;
  sumi_test::write_file(dir / "first", SJIS_LINE);
  h.env = {"TMPDIR=" + dir / "missing"};
  h.args = {"-o", "euc", dir / "first", "-"};
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sumi: memory exhausted.\n");
  EXPECT_EQ(r.out, sumi_test::convert(SJIS_LINE, OUT_EUC));
}

// The same line, where a scratch file can be made: it goes there as it
// comes, is converted from there in little memory, and the file is gone
// afterwards.
TEST(Fault, LongLineFromAPipeInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#endif
  temp_dir dir, scratch;
  std::string unit;
  while (unit.size() < 65536) unit += sjis_char(0x30, 0x21) + "ab";
  const size_t times = 4096;  // 256 MB
  const std::string euc_unit = sumi_test::convert(unit, OUT_EUC);
  hostile h;
  h.memory_limit = 64 * 1024 * 1024;
  h.feed = unit;
  h.feed_times = times;
  h.seconds = 120;
  h.env = {"TMPDIR=" + scratch.path()};
  sumi_test::write_file(dir / "last", SJIS_LINE);
  h.args = {"-o", "euc", "-", dir / "last"};
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.size(), euc_unit.size() * times + EUC_LINE.size());
  size_t bad = 0;
  for (size_t i = 0; i < times && !bad; ++i)
    if (r.out.compare(i * euc_unit.size(), euc_unit.size(), euc_unit) != 0)
      bad = i + 1;
  EXPECT_EQ(bad, 0u) << "first wrong unit " << bad - 1;
  EXPECT_EQ(r.out.substr(euc_unit.size() * times), EUC_LINE);
  EXPECT_EQ(rmdir(scratch.path().c_str()), 0) << "a scratch file was left behind";
}

// A scratch file that cannot take the whole line (a disk that fills up):
// what went there comes back, the line is held whole, and nothing is
// lost.  UTF-8 in Shift-JIS out, so that the output stays under the limit
// the input's copy meets.
TEST(Fault, ScratchFileFull) {
  temp_dir scratch;
  std::string unit, sjis_unit;
  for (int i = 0; i < 1000; ++i) {
    unit += "\xE6\x97\xA5" "a";  // 4 bytes, 3 out
    sjis_unit += "\x93\xFA" "a";
  }
  std::string line, want;
  for (int i = 0; i < 1000; ++i) {  // 4 MB
    line += unit;
    want += sjis_unit;
  }
  line += "\nlast\n";
  want += "\nlast\n";
  hostile h;
  h.size_limit = 3500 * 1000;
  h.feed = line;
  h.feed_times = 1;
  h.env = {"TMPDIR=" + scratch.path()};
  h.args = {"-u"};
  outcome r = run_hostile(h);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.size(), want.size());
  EXPECT_TRUE(r.out == want);
}

// A read that fails partway through a long line of a file: what was read
// before it is converted and goes out, then "can't read" and status 1; in
// place, the file is one that cannot be converted ("can't write"), and it
// stays as it was with nothing left beside it, as for a line held whole.
TEST(Fault, ReadFailsInALongLine) {
  temp_dir dir;
  std::string unit = "ab" + sjis_char(0x30, 0x21);  // 4 bytes
  std::string text = "first\n";
  while (text.size() < 3 * 1024 * 1024) text += unit;
  text += "\nlast\n";
  const size_t fail_at = 6 + 4 * 500000;  // between two units of the line
  sumi_test::write_file(dir / "x", text);
  hostile h;
  h.cwd = dir.path();
  h.env = {std::string("LD_PRELOAD=") + SUMI_READ_FAULT,
           "SUMI_FAIL_AFTER=" + std::to_string(fail_at)};
  // The preloaded library must come after the address sanitizer's.
  const char* asan = getenv("ASAN_OPTIONS");
  h.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                  ":verify_asan_link_order=0");
  h.args = {"-o", "euc", "x"};
  outcome r = run_hostile(h);
  if (r.status == 0) GTEST_SKIP() << "the preloaded library took no effect here";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sumi: can't read `x'.\n");
  EXPECT_TRUE(r.out == sumi_test::convert_text(text.substr(0, fail_at), OUT_EUC));
  h.args = {"-i", "-o", "euc", "x"};
  r = run_hostile(h);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sumi: can't write `x'.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(sumi_test::read_file(dir / "x") == text);
  EXPECT_TRUE(sumi_test::leftovers(dir).empty());
}

}  // namespace
}  // namespace sumi
