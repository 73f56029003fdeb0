// The two arguments every tool with a usage text answers the same way:
// --help prints that text and --version the tool's name and Tavrin's version,
// both on standard output, and the process ends with exit code 0 before any
// other argument is looked at or any file is touched.
#ifndef TAVRIN_BASE_HELP_VERSION_H
#define TAVRIN_BASE_HELP_VERSION_H

// Tavrin's version, "1.0": the project's version as CMake knows it.
extern const char kTavrinVersion[];

// Examines argv[1..argc-1], first to last, for an argument that is exactly
// "--help" or exactly "--version" (so "--help=x" or "--helpx" is not one).
// The first such argument decides: "--help" prints `usage` (borrowed; it ends
// in a line end) and "--version" prints "<tool> (Tavrin) <version>" and a line
// end; either ends the process with exit(0), which in a program guarded by
// guardResources (base/resource_guards.h) becomes exit code 9 with a
// message on standard error when standard output cannot be written.  Returns,
// having printed nothing, when neither argument is present.
void answerHelpOrVersion(int argc, char **argv, const char *tool, const char *usage);

#endif
