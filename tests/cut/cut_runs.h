// Consecutive cuts of one matrix from a known point of the random stream, for
// the tests that compare two cut engines call for call.
#ifndef TAVRIN_CUT_RUNS_H
#define TAVRIN_CUT_RUNS_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/random_draws.h"

// `calls` consecutive cuts of one matrix from seedRandom(seed), and the
// nextRandom() value that follows them.
struct cutRun {
  std::vector<std::vector<int>> cuts;
  std::vector<int> smallerSides;
  int next;
};

template <class W>
cutRun runCuts(int *(*cut)(int, const W *, int *), int n, const W *adjMat, unsigned seed,
               int calls) {
  cutRun run;
  seedRandom(seed);
  for (int c = 0; c < calls; c++) {
    int smallerSide = -1;
    int *part = cut(n, adjMat, &smallerSide);
    run.cuts.emplace_back(part, part + n);
    run.smallerSides.push_back(smallerSide);
    free(part);
  }
  run.next = nextRandom();
  return run;
}

// The same cuts, smaller sides and following draw, call for call.
inline void expectSameRuns(const cutRun &a, const cutRun &b) {
  ASSERT_EQ(a.cuts.size(), b.cuts.size());
  for (size_t c = 0; c < a.cuts.size(); c++) {
    SCOPED_TRACE("call " + std::to_string(c + 1));
    EXPECT_EQ(a.cuts[c], b.cuts[c]);
    EXPECT_EQ(a.smallerSides[c], b.smallerSides[c]);
  }
  EXPECT_EQ(a.next, b.next) << "nextRandom() after the cuts";
}

#endif
