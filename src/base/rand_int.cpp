#include "general/rand_int.h"

#include <cstdlib>

#include "general/exit_codes.h"
#include "general/fatal.h"
#include "general/random_draws.h"

int randInt(int n) {
  if (n <= 0) fatal(EXIT_BAD_INPUT, "ERROR ERROR: randInt needs a positive bound, not %d\n", n);
  return nextRandom() % n;
}
