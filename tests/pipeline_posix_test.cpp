// sumi in real pipelines on POSIX: an input that is its own output file,
// a named pipe whose writer comes late, and a pipe fed a line at a time.
// Every run has a deadline, so a hang fails instead of stalling the tests.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "conv/kanji.h"
#include "gtest/gtest.h"
#include "tests/support.h"
#include "tests/hostile_posix.h"
#include "tests/run.h"
#include "tests/spawn_posix.h"

namespace sumi {
namespace {

using sumi_test::hostile;
using sumi_test::outcome;
using sumi_test::read_file;
using sumi_test::run_hostile;
using sumi_test::spawn;
using sumi_test::temp_dir;
using sumi_test::write_file;
using clock_type = std::chrono::steady_clock;

std::string sjis_line(int i) {
  return "line " + std::to_string(i) + " " +
         sumi_test::sjis_char(0x30 + i % 16, 0x21 + i % 94) + "\n";
}

// Standard output appended to a file that is also an input: refused at
// once, with the file as it was after the output of earlier operands.
// The file is larger than the output buffer, so a sumi that reads its own
// output goes on reading it; the size limit then stops it.
TEST(Pipeline, InputThatIsTheOutputFile) {
  std::string big;
  for (int i = 0; big.size() < 300 * 1024; ++i) big += "f text " + std::to_string(i) + "\n";
  const std::string A = sjis_line(1), A_EUC = sumi_test::convert(A, OUT_EUC);
  const std::string CANT_F = "sumi: can't read `f'.\n";
  const std::string CANT_STDIN = "sumi: can't read `<stdin>'.\n";
  const struct {
    const char* what;
    std::vector<std::string> args;  // after -o euc
    bool f_empty;                   // f before the run: big, or empty
    bool from_stdin;                // standard input is f
    bool append;                    // sumi ... >> f, or else > f
    std::string f_after, err;
    int status;
  } cases[] = {
      {"f >> f", {"f"}, false, false, true, big, CANT_F, 1},
      {"a f b >> f", {"a", "f", "b"}, false, false, true, big + A_EUC, CANT_F, 1},
      {"link >> f", {"link"}, false, false, true, big,
       "sumi: can't read `link'.\n", 1},
      {"< f >> f", {}, false, true, true, big, CANT_STDIN, 1},
      {"a - < f >> f", {"a", "-"}, false, true, true, big + A_EUC, CANT_STDIN, 1},
      // Empty, f has nothing to give back; after a's output it has.
      {"f >> empty f", {"f"}, true, false, true, "", "", 0},
      {"a f >> empty f", {"a", "f"}, true, false, true, A_EUC, CANT_F, 1},
      // Truncated by the shell: nothing left to read, so nothing refused.
      {"f > f", {"f"}, false, false, false, "", "", 0},
      {"< f > f", {}, false, true, false, "", "", 0},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    write_file(dir / "f", c.f_empty ? "" : big);
    write_file(dir / "a", A);
    write_file(dir / "b", "never\n");
    ASSERT_EQ(link((dir / "f").c_str(), (dir / "link").c_str()), 0);
    hostile h;
    h.cwd = dir.path();
    h.args = {"-o", "euc"};
    h.args.insert(h.args.end(), c.args.begin(), c.args.end());
    if (c.from_stdin) h.stdin_path = dir / "f";
    h.stdout_path = dir / "f";
    h.stdout_append = c.append;
    h.file_size_limit = 4 << 20;
    h.seconds = 10;
    outcome r = run_hostile(h);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    std::string f = read_file(dir / "f");
    EXPECT_TRUE(f == c.f_after) << c.what << ": f has " << f.size()
                                << " bytes, not " << c.f_after.size();
  }
}

// A named pipe among the operands is read as every filter reads it: the
// open waits for the writer, which comes 300 ms later, and everything it
// writes is converted, in its place between the other operands.
TEST(Pipeline, NamedPipeWriterComesLater) {
  temp_dir dir;
  write_file(dir / "a", sjis_line(1));
  write_file(dir / "b", sjis_line(2));
  std::string fed;  // more than a pipe holds, so the reads must go on
  for (int i = 0; fed.size() < 300 * 1024; ++i) fed += sjis_line(i);
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  auto deadline = clock_type::now() + std::chrono::seconds(10);
  bool written = false;
  // The writer never blocks in open: a sumi that does not wait for it
  // has gone by then, and the test fails instead of hanging.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int fd;
    while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
      if (errno != ENXIO || clock_type::now() > deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    written = write(fd, fed.data(), fed.size()) ==
              static_cast<ssize_t>(fed.size());
    close(fd);
  });
  hostile h;
  h.cwd = dir.path();
  h.args = {"-o", "euc", "a", "fifo", "b"};
  h.seconds = 10;
  outcome r = run_hostile(h);
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(r.status, 0) << "-1 means it hung";
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == sumi_test::convert_text(sjis_line(1) + fed + sjis_line(2),
                                               OUT_EUC));
}

// Reads from fd until want has come or the deadline passes; what came.
std::string read_until(int fd, size_t want, clock_type::time_point deadline) {
  std::string got;
  char buf[4096];
  while (got.size() < want) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - clock_type::now());
    pollfd p = {fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
      break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// A pipe fed one line at a time, as from tail -f: each converted line
// comes out before the next is written, though the input stays open.
TEST(Pipeline, EachLineComesOutAsItArrives) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = spawn(SUMI_EXE, {"sumi", "-o", "euc"}, [&] {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
  });
  close(in[0]);
  close(out[1]);
  auto old_pipe = signal(SIGPIPE, SIG_IGN);
  auto deadline = clock_type::now() + std::chrono::seconds(10);
  for (int i = 0; i < 4; ++i) {
    std::string line = sjis_line(i);
    std::string want = sumi_test::convert(line, OUT_EUC);
    ASSERT_EQ(write(in[1], line.data(), line.size()),
              static_cast<ssize_t>(line.size()));
    std::string got = read_until(out[0], want.size(), deadline);
    EXPECT_EQ(got, want) << "line " << i;
    if (got != want) break;
  }
  close(in[1]);
  EXPECT_EQ(read_until(out[0], 1, deadline), "");  // the end, and no more
  close(out[0]);
  int st = 0;
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (clock_type::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  signal(SIGPIPE, old_pipe);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

}  // namespace
}  // namespace sumi
