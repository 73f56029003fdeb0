#include "base/help_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/exit_codes.h"
#include "base/version.h"

const char kTavrinVersion[] = TAVRIN_VERSION;

void answerHelpOrVersion(int argc, char **argv, const char *tool, const char *usage) {
  for (int i = 1; i < argc; i++) {
    bool help = strcmp(argv[i], "--help") == 0;
    if (!help && strcmp(argv[i], "--version") != 0) continue;
    if (help)
      fputs(usage, stdout);
    else
      printf("%s (Tavrin) %s\n", tool, kTavrinVersion);
    // A closed or full standard output is an output that failed: the check on
    // the way out says so, with exit code 9 (base/resource_guards.h).
    exit(EXIT_RUN_DONE);
  }
}
