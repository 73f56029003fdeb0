// The ratio search of a level as the runs make it: the level's counts read
// once into count rows (cut/count_rows.h) that every cut of the search
// shares, whatever its ratio, in place of a weighted matrix, its non-zero
// entries and its sweep lists for each cut.  A cut in flight then holds only
// what grows with n, so a level of 10,000 elements runs as many cuts ahead
// as there are threads.
#ifndef TAVRIN_RECONSTRUCTION_COUNT_SEARCH_H
#define TAVRIN_RECONSTRUCTION_COUNT_SEARCH_H

#include <cstdint>

#include "base/random_draws.h"

// Searches the n-element level of Q quartets whose n x n count matrices
// (borrowed) are goodEdges and badEdges, as paraSearchWith(cutGraph) does
// on int counts and paraSearchWideWith(cutGraph) on int64_t ones: the same
// cut, allocated (null where the search fails), and the same draws.  The
// counts are first checked as computeMat checks them (exit code 7, with its
// report).  With a stream, draws from *stream and leaves it where that
// search leaves the process's stream; with threads > 1 and n >= kAheadLeast
// the cuts run ahead on that many threads (searchAheadWith), otherwise in
// order on the calling thread.  A null stream draws from the process's
// stream, in order.  The count rows hold the counts in 32 bits where they
// all fit there (cut/count_rows.h).
int *searchCounts(int n, const int *goodEdges, const int *badEdges, int64_t Q, int threads,
                  randomState *stream);
int *searchCounts(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q, int threads,
                  randomState *stream);

#endif
