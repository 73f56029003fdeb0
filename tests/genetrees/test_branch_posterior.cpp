// A branch's support: the closed-form posterior against the branch length
// integrated out by quadrature, on a table of counts and on random ones; the
// length on hand-computed cases; no data; huge counts; and the symmetry
// between the two alternative topologies.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <cmath>
#include <random>
#include <vector>

#include "genetrees/branch_posterior.h"

namespace {

// ---- the posterior straight from its definition ---------------------------

// ln of p^f q^(n - f) 2 lambda e^(-2 lambda t), p = 1 - (2/3) e^-t, q = (1/3) e^-t.
double logIntegrand(double t, double f, double n, double lambda) {
  const double logP = std::log1p(-(2.0 / 3.0) * std::exp(-t));
  const double logQ = -std::log(3.0) - t;
  double value = std::log(2.0 * lambda) - 2.0 * lambda * t;
  if (f > 0) value += f * logP;
  if (n - f > 0) value += (n - f) * logQ;
  return value;
}

// ln of the integral of the above over t in (0, inf).  The integrand is
// log-concave with its peak where f (2u/3)/(1 - 2u/3) = n - f + 2 lambda,
// u = e^-t; it is scaled by its peak before exponentiating and integrated in
// pieces that meet at the peak and twenty widths to either side, so a narrow
// peak (n in the thousands) is never stepped over.
double logIntegral(double f, double n, double lambda) {
  const double c = n - f + 2.0 * lambda;
  const double u = 3.0 * c / (2.0 * (f + c));
  const double peak = u < 1.0 ? -std::log(u) : 0.0;
  const double uPeak = std::exp(-peak);
  const double p = 1.0 - (2.0 / 3.0) * uPeak;
  const double curvature = f * (2.0 / 3.0) * uPeak / (p * p);
  const double width = std::min(1.0 / std::sqrt(std::max(curvature, 1e-300)), 50.0 / c);
  const double top = logIntegrand(peak, f, n, lambda);
  auto scaled = [&](double t) { return std::exp(logIntegrand(t, f, n, lambda) - top); };

  std::vector<double> points{0.0};
  if (peak - 20.0 * width > 0) points.push_back(peak - 20.0 * width);
  if (peak > 0) points.push_back(peak);
  points.push_back(peak + 20.0 * width);
  points.push_back(INFINITY);
  double sum = 0;
  for (size_t k = 0; k + 1 < points.size(); k++)
    sum += boost::math::quadrature::gauss_kronrod<double, 61>::integrate(scaled, points[k],
                                                                         points[k + 1], 12, 1e-13);
  return top + std::log(sum);
}

// The three posteriors from the integrals, each formed in logarithms, so even
// a posterior far below the others keeps its relative digits.
void quadraturePosterior(const double f[3], double lambda, double pp[3]) {
  const double n = f[0] + f[1] + f[2];
  double logI[3];
  for (int i = 0; i < 3; i++) logI[i] = logIntegral(f[i], n, lambda);
  const double top = std::max(logI[0], std::max(logI[1], logI[2]));
  double total = 0;
  for (int i = 0; i < 3; i++) total += std::exp(logI[i] - top);
  for (int i = 0; i < 3; i++) pp[i] = std::exp(logI[i] - top) / total;
}

// x / m by an independent route.
double shareOf(wideCount x, wideCount m) { return (double)((long double)x / (long double)m); }

struct countsCase {
  unsigned long long x[3], m;
  double lambda;
};

branchCounts countsOf(const countsCase &c) { return branchCounts{{c.x[0], c.x[1], c.x[2]}, c.m}; }

// Posteriors below this are compared only for being as negligible: the
// exponentials of both sides lose their digits to underflow near it.
const double kTiny = 1e-280;

// The largest relative difference between the closed form and the quadrature
// over the three posteriors of `counts`, after checking the record's f and n.
double relativeGap(const branchCounts &counts, double lambda) {
  branchSupport s;
  computeBranchSupport(counts, lambda, &s);
  double f[3];
  for (int i = 0; i < 3; i++) f[i] = shareOf(counts.x[i], counts.m);
  EXPECT_TRUE(s.supported);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(s.f[i], f[i], 1e-15 * f[i]);
  EXPECT_NEAR(s.n, f[0] + f[1] + f[2], 1e-15 * s.n);
  double pp[3];
  quadraturePosterior(f, lambda, pp);
  double gap = 0;
  for (int i = 0; i < 3; i++) {
    EXPECT_TRUE(std::isfinite(s.pp[i])) << "pp[" << i << "] " << s.pp[i];
    if (pp[i] >= kTiny)
      gap = std::max(gap, std::fabs(s.pp[i] - pp[i]) / pp[i]);
    else
      EXPECT_LT(s.pp[i], 1e10 * kTiny) << "pp[" << i << "], against " << pp[i];
  }
  return gap;
}

// The closed form reaches about 1e-11 against the quadrature at n near 5e4:
// its log-gamma terms are of size n ln n and carry rounding of that order.
const double kAgreement = 1e-9;

}  // namespace

