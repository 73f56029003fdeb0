// The process's stream.  This file holds nothing else: the tests link a copy
// of the programs with the C library's rand() in its place, and compare the
// two.
#include "base/random_draws.h"

namespace {

randomState seededOne() {
  randomState state;
  seedRandomState(&state, 1);
  return state;
}

randomState processStream = seededOne();

}  // namespace

int nextRandom() { return nextRandomOf(&processStream); }

void seedRandom(unsigned seed) { seedRandomState(&processStream, seed); }

randomState *processRandomState() { return &processStream; }
