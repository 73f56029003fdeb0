// The sphere-embedding cut: the vector routines' roundings, the plane stage's
// side and acceptance rules, and the order and number of draws.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/random_draws.h"
#include "cut/refine.h"
#include "cut/sphere_cut.h"
#include "test_util.h"

namespace {

using Matrix = std::vector<int64_t>;
using Cut = std::vector<int>;

// Every test starts from the stream of a fresh process.
class SphereCut : public testing::Test {
 protected:
  void SetUp() override { seedRandom(1); }
};

// The number of draws `body` takes from a fresh stream.
template <class F>
int drawsTaken(F body) {
  seedRandom(1);
  body();
  int next = nextRandom();
  seedRandom(1);
  for (int t = 0; t < 100000; t++)
    if (nextRandom() == next) return t;
  return -1;
}

// The draw numbered `index` (from 0) of a fresh stream, as a plane normal's
// component.
float component(int index) {
  seedRandom(1);
  for (int t = 0; t < index; t++) nextRandom();
  return (float)(randfloat() - 0.5);
}

// The plane stage on hand-placed vectors.
Cut planeCut(const std::vector<float> &vectors, const Matrix &a) {
  int n = (int)vectors.size() / 3;
  sparseRows rows;
  buildSparseRows(n, a.data(), &rows);
  int *best = cutSphere(n, vectors.data(), &rows);
  Cut cut(best, best + n);
  free(best);
  freeSparseRows(&rows);
  return cut;
}

TEST_F(SphereCut, VectorRoutinesRoundToFloatAtEveryStore) {
  int first = nextRandom();
  seedRandom(1);
  EXPECT_EQ(randfloat(), first / 2147483648.0);
  // The running sum is a float after each term: 1 + 2^-30 is 1 in float.
  float u[3] = {1, 1, 1}, v[3] = {1, std::ldexp(1.0f, -30), -1};
  EXPECT_EQ(dotProduct(u, v), 0.0f);
  float w[3] = {3, 4, 0};
  normalize(w);
  EXPECT_EQ(w[0], (float)(3 / 5.0));
  EXPECT_EQ(w[1], (float)(4 / 5.0));
  EXPECT_EQ(w[2], 0.0f);
  float zero[3] = {0, 0, 0};
  normalize(zero);  // stays the zero vector, no NaNs
  EXPECT_EQ(zero[0], 0.0f);
  EXPECT_EQ(zero[1], 0.0f);
  EXPECT_EQ(zero[2], 0.0f);
  EXPECT_EQ(captureStdout([&] { printVec(w); }), "Vector is [0.600000:0.800000:0.000000:\n");
}

TEST_F(SphereCut, PlaneStageSideAndAcceptanceRules) {
  const float X[3] = {1, 0, 0}, minusX[3] = {-1, 0, 0}, O[3] = {0, 0, 0};
  auto place = [](std::initializer_list<const float *> vs) {
    std::vector<float> out;
    for (const float *v : vs) out.insert(out.end(), v, v + 3);
    return out;
  };
  // Each plane's normal takes three draws; the side of +x is the sign of the
  // normal's first component.
  int lastPlaneSide = component(3 * 49) > 0 ? 1 : 0;
  int firstPlaneSide = component(0) > 0 ? 1 : 0;
  struct {
    const char *name;
    std::vector<float> vectors;
    Matrix a;
    Cut expected;
    int draws;
  } cases[] = {
      // A zero dot product puts the element on side 0; no cut ever has two
      // on a side, so all ten batches run.
      {"zero dot product", place({O, O}), {0, 0, 0, 0}, {0, 0}, 150},
      // Every plane cuts three against one and ties at 0 while the best is
      // lopsided: each replaces the best, and the last plane's cut stays.
      {"ties while lopsided",
       place({X, X, X, minusX}),
       Matrix(16, 0),
       {lastPlaneSide, lastPlaneSide, lastPlaneSide, 1 - lastPlaneSide},
       150},
      // The first plane cuts two against two; later ties do not replace it and
      // one batch is enough.
      {"ties once usable",
       place({X, X, minusX, minusX}),
       Matrix(16, 0),
       {firstPlaneSide, firstPlaneSide, 1 - firstPlaneSide, 1 - firstPlaneSide},
       15},
      // Every plane separates the pair and scores below 0: the all-zero start
      // stays.
      {"no plane scores 0", place({X, minusX}), {0, -5, -5, 0}, {0, 0}, 150},
  };
  for (const auto &test : cases) {
    SCOPED_TRACE(test.name);
    Cut cut;
    EXPECT_EQ(drawsTaken([&] { cut = planeCut(test.vectors, test.a); }), test.draws);
    EXPECT_EQ(cut, test.expected);
  }
}

TEST_F(SphereCut, SingleElementRunsAllTenBatches) {
  Matrix a = {0};
  int smaller = -1;
  int *cut = nullptr;
  EXPECT_EQ(drawsTaken([&] { cut = maxCutHack(1, a.data(), &smaller); }), 3 + 150);
  EXPECT_EQ(cut[0], 0);
  EXPECT_EQ(smaller, 0);
  free(cut);
}

TEST_F(SphereCut, CallIsEmbedRelaxPlanesRefineInThatOrder) {
  // On an all-zero matrix, and on one with weights: the steps run by hand
  // give the call's cut, the refinement keeps an all-zero matrix's plane cut,
  // and the draws are 3n then 3 per plane.
  for (bool zero : {true, false}) {
    SCOPED_TRACE(zero ? "all-zero matrix" : "weights");
    int n = 8;
    Matrix a(n * n, 0);
    if (!zero)
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
          if (i != j) a[i * n + j] = (i + j) % 3 == 0 ? 2 : -1;
    Cut byHand, planes;
    int handDraws = drawsTaken([&] {
      std::vector<float> v(3 * n);
      embedSphere(n, v.data());
      sparseRows rows;
      buildSparseRows(n, a.data(), &rows);
      relaxSphere(n, v.data(), &rows);
      int *best = cutSphere(n, v.data(), &rows);
      planes.assign(best, best + n);
      refineCut(best, &rows);
      byHand.assign(best, best + n);
      free(best);
      freeSparseRows(&rows);
    });
    int smaller = -1;
    Cut called;
    int callDraws = drawsTaken([&] {
      int *cut = maxCutHack(n, a.data(), &smaller);
      called.assign(cut, cut + n);
      free(cut);
    });
    EXPECT_EQ(called, byHand);
    EXPECT_EQ(callDraws, handDraws);
    EXPECT_EQ((callDraws - 3 * n) % 15, 0);
    int ones = 0;
    for (int side : called) ones += side;
    EXPECT_EQ(smaller, std::min(ones, n - ones));
    if (zero) {
      EXPECT_EQ(planes, byHand);
      EXPECT_GE(smaller, 2);  // eight elements, at most fifty planes: one is usable
    }
  }
}

TEST_F(SphereCut, SecondCallContinuesTheStream) {
  int n = 6;
  Matrix a(n * n, 0);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (i != j) a[i * n + j] = 1;
  int smaller;
  Cut second;
  int firstDraws = drawsTaken([&] { free(maxCutHack(n, a.data(), &smaller)); });
  drawsTaken([&] {
    free(maxCutHack(n, a.data(), &smaller));
    int *cut = maxCutHack(n, a.data(), &smaller);
    second.assign(cut, cut + n);
    free(cut);
  });
  seedRandom(1);
  for (int t = 0; t < firstDraws; t++) nextRandom();
  int *cut = cutGraph(n, a.data(), &smaller);
  EXPECT_EQ(Cut(cut, cut + n), second);
  free(cut);
}

}  // namespace