// ---- the posterior -------------------------------------------------------

TEST(computeBranchSupport, PosteriorMatchesTheIntegralOverTheBranchLength) {
  const countsCase cases[] = {
      // one gene, and each topology alone
      {{1, 0, 0}, 1, 0.5},
      {{0, 1, 0}, 1, 0.5},
      {{0, 0, 1}, 1, 0.5},
      // ties
      {{1, 1, 1}, 1, 0.5},
      {{5, 5, 2}, 1, 0.5},
      {{4, 9, 9}, 1, 0.5},
      {{1000, 1000, 1000}, 1, 0.5},
      // zeros
      {{10, 0, 0}, 1, 0.5},
      {{0, 6, 2}, 1, 0.5},
      {{0, 0, 3000}, 1, 0.5},
      // a topology never seen, its tail far below the smallest double, its
      // posterior (near 1e-196) still in range
      {{1800, 1200, 0}, 1, 0.5},
      // fractional f: counts over many 4-sets
      {{7, 3, 2}, 3, 0.5},
      {{17, 5, 11}, 4, 0.5},
      {{1, 2, 0}, 1000, 0.5},
      {{123457, 119999, 110001}, 97, 0.5},
      // n from tens to tens of thousands, the branch's own split not always the largest
      {{30, 20, 10}, 1, 0.5},
      {{100, 40, 30}, 1, 0.5},
      {{2000, 2100, 900}, 1, 0.5},
      {{3000, 1500, 1500}, 1, 0.5},
      {{5000, 4000, 1000}, 7, 0.25},
      {{20000, 19900, 19800}, 1, 0.5},
      {{16700, 16650, 16650}, 1, 0.5},
      // other priors
      {{3, 1, 1}, 1, 0.01},
      {{3, 1, 1}, 1, 1.0},
      {{3, 1, 1}, 1, 2.0},
      {{40, 35, 25}, 1, 10.0},
      {{300, 200, 100}, 1, 100.0},
      // priors so strong that the tails shrink towards the smallest double
      // and past it, even for the largest f, where the weights come from the
      // series: on both sides of the switch within one branch, then past it
      {{2, 1, 0}, 1, 500.0},
      {{60, 20, 20}, 1, 400.0},
      {{2, 1, 0}, 1, 862.0},
      {{1, 1, 1}, 1, 1000.0},
      {{3, 2, 0}, 1, 1000.0},
      {{5, 1, 0}, 1, 2000.0},
      {{900, 50, 50}, 1, 3000.0},
  };
  for (const countsCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x[0] << " " << c.x[1] << " " << c.x[2] << ", m "
                                    << c.m << ", lambda " << c.lambda);
    EXPECT_LE(relativeGap(countsOf(c), c.lambda), kAgreement);
  }
}

