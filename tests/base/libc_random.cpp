// The process's random stream as the C library's rand() and srand(), linked
// ahead of the library into copies of tavrin and tavrin-sim, so the tests can
// show that our own generator gives every program the same draws.  Its stream
// is no state of ours, so such a program makes every cut in the run's order.
#include <cstdlib>

#include "base/random_draws.h"

int nextRandom() { return rand(); }

void seedRandom(unsigned seed) { srand(seed); }

randomState *processRandomState() { return nullptr; }
