// The cut engine against its straightforward twin (cut/reference_cut.h): on
// many random matrices the whole cut and each of its steps must give the
// twin's results bit for bit and leave nextRandom() where the twin leaves it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/random_draws.h"
#include "cut/cut_runs.h"
#include "cut/cut_scores.h"
#include "cut/reference_cut.h"
#include "cut/refine.h"
#include "cut/sparse_rows.h"
#include "cut/sphere_cut.h"

namespace {

constexpr int64_t kBig = int64_t(1) << 40;

// How the weights of a random symmetric matrix are drawn: each pair gets a
// weight with probability `density`, evenly from lo..hi.
struct weightKind {
  const char *name;
  double density;
  int64_t lo, hi;
};

const weightKind kWeightKinds[] = {
    {"dense positive", 1.0, 1, 100},        {"dense negative", 1.0, -100, -1},
    {"dense mixed", 1.0, -100, 100},        {"sparse positive", 0.05, 1, 100},
    {"sparse negative", 0.05, -100, -1},    {"sparse mixed", 0.05, -100, 100},
    {"small mixed, many ties", 0.5, -2, 2},
};

// Weights whose sums leave the 32-bit range, and the all-zero matrix.
const weightKind kBigAndZeroKinds[] = {
    {"big mixed", 0.5, -kBig, kBig},
    {"big positive", 0.3, kBig - 8, kBig + 8},
    {"big negative", 1.0, -kBig - 8, -kBig + 8},
    {"all zero", 0.0, 0, 0},
};

// Level sizes, from a single element up.
const int kSizes[] = {1, 2, 3, 4, 5, 6, 7, 9, 12, 17, 25, 36, 50, 75, 110, 160, 200};

// Quartet graphs: ratio 2 is where every search starts; the larger ratios
// make most pairs repel, so cuts collapse onto one side.
const int kRatios[] = {2, 3, 10, 100};
const int kQuartetSizes[] = {4, 5, 6, 7, 9, 12, 17, 25, 36, 50, 75, 110, 160, 200};

std::vector<weightKind> allKinds() {
  std::vector<weightKind> kinds(std::begin(kWeightKinds), std::end(kWeightKinds));
  kinds.insert(kinds.end(), std::begin(kBigAndZeroKinds), std::end(kBigAndZeroKinds));
  return kinds;
}

// Matrices whose pattern shapes how many rows' chains can run side by side:
// each row tied to its neighbours only, dense blocks with nothing between
// them, rows tied to rows of the same parity only, and a matrix that is not
// symmetric and has diagonal entries.  Weights are drawn evenly from -50..50
// leaving out 0, from a generator seeded with `seed`.
enum patternKind { kBand, kBlocks, kSameParity, kNotSymmetric };
const struct {
  patternKind kind;
  const char *name;
} kPatterns[] = {{kBand, "band"},
                 {kBlocks, "blocks"},
                 {kSameParity, "same parity"},
                 {kNotSymmetric, "not symmetric, with a diagonal"}};

int64_t *patternMatrix(int n, patternKind kind, unsigned seed) {
  std::mt19937 gen(seed);
  auto weight = [&]() {
    int64_t w = (int64_t)(gen() % 100) - 50;
    return w >= 0 ? w + 1 : w;
  };
  int64_t *adjMat = (int64_t *)calloc((size_t)n * n, sizeof(int64_t));
  for (int i = 0; i < n; i++) {
    for (int j = kind == kNotSymmetric ? 0 : i + 1; j < n; j++) {
      bool entry = false;
      switch (kind) {
        case kBand:
          entry = j - i <= 3;
          break;
        case kBlocks:
          entry = i / 8 == j / 8;
          break;
        case kSameParity:
          entry = (i - j) % 2 == 0 && gen() % 3 == 0;
          break;
        case kNotSymmetric:
          entry = gen() % 4 == 0;
          break;
      }
      if (!entry) continue;
      int64_t w = weight();
      adjMat[(size_t)i * n + j] = w;
      if (kind != kNotSymmetric) adjMat[(size_t)j * n + i] = w;
    }
  }
  return adjMat;
}

std::string describe(const char *kind, int n, unsigned seed) {
  return std::string(kind) + ", n = " + std::to_string(n) + ", seed = " + std::to_string(seed);
}

// Names the first element whose side differs.
testing::AssertionResult sameSides(const int *engine, const int *reference, int n) {
  for (int i = 0; i < n; i++)
    if (engine[i] != reference[i])
      return testing::AssertionFailure() << "element " << i << ": engine side " << engine[i]
                                         << ", reference side " << reference[i];
  return testing::AssertionSuccess();
}

// Rows of a matrix for the length of a scope.
struct scopedRows {
  sparseRows rows;
  scopedRows(int n, const int64_t *adjMat) { buildSparseRows(n, adjMat, &rows); }
  ~scopedRows() { freeSparseRows(&rows); }
};

class CutEngineVsReference : public testing::Test {
 protected:
  void SetUp() override { seedRandom(1); }

