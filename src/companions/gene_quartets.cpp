#include "companions/gene_quartets.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <unordered_set>
#include <vector>

namespace {

// Lines collect up to about this many bytes before they go to the file.
constexpr size_t kSinkBlock = 1 << 16;

// The sons of every node, in node order, as one array: the sons of node v are
// son[first[v]] .. son[first[v + 1] - 1].  Also each node's leaf count and the
// rank of its first leaf, so that its leaves are the ranks low..low+leaves-1.
struct treeShape {
  std::vector<int> first, son;
  std::vector<int> leaves, low;
  int allLeaves;
};

void readShape(const int *father, int count, treeShape *shape) {
  assert(count >= 1 && father[0] == -1);
  shape->first.assign((size_t)count + 1, 0);
  for (int i = 1; i < count; i++) {
    assert(father[i] >= 0 && father[i] < i);
    shape->first[(size_t)father[i] + 1]++;
  }
  for (int v = 0; v < count; v++) shape->first[(size_t)v + 1] += shape->first[(size_t)v];
  shape->son.assign((size_t)(count - 1), 0);
  std::vector<int> next(shape->first.begin(), shape->first.end() - 1);
  for (int i = 1; i < count; i++) shape->son[(size_t)next[(size_t)father[i]]++] = i;

  shape->leaves.assign((size_t)count, 0);
  shape->low.assign((size_t)count, 0);
  int seen = 0;
  for (int v = 0; v < count; v++) {
    shape->low[(size_t)v] = seen;
    if (shape->first[(size_t)v] == shape->first[(size_t)v + 1]) {
      shape->leaves[(size_t)v] = 1;
      seen++;
    }
  }
  for (int v = count - 1; v > 0; v--) shape->leaves[(size_t)father[v]] += shape->leaves[(size_t)v];
  shape->allLeaves = seen;
}

// Appends the decimal digits of a non-negative id.
inline char *putId(char *at, int id) {
  char digits[12];
  int n = 0;
  unsigned v = (unsigned)id;
  do {
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *at++ = digits[--n];
  return at;
}

// Whether r holds four ranks below `leaves` in increasing order after the
// step: the next 4-set in lexicographic order.
bool nextFourSet(int r[4], int leaves) {
  for (int k = 3; k >= 0; k--)
    if (r[k] < leaves - 4 + k) {
      r[k]++;
      for (int j = k + 1; j < 4; j++) r[j] = r[j - 1] + 1;
      return true;
    }
  return false;
}

// Writes the quartet the judge sees on four increasing ranks, or counts it
// skipped; four ranks that repeat a species are passed over.
void judgeFourSet(const quartetJudge *judge, const int *idOfRank, const int r[4], quartetSink *sink,
                  long long *skipped) {
  int a = idOfRank[r[0]], b = idOfRank[r[1]], c = idOfRank[r[2]], d = idOfRank[r[3]];
  if (a == b || a == c || a == d || b == c || b == d || c == d) return;
  int pairing = quartetPairing(judge, r);
  // The rank paired with r[0] is r[1 + pairing]; the other two form the
  // second pair.
  static const int kOther[3][2] = {{2, 3}, {1, 3}, {1, 2}};
  if (pairing < 0) {
    ++*skipped;
    return;
  }
  addQuartet(sink, idOfRank[r[0]], idOfRank[r[1 + pairing]], idOfRank[r[kOther[pairing][0]]],
             idOfRank[r[kOther[pairing][1]]]);
}

// Whether the 4-set of ranks x, y, z, v is one of the tree's witness quartets:
// it holds a1 and b1, and of the other two one lies in A and one in B, with
// the one in A being a2 or the one in B being b2.
inline bool isWitness(const witnessRanks &w, int x, int y, int z, int v) {
  if (x != w.a1 && y != w.a1 && z != w.a1 && v != w.a1) return false;
  if (x != w.b1 && y != w.b1 && z != w.b1 && v != w.b1) return false;
  int other[4], n = 0;
  for (int r : {x, y, z, v})
    if (r != w.a1 && r != w.b1) other[n++] = r;
  bool firstInA = other[0] >= w.aLow && other[0] < w.aHigh;
  bool secondInA = other[1] >= w.aLow && other[1] < w.aHigh;
  if (firstInA == secondInA) return false;
  int inA = firstInA ? other[0] : other[1], inB = firstInA ? other[1] : other[0];
  return inA == w.a2 || inB == w.b2;
}

// Calls put(x, y, z, w) for every resolved 4-set of ranks of the tree, each
// once, node by node in reverse pre-order (see writeResolvedQuartets).
template <class Put>
void eachResolvedFourSet(const treeShape &shape, int count, Put put) {
  int all = shape.allLeaves;
  std::vector<int> big;
  for (int s = count - 1; s >= 0; s--) {
    int begin = shape.first[(size_t)s], end = shape.first[(size_t)s + 1];
    if (end - begin < 2) continue;
    const int *sons = &shape.son[(size_t)begin];
    int d = end - begin;
    big.clear();
    for (int k = 0; k < d; k++)
      if (shape.leaves[(size_t)sons[k]] >= 2) big.push_back(k);
    if (big.empty()) continue;
    auto lowOf = [&](int k) { return shape.low[(size_t)sons[k]]; };
    auto highOf = [&](int k) { return shape.low[(size_t)sons[k]] + shape.leaves[(size_t)sons[k]]; };
    int sLow = shape.low[(size_t)s], sHigh = sLow + shape.leaves[(size_t)s];

    for (int p : big) {
      int pLow = lowOf(p), pHigh = highOf(p);
      // (i)
      if (sHigh - sLow < all)
        for (int q = 0; q < d; q++) {
          if (q == p) continue;
          for (int x = pLow; x < pHigh; x++)
            for (int y = x + 1; y < pHigh; y++)
              for (int z = lowOf(q); z < highOf(q); z++) {
                for (int w = 0; w < sLow; w++) put(x, y, z, w);
                for (int w = sHigh; w < all; w++) put(x, y, z, w);
              }
        }
      // (iii)
      for (int q = 0; q < d; q++) {
        if (q == p) continue;
        for (int r = q + 1; r < d; r++) {
          if (r == p) continue;
          for (int x = pLow; x < pHigh; x++)
            for (int y = x + 1; y < pHigh; y++)
              for (int z = lowOf(q); z < highOf(q); z++)
                for (int w = lowOf(r); w < highOf(r); w++) put(x, y, z, w);
        }
      }
    }
    // (ii)
    for (size_t i = 0; i < big.size(); i++)
      for (size_t j = i + 1; j < big.size(); j++) {
        int pLow = lowOf(big[i]), pHigh = highOf(big[i]);
        int qLow = lowOf(big[j]), qHigh = highOf(big[j]);
        for (int x = pLow; x < pHigh; x++)
          for (int y = x + 1; y < pHigh; y++)
            for (int z = qLow; z < qHigh; z++)
              for (int w = z + 1; w < qHigh; w++) put(x, y, z, w);
      }
  }
}

void writeSpeciesQuartets(const int *father, int count, const int *idOfRank, const treeShape &shape,
                          quartetSink *sink);

}  // namespace

// ---- writing ------------------------------------------------------------

void startQuartetSink(FILE *file, quartetSink *sink) {
  sink->file = file;
  sink->text.clear();
  sink->lines = 0;
}

void addQuartet(quartetSink *sink, int a, int b, int c, int d) {
  if (a > b) std::swap(a, b);
  if (c > d) std::swap(c, d);
  if (a > c) {
    std::swap(a, c);
    std::swap(b, d);
  }
  char line[48];
  char *at = putId(line, a);
  *at++ = ',';
  at = putId(at, b);
  *at++ = '|';
  at = putId(at, c);
  *at++ = ',';
  at = putId(at, d);
  *at++ = '\n';
  sink->text.append(line, (size_t)(at - line));
  sink->lines++;
  if (sink->file != nullptr && sink->text.size() >= kSinkBlock) flushQuartetSink(sink);
}

void flushQuartetSink(quartetSink *sink) {
  if (sink->file == nullptr) return;
  fwrite(sink->text.data(), 1, sink->text.size(), sink->file);
  sink->text.clear();
}

// ---- every resolved quartet ---------------------------------------------

// Every resolved 4-set is written once, at the node s where it is seen, as
// xy|zw over sons p, q, r of s:
// (i)   x, y under p, z under q, w outside s: the three leaves under s meet
//       lowest at s, the fourth comes from above;
// (ii)  x, y under p, z, w under q, p before q: the four meet at s two and two;
// (iii) x, y under p, z under q, w under r, q before r: the four meet at s two,
//       one and one.
// A 4-set whose meeting node splits it 1+1+1+1 is unresolved; 2+2 is (ii) and
// 2+1+1 is (iii) at that node; 3+1 is (i) at the node where the three meet,
// which splits them 2+1.  Only sons with two leaves or more can be p, and every
// son choice made below meets at least one 4-set.  The witness quartets go
// first and are passed over when met again; they are fewer than the leaves, so
// the work stays proportional to the nodes and the lines.  In a tree that
// repeats species, 4-sets with two leaves of one species are passed over too,
// so there the work follows the resolved 4-sets rather than the lines.
void writeResolvedQuartets(const int *father, int count, const int *idOfRank, quartetSink *sink) {
  treeShape shape;
  readShape(father, count, &shape);
  int all = shape.allLeaves;
  const int *id = idOfRank;

  std::vector<int> ids(id, id + all);
  std::sort(ids.begin(), ids.end());
  bool repeats = std::adjacent_find(ids.begin(), ids.end()) != ids.end();
  if (repeats) {
    writeSpeciesQuartets(father, count, idOfRank, shape, sink);
    return;
  }
  std::vector<std::array<int, 4>> witnesses;
  witnessQuartets(father, count, idOfRank, &witnesses);
  for (const std::array<int, 4> &line : witnesses)
    addQuartet(sink, line[0], line[1], line[2], line[3]);
  witnessRanks wit;
  findWitnessRanks(father, count, &wit);
  // Every other resolved 4-set, each once.
  auto put = [&](int x, int y, int z, int w) {
    if (!isWitness(wit, x, y, z, w)) addQuartet(sink, id[x], id[y], id[z], id[w]);
  };
  eachResolvedFourSet(shape, count, put);
}

namespace {

// A tree that repeats species: its representatives' witnesses first, then
// every other resolved 4-set of four species.
void writeSpeciesQuartets(const int *father, int count, const int *idOfRank, const treeShape &shape,
                          quartetSink *sink) {
  const int *id = idOfRank;
  std::vector<int> rep;
  representativeRanks(father, count, idOfRank, &rep);
  if (rep.empty()) return;
  std::vector<int> restricted, repIds;
  restrictedTree(father, count, idOfRank, rep, &restricted, &repIds);
  std::vector<std::array<int, 4>> witnesses;
  witnessQuartets(restricted.data(), (int)restricted.size(), repIds.data(), &witnesses);
  for (const std::array<int, 4> &line : witnesses)
    addQuartet(sink, line[0], line[1], line[2], line[3]);
  witnessRanks wit;
  findWitnessRanks(restricted.data(), (int)restricted.size(), &wit);
  // Each rank's rank among the representatives, -1 for the others.
  std::vector<int> repOf((size_t)shape.allLeaves, -1);
  for (size_t k = 0; k < rep.size(); k++) repOf[(size_t)rep[k]] = (int)k;
  auto put = [&](int x, int y, int z, int w) {
    int a = id[x], b = id[y], c = id[z], d = id[w];
    if (a == b || a == c || a == d || b == c || b == d || c == d) return;
    int rx = repOf[(size_t)x], ry = repOf[(size_t)y], rz = repOf[(size_t)z], rw = repOf[(size_t)w];
    if (rx >= 0 && ry >= 0 && rz >= 0 && rw >= 0 && isWitness(wit, rx, ry, rz, rw)) return;
    addQuartet(sink, a, b, c, d);
  };
  eachResolvedFourSet(shape, count, put);
}

}  // namespace

// ---- random 4-sets ------------------------------------------------------

void seedSplitMix(uint64_t seed, splitMix *rng) { rng->state = seed; }

uint64_t nextSplitMix(splitMix *rng) {
  uint64_t z = (rng->state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The 2^64 mod bound smallest draws are rejected, so that every value below
// the bound has the same number of draws mapping to it.
uint64_t randomBelow(splitMix *rng, uint64_t bound) {
  assert(bound >= 1);
  uint64_t reject = (0 - bound) % bound;
  for (;;) {
    uint64_t draw = nextSplitMix(rng);
    if (draw >= reject) return draw % bound;
  }
}

void sampleTreeQuartets(const quartetJudge *judge, const int *idOfRank, long long wanted,
                        splitMix *rng, quartetSink *sink, long long *skipped) {
  int leaves = judge->leaves;
  assert(leaves >= 4 && wanted >= 1);
  wideCount all = choose4(leaves);
  int r[4] = {0, 1, 2, 3};

  if ((wideCount)wanted >= all) {
    do judgeFourSet(judge, idOfRank, r, sink, skipped);
    while (nextFourSet(r, leaves));
    return;
  }

  if (2 * (wideCount)wanted <= all) {
    auto hash = [](wideCount key) {
      uint64_t z = (uint64_t)key ^ ((uint64_t)(key >> 64) * 0x9E3779B97F4A7C15ull);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      return (size_t)(z ^ (z >> 31));
    };
    // Each drawn 4-set as one number, its ranks as digits base `leaves`.
    std::unordered_set<wideCount, decltype(hash)> drawn((size_t)wanted, hash);
    while ((long long)drawn.size() < wanted) {
      for (int k = 0; k < 4; k++) {
        bool repeat;
        do {
          r[k] = (int)randomBelow(rng, (uint64_t)leaves);
          repeat = false;
          for (int j = 0; j < k; j++) repeat = repeat || r[j] == r[k];
        } while (repeat);
      }
      std::sort(r, r + 4);
      wideCount key = (wideCount)r[0];
      for (int k = 1; k < 4; k++) key = key * (wideCount)leaves + (wideCount)r[k];
      if (drawn.insert(key).second) judgeFourSet(judge, idOfRank, r, sink, skipped);
    }
    return;
  }

  // Here all < 2 * wanted <= 2^31, so the counts fit 64 bits.
  uint64_t left = (uint64_t)all, needed = (uint64_t)wanted;
  do {
    if (randomBelow(rng, left) < needed) {
      judgeFourSet(judge, idOfRank, r, sink, skipped);
      needed--;
    }
    left--;
  } while (needed > 0 && nextFourSet(r, leaves));
  assert(needed == 0);
}
