// The process's random stream as the C library's rand() and srand(), linked
// ahead of the library into copies of tavrin and tavrin-sim, so the tests can
// show that our own generator gives every program the same draws.
#include <cstdlib>

#include "general/random_draws.h"

int nextRandom() { return rand(); }

void seedRandom(unsigned seed) { srand(seed); }
