// The quartet file reader and element lists.  `readQuartets` reads a whole
// quartet file into a list of counted quartet records, one per distinct
// quartet in the order of first occurrence, and builds the element list;
// `getQrt` reads one token; `addElement2list` puts one element in front of a
// list.
#ifndef TAVRIN_IO_QUARTETS_H
#define TAVRIN_IO_QUARTETS_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "records.h"

// ---- quartet file -------------------------------------------------------

// The largest species id a quartet may name: tables indexed by species id have
// up to maxEle + 8 entries, and that count must fit in an int.
constexpr int kMaxSpeciesId = INT_MAX - 8;

// Reads the quartet file `fileName`.  Allocates one record per distinct
// quartet, linked in the order of first occurrence from *quartets: a token
// that repeats an earlier one exactly (the same four ids in the same order)
// adds one to that record's count.  Records come from blocks that live until
// the process ends and are never released one by one.  Puts one element
// record per distinct species id in front of *elements, in the reverse order
// of first occurrence (quartet by quartet, a, b, c, d within one); raises
// *maxEle to the largest id.  Returns the number of tokens.  Prints "Read %ld
// quartets" after every 1,000,000th token and the count line at the end.  An
// unopenable file ends the process with exit code 0, an invalid token or an
// input without any quartet with exit code 8.
int64_t readQuartets(const char *fileName, qrtNode **quartets, eleNode **elements, int *maxEle);

// Releases every record the readers have made, in every list they returned:
// for a caller that has copied what it needs and reads those lists no more.
void releaseQuartetRecords();

// readQuartets with a record's count held to at most `countCap` (1 or more):
// a copy beyond it starts a new record of the same quartet, linked right after
// the full one.  readQuartets passes UINT32_MAX; the tests pass small caps.
int64_t readQuartetsCapped(const char *fileName, qrtNode **quartets, eleNode **elements,
                           int *maxEle, uint32_t countCap);

// Puts one element record per distinct species id of the list `quartets` in
// front of *elements, in the reverse order of first occurrence (quartet by
// quartet, a, b, c, d within one), as the readers do once the file is read.
// Every id is at most maxEle.
void listQuartetElements(const qrtNode *quartets, int maxEle, eleNode **elements);

// Reads the next token of `file` into q->sp and raises *maxEle to its ids.
// Returns 1 when a quartet was read and 0 at the end of input (which includes a
// malformed token that ends exactly at the end of the file).  A malformed token
// elsewhere, a negative id or an id above kMaxSpeciesId ends the process with
// exit code 8.
int getQrt(qrtNode *q, FILE *file, int *maxEle);

// ---- one token ----------------------------------------------------------

// How much of a token is kept for messages; a longer token is shown cut, with
// "..." after it.  The token itself is always parsed whole.
constexpr size_t kShownTokenChars = 4096;

// What one whitespace-delimited token held.
struct quartetToken {
  size_t length;                     // characters in the token
  char shown[kShownTokenChars + 1];  // its first kShownTokenChars characters, NUL-terminated
};

// Reads the next whitespace-delimited token of `file` (white space as the C
// locale's isspace has it) and parses it as "%d,%d|%d,%d" would: each number
// may carry a sign, characters after the fourth number are ignored, a NUL ends
// the text.  A number beyond the int range is stored as INT_MIN or INT_MAX.
// Returns 1 when four numbers were converted into sp, 0 when fewer were and
// the file is at its end, -1 when fewer were elsewhere.  Fills *token.
int scanQuartetToken(FILE *file, int sp[4], quartetToken *token);

// ---- element lists ------------------------------------------------------

// Allocates one element record holding `ele` and puts it in front of *list.
void addElement2list(eleNode **list, int ele);

#endif
