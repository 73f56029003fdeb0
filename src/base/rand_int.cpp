/*
 * Stops before the remainder for nonpositive bounds; draws are nonnegative, so results are too.
 */
#include "base/rand_int.h"

#include <cstdlib>

#include "base/exit_codes.h"
#include "base/fatal.h"
#include "base/random_draws.h"

int randInt(int n) {
  if (n <= 0) fatal(EXIT_BAD_INPUT, "ERROR ERROR: randInt needs a positive bound, not %d\n", n);
  return nextRandom() % n;
}
