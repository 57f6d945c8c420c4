#pragma once
// A child process of a test (a server, a game): started from its arguments, and killed by the
// kernel should the test process end first. A time-out's SIGKILL runs no destructor, and a
// server left behind would hold its ports and a core until someone noticed.
//
// The child is tied to the thread that starts it: start it from the test's own thread.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace mq::test {

// Runs args[0] with args, in cwd and with its standard output and error written to output when
// those are given. The child's process id, or 0 when it could not be started (a program that
// cannot be run ends at once with status 127).
inline pid_t SpawnTiedToTest(const std::vector<std::string>& args, const std::string& cwd = {},
                             const std::string& output = {}) {
  if (args.empty()) return 0;
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    // Only calls that are safe after fork in a threaded process, until exec.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    if (!output.empty()) {
      const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(127);
      if (fd > 2) close(fd);
    }
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  return pid;
}

}  // namespace mq::test
