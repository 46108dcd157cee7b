// Runs the built sumi the POSIX way: fork, redirect, exec.
#include "tests/run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/spawn_posix.h"
#include "tests/tree_support.h"

namespace sumi_test {

std::string sumi_name() { return lowered(SUMI_EXE); }

std::string written_text(const std::string& bytes) { return bytes; }

std::string temp_base() {
  return std::filesystem::temp_directory_path().string();
}

run_result run_sumi(const std::vector<std::string>& args,
                    const run_options& options) {
  temp_dir io;
  std::string in = io / "in", out = options.stdout_path.empty()
                                        ? io / "out"
                                        : options.stdout_path,
              err = io / "err";
  write_file(in, options.input);
  std::string program = options.program.empty() ? SUMI_EXE : options.program;
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = spawn(program, argv, [&] {
    int fi = open(in.c_str(), O_RDONLY);
    int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fi, 0);
    dup2(fo, 1);
    dup2(fe, 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    for (const auto& e : options.env) putenv(const_cast<char*>(e.c_str()));
  });
  int st = 0;
  waitpid(pid, &st, 0);
  run_result r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = options.stdout_path.empty() ? read_file(out) : std::string();
  r.err = read_file(err);
  return r;
}

}  // namespace sumi_test
