/*
 * Exact 128-bit arithmetic on counts: binomials, decimal text and sums that stop at the maximum.
 */
#include "genetrees/wide_count.h"

#include <algorithm>
#include <cassert>

wideCount choose4(long long n) {
  assert(n <= (1ll << 31));
  if (n < 4) return 0;
  wideCount w = (wideCount)n;
  // Dividing last keeps it exact: for n = 5, 120 / 24 = 5.
  return w * (w - 1) * (w - 2) * (w - 3) / 24;
}

std::string wideDecimal(wideCount n) {
  std::string digits;
  do {
    digits.push_back((char)('0' + (int)(n % 10)));
    n /= 10;
  } while (n != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

wideCount addSaturating(wideCount a, wideCount b) {
  wideCount sum = a + b;
  return sum < a ? ~(wideCount)0 : sum;
}
