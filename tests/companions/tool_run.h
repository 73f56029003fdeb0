// Running a companion tool as a real process: its exit code, standard output
// and standard error, each seen whole.
#ifndef TAVRIN_TOOL_RUN_H
#define TAVRIN_TOOL_RUN_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_util.h"

struct toolResult {
  int exitCode;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `binary` in `dir` with LC_ALL=C, argv[0] `name` and `args`; its
// standard input is a pipe holding `input` when that is not null.
inline toolResult runTool(const char *binary, const char *name, const std::string &dir,
                          const std::vector<std::string> &args,
                          const std::string *input = nullptr) {
  char errName[] = "/tmp/tavrin-tool-stderr-XXXXXX";
  int errFd = mkstemp(errName);
  if (errFd < 0) abort();
  childResult r = runChild([&] {
    if (input != nullptr) {
      int fds[2];
      if (pipe(fds) != 0) _exit(127);
      if (fork() == 0) {
        close(fds[0]);
        size_t at = 0;
        while (at < input->size()) {
          ssize_t n = write(fds[1], input->data() + at, input->size() - at);
          if (n <= 0) break;
          at += (size_t)n;
        }
        _exit(0);
      }
      close(fds[1]);
      dup2(fds[0], 0);
      close(fds[0]);
    }
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(errFd, 2);
    setenv("LC_ALL", "C", 1);
    std::vector<char *> argv;
    argv.push_back((char *)name);
    for (const std::string &a : args) argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    execv(binary, argv.data());
    _exit(127);
  });
  close(errFd);
  toolResult t = {r.exitCode, r.out, readFile(errName)};
  unlink(errName);
  return t;
}

#endif
