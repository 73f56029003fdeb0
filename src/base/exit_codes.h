// The process exit codes of every Tavrin program.  A fatal condition is handled
// where it is met: the routine prints its message on standard output and ends
// the process with one of these codes.  The README carries the same table.
#ifndef TAVRIN_BASE_EXIT_CODES_H
#define TAVRIN_BASE_EXIT_CODES_H

// A complete run; also an input file (quartet file or tree file) that cannot be
// opened, which this program does not count as a failure.
constexpr int EXIT_RUN_DONE = 0;
// No quartet file argument.
constexpr int EXIT_USAGE = 2;
// A subtree taken from a father with no other son; a father-less node other
// than id 0 left with one son.
constexpr int EXIT_LONE_SON = 3;
// A son added to a leaf; a strict allocation over a live pointer; an invalid
// character in Newick text.
constexpr int EXIT_LEAF_SON = 4;
// A node's link in its father's son list does not hold it.
constexpr int EXIT_BROKEN_LINK = 5;
// A node missing from its father's son list; the self-check routine given the
// wrong number of arguments.
constexpr int EXIT_MISSING_SON = 6;
// An internal consistency check of a level failed.
constexpr int EXIT_LEVEL_CHECK = 7;
// Invalid input, an exhausted heap, a failed cut search, failed list checks.
constexpr int EXIT_BAD_INPUT = 8;
// The output tree file cannot be created, written or closed.
constexpr int EXIT_OUTPUT_FILE = 9;

#endif
