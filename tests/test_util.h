// Small helpers shared by the test files: temporary files and directories,
// captured standard output, and fatal-path statements for death tests.
#ifndef TAVRIN_TEST_UTIL_H
#define TAVRIN_TEST_UTIL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

// Death tests match standard error only: inside the dying statement, point
// standard output at standard error first.
#define STDOUT_TO_STDERR() (fflush(stdout), dup2(2, 1))

#endif
