#include "base/resource_guards.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>

#include "base/alloc.h"
#include "base/exit_codes.h"
#include "base/fatal.h"

namespace {

const char *programName = "tavrin";
std::terminate_handler previousTerminate = nullptr;

// Registered before any other exit handler, so it runs after all of them: a
// pending output file is already removed when it ends the process.  Its
// _exit skips only what was registered before main.
void checkStandardOutput() {
  if (fflush(stdout) == 0 && !ferror(stdout)) return;
  fprintf(stderr, "%s: writing to standard output failed\n", programName);
  fflush(stderr);
  _exit(EXIT_OUTPUT_FILE);
}

void onTerminate() {
  std::exception_ptr escaped = std::current_exception();
  if (escaped != nullptr) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::bad_alloc &) {
      setFailedAllocationThrows(false);
      onFailedNew();
    } catch (const std::system_error &e) {
      if (e.code() == std::errc::resource_unavailable_try_again)
        fatal(EXIT_BAD_INPUT, "ERROR RROR ERROR: No thread could be started: %s\n", e.what());
    } catch (...) {
    }
  }
  if (previousTerminate != nullptr) previousTerminate();
  abort();
}

}  // namespace

void guardResources(const char *program) {
  programName = program;
  atexit(checkStandardOutput);
  std::set_new_handler(onFailedNew);
  previousTerminate = std::set_terminate(onTerminate);
  signal(SIGXFSZ, SIG_IGN);
}