  static void expectSameCuts(int n, const int64_t *adjMat, unsigned seed, int calls) {
    cutRun engine = runCuts(maxCutHack, n, adjMat, seed, calls);
    cutRun reference = runCuts(referenceMaxCutHack, n, adjMat, seed, calls);
    for (int c = 0; c < calls; c++) {
      SCOPED_TRACE("call " + std::to_string(c + 1));
      EXPECT_TRUE(sameSides(engine.cuts[c].data(), reference.cuts[c].data(), n));
      EXPECT_EQ(engine.smallerSides[c], reference.smallerSides[c]);
    }
    EXPECT_EQ(engine.next, reference.next) << "nextRandom() after the cuts";
  }

  template <size_t count>
  static void expectSameCutsOnKinds(const weightKind (&kinds)[count], unsigned seed) {
    for (const weightKind &w : kinds) {
      for (int n : kSizes) {
        seed++;
        SCOPED_TRACE(describe(w.name, n, seed));
        int64_t *adjMat = randomSymmetricMatrix(n, w.density, w.lo, w.hi, seed);
        expectSameCuts(n, adjMat, seed, 1);
        free(adjMat);
      }
    }
  }
};

using MaxCutHackVsReference = CutEngineVsReference;
using RelaxSphereVsReference = CutEngineVsReference;
using CutSphereVsReference = CutEngineVsReference;
using FiducciaMattheysesVsReference = CutEngineVsReference;
using SparseScoreVsReference = CutEngineVsReference;

TEST_F(MaxCutHackVsReference, RandomWeights) { expectSameCutsOnKinds(kWeightKinds, 100); }

TEST_F(MaxCutHackVsReference, BigAndZeroWeights) { expectSameCutsOnKinds(kBigAndZeroKinds, 300); }

TEST_F(MaxCutHackVsReference, QuartetGraphs) {
  unsigned seed = 500;
  for (int ratio : kRatios) {
    for (int n : kQuartetSizes) {
      // Few quartets leave most pairs at 0; many make the graph dense.
      for (int quartets : {n / 2 + 1, 20 * n}) {
        seed++;
        std::string kind =
            "quartets " + std::to_string(quartets) + ", ratio " + std::to_string(ratio);
        SCOPED_TRACE(describe(kind.c_str(), n, seed));
        int64_t *adjMat = quartetMatrix(n, quartets, ratio, seed);
        expectSameCuts(n, adjMat, seed, 1);
        free(adjMat);
      }
    }
  }
}

// The ratio search cuts one matrix up to 100 times in a row: each call must
// continue the stream exactly where the last one left it.
TEST_F(MaxCutHackVsReference, ConsecutiveCallsContinueTheStream) {
  unsigned seed = 900;
  for (int n : {1, 4, 7, 12, 30, 60}) {
    seed++;
    struct {
      const char *kind;
      int64_t *adjMat;
    } cases[] = {
        {"small mixed", randomSymmetricMatrix(n, 0.5, -2, 2, seed)},
        {"all zero", randomSymmetricMatrix(n, 0.0, 0, 0, seed)},
        {"quartets 10n, ratio 2", n >= 4 ? quartetMatrix(n, 10 * n, 2, seed) : nullptr},
    };
    for (auto &c : cases) {
      if (c.adjMat == nullptr) continue;
      SCOPED_TRACE(describe(c.kind, n, seed));
      expectSameCuts(n, c.adjMat, seed, 3);
      free(c.adjMat);
    }
  }
}

// Whole cuts of large levels: a sparse quartet graph of a thousand elements
// and a dense one of five hundred.  The straightforward refinement rescores
// the whole matrix after every move, so these are the slowest cases here.
TEST_F(MaxCutHackVsReference, LargeLevels) {
  unsigned seed = 950;
  for (auto [n, quartets] : {std::pair<int, int>{1000, 3000}, {500, 50000}}) {
    seed++;
    SCOPED_TRACE(describe(("quartets " + std::to_string(quartets)).c_str(), n, seed));
    int64_t *adjMat = quartetMatrix(n, quartets, 2, seed);
    expectSameCuts(n, adjMat, seed, 1);
    free(adjMat);
  }
}

// The forms of the sweeps this processor can run: pushes with SSE2, and with
// AVX where it has it.
std::vector<bool> sweepForms() {
  std::vector<bool> forms = {false};
  if (processorHasAvx()) forms.push_back(true);
  return forms;
}

// The relaxation of `adjMat` from the embedding of seedRandom(seed), by every form
// of the engine's sweeps and by the dense sweeps, vector by vector.
void expectSameRelaxation(int n, const int64_t *adjMat, unsigned seed) {
  std::vector<float> start(3 * (size_t)n);
  seedRandom(seed);
  embedSphere(n, start.data());
  std::vector<float *> table(n);
  seedRandom(seed);
  referenceEmbed(n, table.data());
  referenceRelax(n, table.data(), adjMat);
  scopedRows rows(n, adjMat);
  for (bool wide : sweepForms()) {
    SCOPED_TRACE(wide ? "pushes with AVX" : "pushes with SSE2");
    std::vector<float> flat = start;
    relaxSphereUsing(n, flat.data(), &rows.rows, wide);
    int differing = 0, first = -1;
    for (int i = 0; i < n; i++) {
      if (memcmp(&flat[3 * (size_t)i], table[i], 3 * sizeof(float)) == 0) continue;
      if (first < 0) first = i;
      differing++;
    }
    EXPECT_EQ(0, differing) << "relaxed vectors differ, the first at " << first;
  }
  for (float *v : table) free(v);
}

// The embedding draws and rounds like the reference, and the sweeps over the
// non-zero rows leave every vector bitwise as the dense sweeps do.
TEST_F(RelaxSphereVsReference, EmbeddingAndSweepsAreBitwiseIdentical) {
  unsigned seed = 1100;
  for (const weightKind &w : allKinds()) {
    for (int n : {1, 2, 5, 17, 64, 200}) {
      seed++;
      SCOPED_TRACE(describe(w.name, n, seed));
      int64_t *adjMat = randomSymmetricMatrix(n, w.density, w.lo, w.hi, seed);

      std::vector<float> flat(3 * (size_t)n);
      seedRandom(seed);
      embedSphere(n, flat.data());
      int engineNext = nextRandom();
      std::vector<float *> table(n);
      seedRandom(seed);
      referenceEmbed(n, table.data());
      EXPECT_EQ(engineNext, nextRandom()) << "nextRandom() after the embedding";
      for (int i = 0; i < n; i++)
        ASSERT_EQ(0, memcmp(&flat[3 * (size_t)i], table[i], 3 * sizeof(float)))
            << "embedded vector " << i;

      expectSameRelaxation(n, adjMat, seed);
      for (float *v : table) free(v);
      free(adjMat);
    }
  }
}

// Patterns that let many rows run side by side, or none, and a matrix that
// is not symmetric, whose pushes come from lists of their own.
TEST_F(RelaxSphereVsReference, PatternsOfRowDependencies) {
  unsigned seed = 1200;
  for (const auto &pattern : kPatterns) {
    for (int n : {1, 2, 3, 9, 16, 17, 64, 150}) {
      seed++;
      SCOPED_TRACE(describe(pattern.name, n, seed));
      int64_t *adjMat = patternMatrix(n, pattern.kind, seed);
      expectSameRelaxation(n, adjMat, seed);
      free(adjMat);
    }
  }
}

// Levels of the sizes a run meets at its top: dense quartet graphs, where
// nearly every row waits for the one before it, and sparse ones, where many
// rows run side by side.
TEST_F(RelaxSphereVsReference, LargeLevels) {
  unsigned seed = 1250;
  for (int n : {400, 1000}) {
    struct {
      const char *kind;
      int64_t *adjMat;
    } cases[] = {
        {"quartets 100n, ratio 2", quartetMatrix(n, 100 * n, 2, seed + 1)},
        {"quartets 3n, ratio 2", quartetMatrix(n, 3 * n, 2, seed + 2)},
        {"sparse mixed", randomSymmetricMatrix(n, 0.02, -100, 100, seed + 3)},
    };
    for (auto &c : cases) {
      seed += 4;
      SCOPED_TRACE(describe(c.kind, n, seed));
      expectSameRelaxation(n, c.adjMat, seed);
      free(c.adjMat);
    }
  }
}

// On the same vectors the planes are drawn, scored and kept alike.  Random
// unrelaxed vectors give every kind of plane cut, lopsided ones included; in
// every other case a quarter of them are zero, so that their dot product with
// every plane is 0.
TEST_F(CutSphereVsReference, SamePlanesKeepTheSameCut) {
  unsigned seed = 1300;
  for (const weightKind &w : allKinds()) {
    for (int n : kSizes) {
      seed++;
      bool zeros = seed % 2 == 0;
      SCOPED_TRACE(describe(w.name, n, seed) + (zeros ? ", some zero vectors" : ""));
      int64_t *adjMat = randomSymmetricMatrix(n, w.density, w.lo, w.hi, seed);
      std::vector<float *> table(n);
      referenceEmbed(n, table.data());
      std::vector<float> flat(3 * (size_t)n);
      for (int i = 0; i < n; i++) {
        if (zeros && i % 4 == 1) memset(table[i], 0, 3 * sizeof(float));
        memcpy(&flat[3 * (size_t)i], table[i], 3 * sizeof(float));
      }

      seedRandom(seed);
      int *engine;
      {
        scopedRows rows(n, adjMat);
        engine = cutSphere(n, flat.data(), &rows.rows);
      }
      int engineNext = nextRandom();
      seedRandom(seed);
      int *reference = referencePlanes(n, table.data(), adjMat);
      EXPECT_EQ(engineNext, nextRandom()) << "nextRandom() after the planes";
      EXPECT_TRUE(sameSides(engine, reference, n));

      for (float *v : table) free(v);
      free(engine);
      free(reference);
      free(adjMat);
    }
  }
}

// From random starting cuts, and from everything on one side, the passes
// end on the same cut.
TEST_F(FiducciaMattheysesVsReference, SameCutFromRandomStarts) {
  unsigned seed = 1500;
  for (const weightKind &w : allKinds()) {
    for (int n : {1, 2, 3, 5, 8, 13, 40, 120}) {
      seed++;
      SCOPED_TRACE(describe(w.name, n, seed));
      int64_t *adjMat = randomSymmetricMatrix(n, w.density, w.lo, w.hi, seed);
      std::mt19937 gen(seed);
      for (int start = 0; start < 3; start++) {
        SCOPED_TRACE(start == 0 ? "all on side 0" : "random start");
        std::vector<int> engine(n), reference(n);
        for (int i = 0; i < n; i++) engine[i] = start == 0 ? 0 : (int)(gen() & 1);
        reference = engine;
        FiducciaMattheyses(engine.data(), adjMat, n);
        referenceFiducciaMattheyses(reference.data(), adjMat, n);
        EXPECT_TRUE(sameSides(engine.data(), reference.data(), n));
      }
      free(adjMat);
    }
  }
}

TEST_F(SparseScoreVsReference, EqualsScorePartOnMatricesOfEveryPattern) {
  unsigned seed = 1650;
  for (const auto &pattern : kPatterns) {
    for (int n : {1, 2, 9, 40}) {
      seed++;
      SCOPED_TRACE(describe(pattern.name, n, seed));
      int64_t *adjMat = patternMatrix(n, pattern.kind, seed);
      scopedRows rows(n, adjMat);
      if (n >= 9) {
        EXPECT_EQ(pattern.kind != kNotSymmetric, rows.rows.symmetric);
      }
      std::mt19937 gen(seed);
      std::vector<int> part(n);
      for (int cut = 0; cut < 8; cut++) {
        for (int i = 0; i < n; i++) part[i] = (int)(gen() & 1);
        EXPECT_EQ(scorePart(n, adjMat, part.data()), sparseScore(&rows.rows, part.data()))
            << "cut " << cut;
      }
      free(adjMat);
    }
  }
}

TEST_F(SparseScoreVsReference, EqualsScorePartOnRandomCuts) {
  unsigned seed = 1700;
  for (const weightKind &w : allKinds()) {
    for (int n : kSizes) {
      seed++;
      SCOPED_TRACE(describe(w.name, n, seed));
      int64_t *adjMat = randomSymmetricMatrix(n, w.density, w.lo, w.hi, seed);
      scopedRows rows(n, adjMat);
      std::mt19937 gen(seed);
      std::vector<int> part(n);
      for (int cut = 0; cut < 8; cut++) {
        for (int i = 0; i < n; i++) part[i] = cut == 0 ? 1 : (int)(gen() & 1);
        EXPECT_EQ(scorePart(n, adjMat, part.data()), sparseScore(&rows.rows, part.data()))
            << "cut " << cut;
      }
      free(adjMat);
    }
  }
}

}  // namespace
