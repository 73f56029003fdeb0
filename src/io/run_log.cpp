/*
 * Appends dated entries to the run log and hands out zero-filled blocks. log_msg splits the local
 * time into pieces, and writeEntry prints them with the message to the log, or to standard output
 * when the log cannot be opened. MY_CALLOC shares no state with the logging.
 */
#include "io/run_log.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/exit_codes.h"
#include "base/fatal.h"

// The time of day as asctime writes it ("Www Mmm dd hh:mm:ss yyyy\n") split
// into its five pieces; the widths keep every piece inside its buffer.
struct timePieces {
  char weekday[4], month[4], day[3], clock[9], year[5];
};

static void writeEntry(FILE *out, const timePieces &t, const char *message) {
  fprintf(out, "\n\n------------------------------\n");
  fprintf(out, "%s %s %s. %s", t.month, t.day, t.clock, message);
}

void log_msg(const char *message) {
  time_t now = time(nullptr);
  const char *stamp = asctime(localtime(&now));
  timePieces t;
  // asctime pads a day below 10 with a space; the blank before %2[0-9] skips it, so " 3" is stored
  // as "3".
  if (sscanf(stamp, "%3s %3s %2[0-9] %8[0-9:] %4s", t.weekday, t.month, t.day, t.clock, t.year) < 5)
    fatal(EXIT_BAD_INPUT, "Invalid sscanf for time %s\n", stamp);

  FILE *log = fopen(kRunLog, "a");
  if (log == nullptr) {
    printf("ERROR ERROR ERROR: cannot open the run log %s (%s); its entry follows\n", kRunLog,
           strerror(errno));
    writeEntry(stdout, t, message);
    fflush(stdout);
    return;
  }
  writeEntry(log, t, message);
  // Buffered text may reach the disk only here, so a full disk can first show as a failed fclose.
  if (fclose(log) != 0)
    printf("ERROR ERROR ERROR: writing the run log %s failed (%s)\n", kRunLog, strerror(errno));
}

void *MY_CALLOC(const void *pointer, size_t count, size_t size) {
  if (pointer != __null) fatal(EXIT_LEAF_SON, "try to allocate a non empty ptr \n");
  // Sets only the local copy; the caller gets the block through the return value.
  pointer = calloc(count, size);
  assert(pointer != __null);
  return (void *)pointer;
}