TEST(computeBranchSupport, PosteriorMatchesTheIntegralOnRandomCounts) {
  std::mt19937_64 gen(7);
  const double lambdas[] = {0.05, 0.5, 0.5, 1.5, 8.0, 60.0, 700.0};
  double worst = 0;
  for (int trial = 0; trial < 400; trial++) {
    // Counts of every size up to a few thousand genes per 4-set, with one
    // topology usually in front, as real branches have.
    const unsigned long long m = 1 + gen() % (trial % 3 == 0 ? 1 : 50);
    const unsigned long long genes = 1 + gen() % (trial % 2 == 0 ? 40 : 4000);
    unsigned long long x[3];
    x[0] = gen() % (genes * m + 1);
    x[1] = gen() % (genes * m - x[0] + 1);
    x[2] = genes * m - x[0] - x[1];
    std::shuffle(x, x + 3, gen);
    const double lambda = lambdas[gen() % 7];
    SCOPED_TRACE(testing::Message() << "x " << x[0] << " " << x[1] << " " << x[2] << ", m " << m
                                    << ", lambda " << lambda);
    const double gap = relativeGap(branchCounts{{x[0], x[1], x[2]}, m}, lambda);
    EXPECT_LE(gap, kAgreement);
    worst = std::max(worst, gap);
  }
  RecordProperty("worst_relative_gap", std::to_string(worst));
}

TEST(computeBranchSupport, SwappingTheAlternativesSwapsTheirPosteriors) {
  std::mt19937_64 gen(11);
  for (int trial = 0; trial < 2000; trial++) {
    const wideCount m = 1 + gen() % 30;
    const wideCount x0 = gen() % 50000, x1 = gen() % 50000,
                    x2 = gen() % (trial % 4 == 0 ? 3 : 50000);
    const double lambda = 0.01 + (double)(gen() % 1000) / 100.0;
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    branchSupport s, swapped;
    computeBranchSupport(branchCounts{{x0, x1, x2}, m}, lambda, &s);
    computeBranchSupport(branchCounts{{x0, x2, x1}, m}, lambda, &swapped);
    EXPECT_EQ(s.pp[0], swapped.pp[0]);
    EXPECT_EQ(s.pp[1], swapped.pp[2]);
    EXPECT_EQ(s.pp[2], swapped.pp[1]);
    EXPECT_EQ(s.n, swapped.n);
    EXPECT_EQ(s.length, swapped.length);
    EXPECT_NEAR(s.pp[0] + s.pp[1] + s.pp[2], 1.0, 4e-16);
  }
}

// ---- the length ----------------------------------------------------------

TEST(computeBranchSupport, LengthOnHandComputedCases) {
  struct lengthCase {
    countsCase c;
    double length;
  };
  const lengthCase cases[] = {
      {{{3, 0, 0}, 1, 0.5}, std::log(8.0 / 3.0)},   // f[0]/(n + 1) = 3/4
      {{{2, 1, 1}, 1, 0.5}, std::log(10.0 / 9.0)},  // 2/5
      {{{1, 0, 0}, 1, 0.5}, std::log(4.0 / 3.0)},   // 1/2
      {{{5, 1, 0}, 1, 1.0}, std::log(16.0 / 9.0)},  // 5/8
      {{{6, 2, 0}, 2, 0.5}, std::log(5.0 / 3.0)},   // f = 3, 1, 0: 3/5
      {{{1, 1, 0}, 1, 0.5}, 0.0},                   // exactly 1/3
      {{{1, 1, 1}, 1, 0.5}, 0.0},                   // 1/4
      {{{0, 5, 0}, 1, 0.5}, 0.0},                   // the branch's own split never seen
      {{{1, 0, 0}, 1, 2.0}, 0.0},                   // 1/5: the prior holds it at 0
  };
  for (const lengthCase &l : cases) {
    SCOPED_TRACE(testing::Message() << "x " << l.c.x[0] << " " << l.c.x[1] << " " << l.c.x[2]
                                    << ", m " << l.c.m << ", lambda " << l.c.lambda);
    branchSupport s;
    computeBranchSupport(countsOf(l.c), l.c.lambda, &s);
    EXPECT_NEAR(s.length, l.length, 1e-15);
    EXPECT_GE(s.length, 0.0);
  }
}

