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

// Runs `binary` in `dir` with LC_ALL=C, argv[0] `name` and `args`.
inline toolResult runTool(const char *binary, const char *name, const std::string &dir,
                          const std::vector<std::string> &args) {
  char errName[] = "/tmp/tavrin-tool-stderr-XXXXXX";
  int errFd = mkstemp(errName);
  if (errFd < 0) abort();
  childResult r = runChild([&] {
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
