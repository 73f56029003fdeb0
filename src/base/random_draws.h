// Tavrin's random draws.  Every draw of a run comes from one generator of our
// own, so a quartet file gives the same tree on every system: an additive
// feedback generator over 31 words, draw for draw the rand() of the C library
// the run was first built on.
//
// From a seed s (0 is taken as 1): r[0] = s, r[i] = 16807 * r[i-1] mod
// 2147483647 for i = 1..30 (on the signed 32-bit value), r[i] = r[i-31] for
// i = 31..33, then r[i] = r[i-31] + r[i-3] mod 2^32.  The k-th draw (k = 0, 1,
// ...) is r[k + 344] shifted right by one bit, a value from 0 to kRandomMax.
#ifndef TAVRIN_BASE_RANDOM_DRAWS_H
#define TAVRIN_BASE_RANDOM_DRAWS_H

#include <cstdint>

// The largest draw.
constexpr int kRandomMax = 2147483647;

// One generator: the last 31 words of r, in a ring.  `front` is the place of
// r[i-31], which the next step overwrites with r[i]; r[i-3] lies three places
// before it.  A plain value: copying it copies the stream's position.
struct randomState {
  uint32_t word[31];
  int front;
};

// Sets *state to the start of the stream of `seed`.
void seedRandomState(randomState *state, unsigned seed);

// The next draw of *state.
inline int nextRandomOf(randomState *state) {
  int front = state->front;
  int back = front < 3 ? front + 28 : front - 3;
  uint32_t value = state->word[front] + state->word[back];
  state->word[front] = value;
  state->front = front == 30 ? 0 : front + 1;
  return (int)(value >> 1);
}

// Steps *state past `count` draws.
inline void skipRandom(randomState *state, uint64_t count) {
  for (uint64_t k = 0; k < count; k++) nextRandomOf(state);
}

// A generator and how many draws it has given since some start the caller
// chose: the place in a stream of a cut run away from the run's own order.
struct randomCursor {
  randomState state;
  uint64_t position;
};

// The next draw of *cursor.
inline int nextRandomAt(randomCursor *cursor) {
  cursor->position++;
  return nextRandomOf(&cursor->state);
}

// ---- the process's stream --------------------------------------------------
//
// The stream the run, the toolkit and tavrin-sim draw from.  It starts at the
// stream of seed 1, as an unseeded rand() does; only tavrin-sim's seed= and
// the tests seed it.

// The next draw of the process's stream.
int nextRandom();

// Restarts the process's stream at the stream of `seed`.
void seedRandom(unsigned seed);

// The process's stream itself, for a caller that draws its numbers on other
// threads and leaves the stream where the run's own order would have; null
// in a program whose stream is not one of ours.
randomState *processRandomState();

#endif
