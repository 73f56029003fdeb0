// Bounded copies of substrings.
#ifndef TAVRIN_BASE_SUBSTRING_H
#define TAVRIN_BASE_SUBSTRING_H

// Copies exactly `cpyLen` characters of `source` into `dest` and terminates
// them; returns 0.  The copy must leave a spare byte: `destLen` must exceed
// `cpyLen` + 1, and `source` must hold at least `cpyLen` characters.  Either
// rule broken fails an assertion, so a buffer of 100 bytes takes at most 98
// characters.
int getStr(char *dest, int destLen, const char *source, int cpyLen);

#endif
