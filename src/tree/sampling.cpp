/*
 * Draws random species ids and reads the topology a rooted tree gives them, from nothing but
 * comparisons of how far leaf paths run before they meet. The triplet outgroup is the one
 * primitive: a random triplet is one such query, and a random quartet combines two, the second
 * chosen by the answer to the first. An unresolved triplet comes back as -1, which matches no
 * drawn id, so both drawing functions end the process on it.
 */
#include "tree/sampling.h"

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/exit_codes.h"
#include "base/fatal.h"
#include "base/rand_int.h"
#include "tree/model_trees.h"

long find_triplet_outgroup(long a, long b, long c, treeNode **leaves) {
  if (a == b || b == c || a == c) return -1;
  treeNode *fa = table_leaf(leaves, a)->father;
  treeNode *fb = table_leaf(leaves, b)->father;
  treeNode *fc = table_leaf(leaves, c)->father;
  // table_leaf has checked that every id fits an int, so the marks are the ids.
  int ia = (int)a, ib = (int)b, ic = (int)c;
  // Both distances are taken against b, so they compare directly: in ((0,1),2) with a=0, b=1, c=2,
  // b meets a below c, d1 is smaller and c is returned.
  int d1 = steps_to_meeting(fa, ia, fb, ib);
  int d2 = steps_to_meeting(fc, ic, fb, ib);
  if (d1 < d2) return c;
  if (d1 > d2) return a;
  // A tie means b meets a and c at the same node, so either b is the outgroup or nothing is
  // resolved; measuring a and b against c separates the two.
  int d3 = steps_to_meeting(fa, ia, fc, ic);
  int d4 = steps_to_meeting(fb, ib, fc, ic);
  if (d3 != d4) return b;
  printf("ERROR ERROR. such a rtiplet should NOT occur\n");
  return -1;
}

// n + 1 must be a positive int for the draws.
static void checkLargestId(long n) {
  // The bound keeps (int)n + 1 from overflowing: n = INT_MAX - 1 still gives INT_MAX.
  if (n < 0 || n >= INT_MAX)
    fatal(EXIT_BAD_INPUT,
          "ERROR ERROR: species to draw run from 0 to a largest id n of 0 to %d, not %ld\n",
          INT_MAX - 1, n);
}

// Slots 0 and 1 form one side of the split, 2 and 3 the other; runSim relies on this when it swaps
// the partner of slot 0.
static void write4(long *out, long a, long b, long c, long d) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}

long genRandomTriplet(long n, long *triplet, treeNode **leaves) {
  checkLargestId(n);
  long i = randInt((int)n + 1);
  long j = randInt((int)n + 1);
  long k = randInt((int)n + 1);
  // Tested after all three draws, so a rejected call makes as many randInt calls as an accepted
  // one.
  if (i == j || j == k || i == k) return 0;
  long out = find_triplet_outgroup(i, j, k, leaves);
  long pair0, pair1;
  if (out == i) {
    pair0 = j, pair1 = k;
  } else if (out == j) {
    pair0 = i, pair1 = k;
  } else if (out == k) {
    pair0 = i, pair1 = j;
  } else {
    fatal(EXIT_BAD_INPUT, "ERROR ERROR. invalid out1 %ld\n", out);
  }
  triplet[0] = pair0;
  triplet[1] = pair1;
  triplet[2] = out;
  return 1;
}

long int genRandomQuartet(long int n, long int *quartet, treeNode **leaves) {
  checkLargestId(n);
  long i = randInt((int)n + 1);
  long j = randInt((int)n + 1);
  long k = randInt((int)n + 1);
  long l = randInt((int)n + 1);
  // The texts of these assertions are part of the program's output.
  // clang-format off
  assert((i >= 0 ) && ( i <= n ));
  assert(( j >= 0 ) && ( j <= n));
  assert(( k >= 0 ) && ( k <= n));
  assert(( l >= 0 ) && ( l <= n));
  // clang-format on
  if (i == j || i == k || i == l || j == k || j == l || k == l) return 0;
  long out1 = find_triplet_outgroup(i, j, k, leaves);
  if (out1 != i && out1 != j && out1 != k)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR. invalid out1 %ld\n", out1);
  // Whatever the case, the written quartet is l and its partner, then the
  // other two with the later drawn first.
  if (out1 == i) {
    // The first outgroup is left out and l is placed against the remaining pair. In (0,(1,(2,3)))
    // with i..l = 0..3, out1 is 0, out2 is 1, and 3,2|1,0 is written.
    long out2 = find_triplet_outgroup(k, j, l, leaves);
    if (out2 == j)
      write4(quartet, l, k, j, i);
    else if (out2 == k)
      write4(quartet, l, j, k, i);
    else if (out2 == l)
      write4(quartet, l, i, k, j);
    else
      fatal(EXIT_BAD_INPUT, "ERROR ERROR. invalid out2 %ld\n", out2);
  } else if (out1 == j) {
    long out2 = find_triplet_outgroup(k, i, l, leaves);
    if (out2 == i)
      write4(quartet, l, k, j, i);
    else if (out2 == k)
      write4(quartet, l, i, k, j);
    else if (out2 == l)
      write4(quartet, l, j, k, i);
    else {
      // This case ends without a message.
      fflush(stdout);
      exit(EXIT_BAD_INPUT);
    }
  } else {
    // If l falls outside the pair i, j, it must share a side with k: ((0,1),(2,3)) drawn in order
    // gives 3,2|1,0.
    long out2 = find_triplet_outgroup(i, j, l, leaves);
    if (out2 == j)
      write4(quartet, l, i, k, j);
    else if (out2 == i)
      write4(quartet, l, j, k, i);
    else if (out2 == l)
      write4(quartet, l, k, j, i);
    else
      fatal(EXIT_BAD_INPUT, "ERROR ERROR. invalid out2 %ld\n", out2);
  }
  return 1;
}
