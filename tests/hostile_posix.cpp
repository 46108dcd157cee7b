#include "tests/hostile_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/run.h"
#include "tests/spawn_posix.h"

namespace sumi_test {

namespace {

// Sets the child up as h asks, before sumi is run in it.
void set_up_child(const hostile& h, int in_fd, const std::string& out,
                  const std::string& err) {
  signal(SIGPIPE, SIG_DFL);  // the parent ignores it; exec would inherit that
  int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fe, 2);
  if (h.stdout_closed) {
    close(1);
  } else {
    int fo = open(out.c_str(),
                  O_WRONLY | O_CREAT | (h.stdout_append ? O_APPEND : O_TRUNC),
                  0644);
    if (fo < 0) _exit(125);
    dup2(fo, 1);
  }
  // Last, so that no descriptor opened here can land on 0.
  if (h.stdin_closed) close(0);
  else dup2(in_fd, 0);
  for (int fd = 3; fd < 64; ++fd) close(fd);
  if (!h.cwd.empty() && chdir(h.cwd.c_str()) != 0) _exit(126);
  for (const auto& e : h.env) putenv(const_cast<char*>(e.c_str()));
  if (h.memory_limit) {
    rlimit r = {h.memory_limit, h.memory_limit};
    setrlimit(RLIMIT_AS, &r);
  }
  if (h.file_limit) {
    rlimit r = {h.file_limit, h.file_limit};
    setrlimit(RLIMIT_NOFILE, &r);
  }
  if (h.file_size_limit) {
    rlimit r = {h.file_size_limit, h.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &r);
  }
  if (h.size_limit) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit r = {h.size_limit, h.size_limit};
    setrlimit(RLIMIT_FSIZE, &r);
  }
  if (h.uid >= 0) {
    if (setgroups(h.groups.size(), h.groups.data()) != 0 || setgid(h.gid) != 0 ||
        setuid(h.uid) != 0)
      _exit(126);
  }
}

// Writes the feed into the pipe until it is all written, the reader has
// gone, or the deadline passes.
void feed_pipe(int fd, const hostile& h,
               std::chrono::steady_clock::time_point deadline) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  for (size_t i = 0; i < h.feed_times; ++i) {
    size_t done = 0;
    while (done < h.feed.size()) {
      if (std::chrono::steady_clock::now() > deadline) return;
      ssize_t w = write(fd, h.feed.data() + done, h.feed.size() - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
      } else if (errno == EAGAIN) {
        pollfd p = {fd, POLLOUT, 0};
        poll(&p, 1, 100);
      } else {
        return;  // EPIPE: sumi stopped reading
      }
    }
  }
}

}  // namespace

outcome run_hostile(const hostile& h) {
  temp_dir io;
  std::string out = h.stdout_path.empty() ? io / "out" : h.stdout_path;
  std::string err = io / "err";
  std::vector<std::string> argv = {"sumi"};  // so that messages begin "sumi:"
  argv.insert(argv.end(), h.args.begin(), h.args.end());

  int pipe_fds[2] = {-1, -1};
  int in_fd = -1;
  if (h.feed_times) {
    if (pipe(pipe_fds) != 0) return {};
    in_fd = pipe_fds[0];
  } else {
    in_fd = open(h.stdin_path.c_str(), O_RDONLY);
  }
  auto old_pipe = signal(SIGPIPE, SIG_IGN);
  pid_t pid =
      spawn(SUMI_EXE, argv, [&] { set_up_child(h, in_fd, out, err); });
  if (in_fd >= 0) close(in_fd);
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(h.seconds);
  if (h.feed_times) {
    feed_pipe(pipe_fds[1], h, deadline);
    close(pipe_fds[1]);
  }
  outcome r;
  int st = 0;
  for (;;) {
    pid_t w = waitpid(pid, &st, WNOHANG);
    if (w == pid) {
      r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      break;  // status stays -1: it hung
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  signal(SIGPIPE, old_pipe);
  if (h.stdout_path.empty() && !h.stdout_closed) r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

}  // namespace sumi_test
