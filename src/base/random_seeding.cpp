// The generator's seeding, apart from the process's stream (random_draws.cpp)
// so that a program with the C library's stream in its place still seeds
// streams of its own.
#include "base/random_draws.h"

void seedRandomState(randomState *state, unsigned seed) {
  if (seed == 0) seed = 1;
  // r[1..30] by Schrage's method: 16807 * r mod (2^31 - 1) without overflow,
  // on the seed read as a signed 32-bit value, as the generator has it.
  int32_t r[34];
  r[0] = (int32_t)seed;
  for (int i = 1; i < 31; i++) {
    int64_t hi = r[i - 1] / 127773;
    int64_t lo = r[i - 1] % 127773;
    int64_t next = 16807 * lo - 2836 * hi;
    if (next < 0) next += 2147483647;
    r[i] = (int32_t)next;
  }
  // The ring holds r[3..33] with r[31..33] = r[0..2]; the next step makes
  // r[34] from r[3] and r[31].
  for (int i = 0; i < 31; i++) state->word[i] = (uint32_t)r[i];
  state->front = 3;
  // Draws 0, 1, ... are r[344], r[345], ...: the first 310 words are dropped.
  for (int k = 0; k < 310; k++) nextRandomOf(state);
}