// ---- no data, huge counts ------------------------------------------------

TEST(computeBranchSupport, NoQuartetAroundTheBranchGivesThePrior) {
  const branchCounts empty[] = {
      {{0, 0, 0}, 0},
      {{0, 0, 0}, 12},
      {{5, 3, 1}, 0},  // counts without any 4-set to spread them over
  };
  for (const branchCounts &counts : empty) {
    for (double lambda : {0.5, 1e-9, 1e6}) {
      branchSupport s;
      computeBranchSupport(counts, lambda, &s);
      EXPECT_FALSE(s.supported);
      EXPECT_EQ(s.n, 0.0);
      for (int i = 0; i < 3; i++) {
        EXPECT_EQ(s.f[i], 0.0);
        EXPECT_EQ(s.pp[i], 1.0 / 3.0);
      }
      EXPECT_EQ(s.length, 0.0);
    }
  }
}

TEST(computeBranchSupport, HugeCountsStayFiniteAndMatchTheSmallOnes) {
  const wideCount one = 1;
  // x near 2^100 over m near 2^98: f near 4, 2 and 1.5, the same posterior as
  // counts 8, 4, 3 over 2 up to the rounding of the shares.
  const wideCount m = (one << 98) - 1;
  branchSupport huge, small;
  computeBranchSupport(branchCounts{{(one << 100) - 4, (one << 99) - 2, 3 * (one << 97) - 1}, m},
                       0.5, &huge);
  computeBranchSupport(branchCounts{{8, 4, 3}, 2}, 0.5, &small);
  EXPECT_TRUE(huge.supported);
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(huge.f[i], small.f[i], 1e-15 * small.f[i]);
    EXPECT_NEAR(huge.pp[i], small.pp[i], 1e-13 * small.pp[i]);
  }
  EXPECT_NEAR(huge.length, small.length, 1e-14);

  // The widest counts: the split seen 2^127 times among 2^128 - 1 and one
  // alternative nearly as often.  Finite, summing to 1, the front runner far
  // ahead, the branch long.
  const wideCount top = ~(wideCount)0;
  const wideCount cases[][4] = {
      {one << 127, one << 126, (one << 126) - 1, 1},
      {top / 3, top / 3, top - 2 * (top / 3), 1},
      {1, 0, 0, top},
  };
  for (const auto &c : cases) {
    branchSupport s;
    computeBranchSupport(branchCounts{{c[0], c[1], c[2]}, c[3]}, 0.5, &s);
    EXPECT_TRUE(s.supported);
    EXPECT_TRUE(std::isfinite(s.n) && s.n > 0);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(std::isfinite(s.pp[i]) && s.pp[i] >= 0 && s.pp[i] <= 1);
    EXPECT_NEAR(s.pp[0] + s.pp[1] + s.pp[2], 1.0, 4e-16);
    EXPECT_TRUE(std::isfinite(s.length) && s.length >= 0);
  }
  branchSupport s;
  computeBranchSupport(branchCounts{{one << 127, one << 126, (one << 126) - 1}, 1}, 0.5, &s);
  EXPECT_EQ(s.pp[0], 1.0);
  EXPECT_NEAR(s.length, std::log(4.0 / 3.0), 1e-15);
  // One quartet spread over 2^128 - 1 4-sets: almost no data, almost the prior.
  computeBranchSupport(branchCounts{{1, 0, 0}, top}, 0.5, &s);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(s.pp[i], 1.0 / 3.0, 1e-15);
  EXPECT_EQ(s.length, 0.0);
}
