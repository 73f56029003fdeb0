/*
 * Gives a command-line tool its argument parsing, its error exits and its whole-file input and
 * output. startTool has to run first, since the messages and the help text use the name and usage
 * it stores. Errors found here are printed through vreport and then end the process, so callers
 * have no status to test.
 */
#include "companions/tool_common.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/exit_codes.h"
#include "base/fatal.h"
#include "base/help_version.h"
#include "io/atomic_output_files.h"
#include "io/input_files.h"

namespace {

toolInfo tool = {"tavrin", ""};
std::string fatalPrefix;  // "<tool>: ", for the messages of fatal()

void vreport(const char *format, va_list args) {
  // Output still buffered goes out first, so it precedes the message when both streams share a
  // terminal.
  fflush(stdout);
  fprintf(stderr, "%s: ", tool.name);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
}

}  // namespace

void startTool(const char *name, const char *usage) {
  tool.name = name;
  tool.usage = usage;
  fatalPrefix = std::string(name) + ": ";
  setFatalStream(stderr, fatalPrefix.c_str());
}

void toolUsageError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vreport(format, args);
  va_end(args);
  fprintf(stderr, "\n%s", tool.usage);
  fflush(stderr);
  endProcess(EXIT_USAGE);
}

void toolFail(int code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vreport(format, args);
  va_end(args);
  fflush(stderr);
  endProcess(code);
}

void readToolArgs(int argc, char **argv, const char *const keys[], const char *values[]) {
  answerHelpOrVersion(argc, argv, tool.name, tool.usage);
  int count = 0;
  while (keys[count] != nullptr) values[count++] = nullptr;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    // The first '=' splits the argument, so map=a=b gives the value a=b, and map= gives an empty
    // string rather than null.
    const char *value = strchr(arg, '=');
    if (value == nullptr) toolUsageError("an argument is not key=value: %s", arg);
    size_t keyLength = (size_t)(value - arg);
    int k = 0;
    // The lengths are compared too, so that neither tre= nor trees= passes for the key tree.
    while (k < count && !(strlen(keys[k]) == keyLength && strncmp(arg, keys[k], keyLength) == 0))
      k++;
    if (k == count) toolUsageError("unknown argument: %s", arg);
    values[k] = value + 1;
  }
}

void readWholeFile(const char *path, const char *what, std::string *text) {
  bool opened;
  int error = readWholeInput(path, text, &opened);
  if (error != 0)
    toolFail(EXIT_BAD_INPUT, "cannot %s the %s %s: %s", opened ? "read" : "open", what, path,
             strerror(error));
}

void writeWholeFile(const char *path, const char *what, const std::string &text) {
  treeOutput out;
  openOutputFile(path, what, &out);
  fwrite(text.data(), 1, text.size(), out.file);
  closeTreeOutput(&out);
}
