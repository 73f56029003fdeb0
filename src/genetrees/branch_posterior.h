// The support of one internal branch of a species tree, from the quartets
// around it: the local posterior of the branch's split and of its two
// alternatives under the multispecies coalescent, and the branch's length in
// coalescent units.  Plain arithmetic on the counts; allocates nothing and
// prints nothing.
#ifndef TAVRIN_GENETREES_BRANCH_POSTERIOR_H
#define TAVRIN_GENETREES_BRANCH_POSTERIOR_H

#include "genetrees/tree_branches.h"

// ---- support --------------------------------------------------------------

// What the counts say about a branch; the posteriors sum to 1, the branch's
// own split in pp[0].  The length, in coalescent units, is
// -ln(1.5 (1 - f[0]/(n + 2 lambda))) when f[0]/(n + 2 lambda) > 1/3, else 0.
struct branchSupport {
  bool supported;  // false when n == 0 (no quartet around the branch, or m == 0)
  double f[3];     // x[i] / m (0 when m == 0), or the per-gene shares
                   // (geneBranchShares)
  double n;        // f[0] + f[1] + f[2], the effective number of genes
  double pp[3];    // the local posterior of each of the three splits
  double length;   // the branch's length
};

// ---- the posterior --------------------------------------------------------

// Topology i has likelihood p^f[i] q^(n - f[i]) given the branch length t,
// with p = 1 - (2/3) e^-t and q = (1/3) e^-t; t has the exponential prior of
// rate 2 lambda and the three topologies have equal prior.  Integrating t out,
// the posterior of topology i is proportional to
//   w_i = 2^f Gamma(f + 1) Gamma(n - f + 2 lambda) (1 - I_1/3(f + 1, n - f + 2 lambda)),  f = f[i],
// with I the regularized incomplete beta (substitute s = e^-t, then y = 1 - 2s/3:
// t in (0, inf) becomes y in (1/3, 1)).
//
// Fills *support for the branch with counts `counts` under the prior rate
// 2 lambda (lambda > 0 and finite, asserted).  The weights are formed in
// logarithms, so counts of any size give finite results; pp[1] and pp[2] are
// formed symmetrically, so swapping x[1] and x[2] swaps them exactly.  When
// n == 0 the data say nothing: supported is false, f and n are 0, pp is the
// prior {1/3, 1/3, 1/3} (what the weights above give at n == 0) and length
// is 0.
// Reads a lambda= value: a finite decimal number above 0, nothing after it.
// Returns false, leaving *lambda alone, otherwise.
bool readLambda(const char *text, double *lambda);

void computeBranchSupport(const branchCounts &counts, double lambda, branchSupport *support);

// The same from the frequencies themselves (f[i] >= 0, finite): what
// computeBranchSupport does once it has formed f from the counts.
void computeBranchSupportOfShares(const double f[3], double lambda, branchSupport *support);

// x / m (m > 0), exact whenever the quotient and remainder fit a double's 53
// bits: how f is formed from counts.
double shareOfCounts(wideCount x, wideCount m);

#endif
