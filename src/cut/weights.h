// The two weight types the cut engine and the ratio search run on: int64_t
// for the levels of a quartet file, whose weights fit in 64 bits, and
// wideWeight for levels whose quartet counts pass 2^31, where the weights and
// the cut scores pass 2^63.  Both give the same cut whenever the weights and
// scores fit in 64 bits.
#ifndef TAVRIN_CUT_WEIGHTS_H
#define TAVRIN_CUT_WEIGHTS_H

#include <cstdint>

__extension__ typedef __int128 wideWeight;

// Writes `value` in decimal, with a leading '-' when negative, into `text`
// (at least kWeightText bytes) and returns `text`.
constexpr int kWeightText = 48;
inline char *weightText(wideWeight value, char *text) {
  char digits[kWeightText];
  int count = 0;
  // Digits are taken from the negative value, which holds -2^127 as well.
  wideWeight rest = value < 0 ? value : -value;
  do {
    digits[count++] = (char)('0' - (int)(rest % 10));
    rest /= 10;
  } while (rest != 0);
  int at = 0;
  if (value < 0) text[at++] = '-';
  while (count > 0) text[at++] = digits[--count];
  text[at] = '\0';
  return text;
}

#endif
