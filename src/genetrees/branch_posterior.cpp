#include "genetrees/branch_posterior.h"

#include <algorithm>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Every special function here runs under one policy: nothing throws and
// nothing touches errno.  A domain or pole error gives NaN, an overflow
// infinity, an underflow 0, a denormal result stays as it is, and a series
// that runs out of iterations gives the value reached.  Doubles are evaluated
// in double (no promotion to long double), so the results are the same on
// every machine with IEEE doubles, whatever its long double is.
typedef boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::denorm_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
    boost::math::policies::rounding_error<boost::math::policies::ignore_error>,
    boost::math::policies::indeterminate_result_error<boost::math::policies::ignore_error>,
    boost::math::policies::promote_float<false>, boost::math::policies::promote_double<false>>
    quietPolicy;

const double kLn2 = 0.69314718055994530942;
const double kLn3 = 1.09861228866810969140;

// Below this, a tail G from ibetac has lost digits to underflow (or is 0), and
// its logarithm comes from the series instead.
const double kSmallestTail = 1e-300;

// The series below stops after this many terms even if its tail bound is not
// yet small; see logTailSeries.
const long kMostTerms = 1L << 24;

// ln G for G = 1 - I_1/3(a, b) = I_2/3(b, a), a >= 1, b > 0, from
//   I_x(b, a) = x^b (1 - x)^a / (b B(a, b)) * sum_k (a + b)_k / (b + 1)_k x^k,  x = 2/3,
// the prefactor in logarithms.  The ratio of term k + 1 to term k is
// r_k = (2/3)(a + b + k)/(b + 1 + k), which falls towards 2/3 as k grows
// (a + b >= b + 1), so once r_k < 1 the rest of the sum is at most
// t_k r_k / (1 - r_k).  Called only when G < kSmallestTail, and then
// r_0 < 1: were r_0 >= 1, then 2a >= b + 3, the mean a/(a + b) of the beta
// law would exceed 1/3, and a beta law with a >= 1 and its mean above 1/3
// keeps a good share of its mass above 1/3.  The number of terms grows like
// 1/(1 - r_0), at worst about 1.5 sqrt(n) for n genes (some 1,500 for a
// million genes, with f just below the switch); kMostTerms, reached only past
// 10^14 genes, guards against a runaway.
double logTailSeries(double a, double b) {
  const double c = a + b;
  double term = 1.0;
  double sum = 1.0;
  for (long k = 0; k < kMostTerms; k++) {
    const double ratio = (2.0 / 3.0) * ((c + (double)k) / (b + 1.0 + (double)k));
    term *= ratio;
    sum += term;
    if (ratio < 1.0 && term * ratio <= 1e-17 * sum * (1.0 - ratio)) break;
  }
  const double logPrefix =
      b * (kLn2 - kLn3) - a * kLn3 - std::log(b) -
      (boost::math::lgamma(a, quietPolicy()) + boost::math::lgamma(b, quietPolicy()) -
       boost::math::lgamma(c, quietPolicy()));
  return logPrefix + std::log(sum);
}

// ln w for a topology seen f times among n, with rest = n - f + 2 lambda:
// ln w = f ln 2 + ln Gamma(f + 1) + ln Gamma(rest) + ln G(f).
//
// G(f) is the chance that a beta(f + 1, rest) variable exceeds 1/3.  For the
// largest of the three f, f >= n/3, so the mean (f + 1)/(n + 1 + 2 lambda) of
// that law is at least 1/3 whenever lambda <= 1, and G stays well above 0
// (at least 0.44; near 1/2 once n is in the hundreds): the largest weight is
// then formed from ibetac directly and the sum of the three never vanishes.  A larger lambda pulls
// the law below 1/3, and G falls roughly like (2/3)^(2 lambda); with lambda in the hundreds it
// underflows even for the largest f, and for a small f with n in the thousands it underflows while
// that topology's weight may still matter (the Gamma factors make up for it).  So no tail is
// dropped as 0: below kSmallestTail ln G comes from the series, which is finite, and every weight
// keeps its true size.
double logWeight(double f, double rest) {
  const double a = f + 1.0;
  const double tail = boost::math::ibetac(a, rest, 1.0 / 3.0, quietPolicy());
  const double logTail = tail >= kSmallestTail ? std::log(tail) : logTailSeries(a, rest);
  return f * kLn2 + boost::math::lgamma(a, quietPolicy()) +
         boost::math::lgamma(rest, quietPolicy()) + logTail;
}

}  // namespace

double shareOfCounts(wideCount x, wideCount m) {
  return (double)(x / m) + (double)(x % m) / (double)m;
}

bool readLambda(const char *text, double *lambda) {
  char *end = nullptr;
  errno = 0;
  double value = strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !(value > 0) || !std::isfinite(value))
    return false;
  *lambda = value;
  return true;
}

void computeBranchSupport(const branchCounts &counts, double lambda, branchSupport *support) {
  double f[3];
  for (int i = 0; i < 3; i++) f[i] = counts.m == 0 ? 0.0 : shareOfCounts(counts.x[i], counts.m);
  computeBranchSupportOfShares(f, lambda, support);
}

void computeBranchSupportOfShares(const double shares[3], double lambda, branchSupport *support) {
  assert(lambda > 0 && std::isfinite(lambda));
  for (int i = 0; i < 3; i++) support->f[i] = shares[i];
  const double *f = support->f;
  // Each sum is formed with f[1] and f[2] side by side, so that swapping the
  // two alternatives swaps pp[1] and pp[2] bit for bit and leaves the rest.
  support->n = f[0] + (f[1] + f[2]);
  const double n = support->n;
  const double prior = 2.0 * lambda;

  if (n == 0) {
    support->supported = false;
    for (int i = 0; i < 3; i++) support->pp[i] = 1.0 / 3.0;
    support->length = 0;
    return;
  }
  support->supported = true;

  double logW[3];
  logW[0] = logWeight(f[0], (f[1] + f[2]) + prior);
  logW[1] = logWeight(f[1], (f[0] + f[2]) + prior);
  logW[2] = logWeight(f[2], (f[0] + f[1]) + prior);
  const double top = std::max(logW[0], std::max(logW[1], logW[2]));
  double w[3];
  for (int i = 0; i < 3; i++) w[i] = std::exp(logW[i] - top);
  const double total = w[0] + (w[1] + w[2]);
  for (int i = 0; i < 3; i++) support->pp[i] = w[i] / total;

  // 1 - f[0]/(n + 2 lambda) as (f[1] + f[2] + 2 lambda)/(n + 2 lambda), which
  // keeps its digits when f[0] dominates.
  support->length = 0;
  if (3.0 * f[0] > n + prior)
    support->length = std::max(0.0, std::log((n + prior) / (1.5 * ((f[1] + f[2]) + prior))));
}
