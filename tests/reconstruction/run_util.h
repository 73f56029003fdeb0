// Running the tavrin program as a real process, for the end-to-end tests.
#ifndef TAVRIN_RUN_UTIL_H
#define TAVRIN_RUN_UTIL_H

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

typedef childResult runResult;

// A resource limit for the run, as setrlimit takes it.
struct runLimit {
  int resource;
  rlim_t value;
};

// In a child process: becomes `binary` with argv[0] "tavrin" and `args`.
[[noreturn]] inline void execAsTavrin(const char *binary, const std::vector<std::string> &args) {
  std::vector<char *> argv;
  argv.push_back((char *)"tavrin");
  for (const std::string &a : args) argv.push_back((char *)a.c_str());
  argv.push_back(nullptr);
  execv(binary, argv.data());
  _exit(127);
}

// Runs the tavrin binary (or `binary`) in `dir` with LC_ALL=C and argv[0]
// "tavrin", under `limit` when one is given, and collects its standard output.
// A file size limit makes an oversized write fail instead of ending the
// process.
inline runResult runTavrin(const std::string &dir, const std::vector<std::string> &args,
                           runLimit limit = {-1, 0}, const char *binary = TAVRIN_BIN) {
  return runChild([&] {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("LC_ALL", "C", 1);
    if (limit.resource >= 0) {
      struct rlimit value = {limit.value, limit.value};
      setrlimit(limit.resource, &value);
      signal(SIGXFSZ, SIG_IGN);
    }
    execAsTavrin(binary, args);
  });
}

// The words of `line`, split at white space: a case's arguments.
inline std::vector<std::string> splitArgs(const std::string &line) {
  std::vector<std::string> args;
  std::istringstream words(line);
  std::string word;
  while (words >> word) args.push_back(word);
  return args;
}

// The run log with the time stamp of each report, the line above its dashes,
// written as "<time>".
inline std::string maskedLog(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string out;
  for (size_t i = 0; i < lines.size(); i++) {
    bool stamp = i + 1 < lines.size() && lines[i + 1] == "-----------------------";
    out += (stamp ? "<time>" : lines[i]) + "\n";
  }
  return out;
}

// Writes the rest of every "Started working at  " and "Ended working at  " line
// as "<time>".
inline std::string maskTimes(const std::string &out) {
  std::string masked;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    for (const char *stamp : {"Started working at  ", "Ended working at  "})
      if (line.rfind(stamp, 0) == 0) line = std::string(stamp) + "<time>";
    masked += line;
    if (!lines.eof()) masked += '\n';
  }
  return masked;
}

#endif
