// The ratio search of one level with its cuts run ahead of their turn on
// several threads.  A cut is a pure function of the level's counts, its ratio
// and the place in the random stream where it starts, so the search guesses
// the chain of cuts to come (which ratio, how many draws each earlier cut
// takes), runs the likeliest guesses at once, and takes a result only when the
// real chain reaches exactly that ratio and place.  The cut it returns and the
// stream it leaves behind are those of the search made in order.
#ifndef TAVRIN_RECONSTRUCTION_SEARCH_AHEAD_H
#define TAVRIN_RECONSTRUCTION_SEARCH_AHEAD_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/random_draws.h"
#include "cut/weights.h"

// A cut engine that draws from a cursor (advanced past its draws) and gives
// up, returning null, once *stop is set (stop may be null: never): maxCutFrom's
// form.
template <class W>
using cursorCutEngine = int *(*)(int n, const W *adjMat, int *smallerSide, randomCursor *stream,
                                 const std::atomic<bool> *stop);

// A level's cut at one ratio (the float the search forms, truncated as the
// matrices are built) drawing from a cursor (advanced past its draws), giving
// up and returning null once *stop is set (stop may be null: never); null
// also when the engine gives no cut.  Called on any thread, several at once.
template <class W>
using ratioCut = std::function<int *(W ratio, int *smallerSide, randomCursor *stream,
                                     const std::atomic<bool> *stop)>;

// Searches an n-element level of Q quartets as the search in order does
// with `cut` drawing from *stream, with up to `threads` cuts running at once
// (fewer where the memory budget below allows fewer, counting `cutBytes` for
// each).  Allocates the returned cut (null where the search fails), which
// the caller releases with free; leaves *stream exactly where the search made
// in order leaves it.  W is int64_t or wideWeight.  One search at a time per
// process; nothing is printed.
template <class W>
int *searchAheadWith(int n, int64_t Q, int threads, size_t cutBytes, randomState *stream,
                     const ratioCut<W> &cut);

// searchAheadWith over a matrix built at each ratio from the two n x n count
// matrices (borrowed) and cut by `engine` drawing from *stream, each cut
// counted as its matrix, non-zero entries and sweep lists take them:
// n * n * (2 * sizeof(W) + 10) bytes.
// Defined for counts int with weights int64_t, and int64_t with wideWeight.
template <class C, class W>
int *searchAhead(int n, const C *goodEdges, const C *badEdges, int64_t Q, int threads,
                 randomState *stream, cursorCutEngine<W> engine);

// Bytes that the cuts one search holds in flight may take: a quarter of the
// machine's memory (machineMemoryBudget), or of the address space left
// under a limit where that is lower.
size_t aheadMemoryBudget();
size_t machineMemoryBudget();

// How many cuts may run at once when each takes `cutBytes`, and under an
// address-space limit also its worker's stack, within aheadMemoryBudget();
// from 1 to threads.  What the level holds once for all its cuts is not
// counted: it is held whether they run ahead or in order.
int cutsInFlight(size_t cutBytes, int threads);

// ---- how often the guesses hold ----

// Counts over every search made ahead in this process, by phase of the
// search (first phase, growth, bisection).
struct aheadCounts {
  int64_t levels;      // searches made ahead
  int64_t cuts[3];     // cuts the searches' results rest on
  int64_t guessed[3];  // of those, cuts already started or queued when their turn came
  int64_t ready[3];    // of those, cuts already finished when their turn came
  int64_t started;     // cuts a worker started, used or not
  int64_t stopped;     // of those, cuts given up half way, no longer wanted
  double slotSeconds;  // wall time of the searches, times the cuts each let run at once
  double busySeconds;  // time the workers spent on cuts
  double usedSeconds;  // of that, on the cuts the results rest on
};

// The counts so far.
aheadCounts searchAheadCounts();

#endif
