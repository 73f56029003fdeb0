// Small helpers shared by the test files: temporary files and directories,
// captured standard output, child processes, directory listings, and
// fatal-path statements for death tests.
#ifndef TAVRIN_TEST_UTIL_H
#define TAVRIN_TEST_UTIL_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes.
struct scratchDir {
  std::string path;
  scratchDir() {
    char name[] = "/tmp/tavrin-test-XXXXXX";
    if (mkdtemp(name) == nullptr) abort();
    path = name;
  }
  ~scratchDir() {
    std::string command = "rm -rf '" + path + "'";
    if (system(command.c_str()) != 0) perror("rm");
  }
  std::string file(const std::string &name) const { return path + "/" + name; }
};

inline void writeFile(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Runs `body` with standard output captured and returns what it printed.
template <class F>
std::string captureStdout(F body) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  body();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Makes `path` the working directory while the object lives.
struct workingDir {
  std::string previous;
  explicit workingDir(const std::string &path) {
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr || chdir(path.c_str()) != 0) abort();
    previous = here;
  }
  ~workingDir() {
    if (chdir(previous.c_str()) != 0) perror("chdir");
  }
};

// What a statement run in a child process did: its exit code (128 + the
// signal when a signal ended it) and its whole standard output, NUL bytes
// included.
struct childResult {
  int exitCode;
  std::string out;
};

// Reads a child's standard output from `readFd` to its end, closes it, and
// waits for the child.
inline childResult collectChild(int readFd, pid_t pid) {
  childResult r;
  char buffer[4096];
  ssize_t got;
  while ((got = read(readFd, buffer, sizeof buffer)) > 0) r.out.append(buffer, (size_t)got);
  close(readFd);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Runs `body` in a forked child with standard output going to a pipe; a body
// that returns ends the child with exit code 0.  Unlike a death test, this
// sees the exact bytes the child printed.
template <class F>
childResult runChild(F body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) abort();
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    dup2(pipeFds[1], 1);
    body();
    fflush(stdout);
    _exit(0);
  }
  close(pipeFds[1]);
  return collectChild(pipeFds[0], pid);
}

// The names in a directory, "." and ".." left out, sorted.
inline std::vector<std::string> filesIn(const std::string &path) {
  std::vector<std::string> names;
  DIR *d = opendir(path.c_str());
  while (dirent *e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

inline bool endsWith(const std::string &text, const std::string &tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Death tests match standard error only: inside the dying statement, point
// standard output at standard error first.
#define STDOUT_TO_STDERR() (fflush(stdout), dup2(2, 1))

#endif
