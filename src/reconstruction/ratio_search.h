// The search over the weight ratio of one level: the heaviest penalty on
// cutting joined pairs at which the cut engine still splits the level usably,
// that is with at least two elements on each side.
#ifndef TAVRIN_RECONSTRUCTION_RATIO_SEARCH_H
#define TAVRIN_RECONSTRUCTION_RATIO_SEARCH_H

#include <cstdint>
#include <functional>

#include "base/random_draws.h"
#include "cut/weights.h"

// Attempts at ratio 2 before the search gives up.
constexpr int kFirstPhaseCuts = 100;

// Levels of fewer elements are searched with their cuts in order on the
// calling thread, whatever searchThreads() says: their cuts are too short to
// be worth handing to other threads.
constexpr int kAheadLeast = 8;

// How many threads paraSearch and paraSearchWide may use for one level's
// cuts: 1 (the default) searches in order on the calling thread; more runs
// cuts ahead of their turn (search_ahead.h), which gives the same cut and
// leaves the process's stream at the same place.  A run sets it once, before
// its first level.
void setSearchThreads(int threads);
int searchThreads();

// A cut engine as the search calls it: cuts the n x n matrix (borrowed),
// allocates and returns n sides, writes the smaller side's size.
typedef int *(*cutEngine)(int n, const int64_t *adjMat, int *smallerSide);

// The same over a matrix of wideWeight.
typedef int *(*wideCutEngine)(int n, const wideWeight *adjMat, int *smallerSide);

// One cut of the level at a float ratio the search forms (truncated as the
// matrices are built): allocates and returns its sides, writing the smaller
// side's size, or returns null when the engine gives no cut.
typedef std::function<int *(float ratio, int *smallerSide)> ratioCutAt;

// The search below over any cut: the chain of ratios, the cuts it keeps and
// where it fails are those of paraSearchWith, whose engine builds a matrix
// at each ratio and cuts it.
int *searchRatiosWith(int n, int64_t Q, const ratioCutAt &cutAt);

// Searches ratios 2, then 4, 16, 64, ... while the cut stays usable and the
// ratio is at most 4 * Q (compared in double), then bisects below the ratio
// where that ended.  Each matrix is built at the float ratio truncated toward
// zero, in 64 bits; a ratio from 2^63 on, which only a Q beyond the int range
// reaches, is taken as INT64_MAX.
// Borrows the two n x n count matrices; allocates the returned cut (n sides of
// 0 or 1, the usable cut kept last), which the caller releases with free.
// Returns null when no usable cut turns up in the first phase's 100 cuts, when
// a cut of the growth phase leaves one element alone, or when one of the
// bisection does and n > 6.  Prints nothing.  With searchThreads() > 1, a
// level of kAheadLeast elements or more and a process stream of our own, the
// cuts run ahead on that many threads, with the same result.
int *paraSearch(int n, const int *goodEdges, const int *badEdges, int64_t Q);

// The same search with `engine` in place of cutGraph, so that tests can choose
// what every cut looks like.
int *paraSearchWith(int n, const int *goodEdges, const int *badEdges, int64_t Q, cutEngine engine);

// The same search on int64_t counts, whose matrices are of wideWeight and are
// built at the ratio truncated in 128 bits.  Ratios stay at most 16 Q (or 4),
// the bad counts of a level sum to 4 Q, so weights, scores and gains stay
// at most 256 (Q + 1)^2: nothing wraps on a level of up to 2^59 quartets.
// Wherever the weights of paraSearch fit in 64 bits it draws the same numbers
// and returns the same cut as paraSearch on the same counts.  Runs ahead as
// paraSearch does.  Defined in a file of its own, so a program can link its
// own paraSearch beside it.
int *paraSearchWide(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q);

// paraSearchWide with `engine` in place of cutGraph.
int *paraSearchWideWith(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q,
                        wideCutEngine engine);

// paraSearchWide in order on the calling thread, drawing from *stream in
// place of the process's stream (which it leaves alone) and leaving *stream
// where the search leaves the process's stream: with a copy of that stream it
// returns the cut paraSearchWide returns.  Any number of these may run at once
// on different threads and streams.
int *paraSearchWideFrom(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q,
                        randomState *stream);

#endif
