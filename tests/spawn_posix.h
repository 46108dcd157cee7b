// Starts the built sumi (or another program) in a child process, the
// POSIX way: fork, set the child up, exec.
#ifndef SUMI_TESTS_SPAWN_POSIX_H
#define SUMI_TESTS_SPAWN_POSIX_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace sumi_test {

// Runs program with argv (entry 0 included) in a child, once in_child
// has set the child up there (its descriptors, directory, limits); the
// child's pid.  The child ends with status 127 where the program cannot
// be run; in_child may end it sooner with _exit.
pid_t spawn(const std::string& program, const std::vector<std::string>& argv,
            const std::function<void()>& in_child);

}  // namespace sumi_test

#endif
