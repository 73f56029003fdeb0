// The toolkit's one random draw: the process's random stream, which the run
// never seeds, reduced to a range.
#ifndef TAVRIN_BASE_RAND_INT_H
#define TAVRIN_BASE_RAND_INT_H

// Returns the next draw of the process's random stream (base/random_draws)
// modulo `n`, a value from 0 to n - 1; one draw.  A bound of 0 or less has no
// value to give: it prints "ERROR ERROR: randInt needs a positive bound, not
// %d\n" and ends the process with exit code 8, without drawing.
int randInt(int n);

#endif
