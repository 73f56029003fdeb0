// Linked beside tavrin's own main into tavrin-ahead-counts: when the process
// exits, prints on standard error how often the searches made ahead had a cut
// started or finished before its turn came, and how the workers spent their
// slots.  Standard output, the tree file and the exit code stay tavrin's; a
// run with threads=1 searches nothing ahead and prints zeros.
//
// The first cut of a level can never have been guessed, since nothing runs
// before it, so the guess rates are given over all cuts and over the cuts
// after each level's first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "reconstruction/search_ahead.h"

namespace {

// " " and part / whole as a percentage right-aligned in `width` characters,
// or "-" where there is nothing to share.
void printShare(double part, double whole, int width = 7) {
  if (whole > 0)
    fprintf(stderr, " %*.1f%%", width - 1, 100.0 * part / whole);
  else
    fprintf(stderr, " %*s", width, "-");
}

void printAheadCounts() {
  const aheadCounts counts = searchAheadCounts();
  static const char *const kPhases[3] = {"first", "growth", "bisection"};
  int64_t cuts = 0, guessed = 0, ready = 0;
  fprintf(stderr, "search ahead: %lld levels\n", (long long)counts.levels);
  fprintf(stderr, "%-10s %10s %10s %7s %10s %7s\n", "phase", "cuts", "guessed", "share", "ready",
          "share");
  for (int phase = 0; phase < 3; phase++) {
    fprintf(stderr, "%-10s %10lld %10lld", kPhases[phase], (long long)counts.cuts[phase],
            (long long)counts.guessed[phase]);
    printShare((double)counts.guessed[phase], (double)counts.cuts[phase]);
    fprintf(stderr, " %10lld", (long long)counts.ready[phase]);
    printShare((double)counts.ready[phase], (double)counts.cuts[phase]);
    fputc('\n', stderr);
    cuts += counts.cuts[phase];
    guessed += counts.guessed[phase];
    ready += counts.ready[phase];
  }
  fprintf(stderr, "%-10s %10lld %10lld", "all", (long long)cuts, (long long)guessed);
  printShare((double)guessed, (double)cuts);
  fprintf(stderr, " %10lld", (long long)ready);
  printShare((double)ready, (double)cuts);
  fputc('\n', stderr);

  // Every level made ahead counts its first cut in the first phase, unguessed.
  const double afterFirst = (double)(cuts - counts.levels);
  fprintf(stderr, "guessed: over all cuts");
  printShare((double)guessed, (double)cuts, 0);
  fprintf(stderr, ", over the cuts after each level's first");
  printShare((double)guessed, afterFirst, 0);
  fprintf(stderr, "\nready: over all cuts");
  printShare((double)ready, (double)cuts, 0);
  fprintf(stderr, ", over the cuts after each level's first");
  printShare((double)ready, afterFirst, 0);
  fputc('\n', stderr);

  fprintf(stderr, "cuts started: %lld, stopped: %lld\n", (long long)counts.started,
          (long long)counts.stopped);
  fprintf(stderr,
          "workers' time: %.3f s of slots, %.3f s busy, %.3f s on used cuts; as shares "
          "of the slots: used",
          counts.slotSeconds, counts.busySeconds, counts.usedSeconds);
  printShare(counts.usedSeconds, counts.slotSeconds, 0);
  fprintf(stderr, ", wasted on cuts not used");
  printShare(counts.busySeconds - counts.usedSeconds, counts.slotSeconds, 0);
  fprintf(stderr, ", idle");
  printShare(counts.slotSeconds - counts.busySeconds, counts.slotSeconds, 0);
  fputc('\n', stderr);
}

// Registered before main runs, so it runs after everything main registers.
struct printAtExit {
  printAtExit() { atexit(printAheadCounts); }
};
const printAtExit registration;

}  // namespace
