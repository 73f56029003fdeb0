// The fast mode's random draws: one small generator per level, seeded from
// the run's seed and the level's place in the recursion, so a level draws the
// same numbers whichever thread solves it, in whatever order, on any system.
// The process's own stream (random_draws.h) is never touched.
//
// The generator is splitmix64: the state grows by 0x9e3779b97f4a7c15 at each
// draw and the draw is that state mixed by two multiply-xorshift rounds.
#ifndef TAVRIN_BASE_LEVEL_RANDOM_H
#define TAVRIN_BASE_LEVEL_RANDOM_H

#include <cstdint>

// One level's generator; a plain value (copying it copies the position).
struct levelRandom {
  uint64_t state;
};

// The mixing of splitmix64, a bijection of the 64-bit values.
inline uint64_t mixLevelBits(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The next 64 random bits of *random.
inline uint64_t nextLevelBits(levelRandom *random) {
  random->state += 0x9e3779b97f4a7c15ULL;
  return mixLevelBits(random->state);
}

// A double in [0, 1): the top 53 bits of the next draw.
inline double nextLevelUnit(levelRandom *random) {
  return (double)(nextLevelBits(random) >> 11) * (1.0 / 9007199254740992.0);
}

// The seed of the first level of a run of seed `seed`.
inline uint64_t firstLevelSeed(uint64_t seed) { return mixLevelBits(seed ^ 0x5bd1e9955bd1e995ULL); }

// The seed of side `side` (0 or 1) of the level seeded `levelSeed`: the two
// sides of every level, and so every place in the recursion, get their own.
inline uint64_t sideLevelSeed(uint64_t levelSeed, int side) {
  return mixLevelBits(levelSeed + 0x9e3779b97f4a7c15ULL * (uint64_t)(side + 1));
}

#endif
