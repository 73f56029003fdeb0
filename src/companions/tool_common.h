// What the companion tools share: key=value arguments, messages on standard
// error, whole-file reading, and the files written whole or not at all.
#ifndef TAVRIN_COMPANIONS_TOOL_COMMON_H
#define TAVRIN_COMPANIONS_TOOL_COMMON_H

#include <string>

// The tool in use, for the messages: set by startTool.
struct toolInfo {
  const char *name;   // "tavrin-score", ...
  const char *usage;  // the usage text, ending in a line end
};

// Records the tool and sends every later fatal message to standard error, so
// that standard output carries results only.
void startTool(const char *name, const char *usage);

// Prints "<tool>: <message>", a blank line and the usage text on standard
// error and ends the process with exit code 2.
[[noreturn]] void toolUsageError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Prints "<tool>: <message>" on standard error and ends the process with
// `code`.
[[noreturn]] void toolFail(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Reads key=value arguments.  First, an argument that is exactly --help or
// --version, anywhere on the line, prints the tool's usage text or its version
// line on standard output and ends the process with exit code 0
// (base/help_version.h).  Then `keys`, a null-terminated list: the value of
// keys[k] goes to values[k], null when the key is absent, and when a key comes
// twice the later value wins.  An argument without '=' or with another key is
// a usage error.
void readToolArgs(int argc, char **argv, const char *const keys[], const char *values[]);

// Reads the whole file `path` into *text.  A file that cannot be opened or
// read ends the process with exit code 8 and a message naming `what`.
void readWholeFile(const char *path, const char *what, std::string *text);

// Writes `text` to the file `path` whole: under a temporary name first, then
// renamed, so a failure (exit code 9) leaves an earlier file as it was.
void writeWholeFile(const char *path, const char *what, const std::string &text);

#endif
