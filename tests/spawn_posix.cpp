#include "tests/spawn_posix.h"

#include <unistd.h>

#include <cstdio>

namespace sumi_test {

pid_t spawn(const std::string& program, const std::vector<std::string>& argv,
            const std::function<void()>& in_child) {
  // Built before the fork, so that the child only sets up and execs.
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (auto& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  fflush(nullptr);  // or the child would write the parent's buffers again
  pid_t pid = fork();
  if (pid == 0) {
    in_child();
    execv(program.c_str(), args.data());
    _exit(127);
  }
  return pid;
}

}  // namespace sumi_test
