// Runs the built sumi under hostile conditions on POSIX: standard
// streams closed or full, input fed through a pipe, resource limits, and
// a deadline, so that a hang shows as a result instead of stalling tests.
#ifndef SUMI_TESTS_HOSTILE_POSIX_H
#define SUMI_TESTS_HOSTILE_POSIX_H

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace sumi_test {

struct hostile {
  std::vector<std::string> args;  // after entry 0, which is "sumi"
  std::string cwd;
  std::string stdin_path = "/dev/null";
  bool stdin_closed = false;
  // Standard input from a pipe fed with feed, repeated feed_times times.
  std::string feed;
  size_t feed_times = 0;
  std::string stdout_path;  // otherwise captured
  bool stdout_append = false;  // stdout_path kept and written at its end
  bool stdout_closed = false;
  rlim_t memory_limit = 0;  // RLIMIT_AS in bytes
  rlim_t file_limit = 0;    // RLIMIT_NOFILE
  rlim_t file_size_limit = 0;  // RLIMIT_FSIZE in bytes
  // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored: a write past it fails
  // as on a full disk.
  rlim_t size_limit = 0;
  // Run as this user (and group, with these supplementary groups) rather
  // than as the caller; the outcome's status is 126 if that was refused.
  int uid = -1, gid = -1;
  std::vector<gid_t> groups;
  std::vector<std::string> env;  // NAME=value entries added
  int seconds = 60;
};

struct outcome {
  std::string out, err;
  int status = -1;  // exit status, 128 + signal, or -1 when it hung
};

outcome run_hostile(const hostile& h);

}  // namespace sumi_test

#endif
