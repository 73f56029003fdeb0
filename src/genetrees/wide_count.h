// The count type of 4-sets of gene-tree leaves, with the arithmetic every
// counter of them shares: the 4-sets of n leaves, saturating sums and the
// decimal text the tools print.
#ifndef TAVRIN_GENETREES_WIDE_COUNT_H
#define TAVRIN_GENETREES_WIDE_COUNT_H

#include <string>

// A count of 4-sets: C(L, 4) for L up to 2^31 leaves needs 124 bits.
__extension__ typedef unsigned __int128 wideCount;

// n (n-1) (n-2) (n-3) / 24 for 0 <= n <= 2^31; 0 below 4.
wideCount choose4(long long n);

// The decimal digits of `n`.
std::string wideDecimal(wideCount n);

// a + b, or the largest wideCount when that does not fit.
wideCount addSaturating(wideCount a, wideCount b);

#endif
