// `tavrin genes=<gene tree file>`: the reconstruction on every quartet that the
// gene trees resolve, counted level by level from the trees themselves, so no
// quartet is ever written out or held as a record.  It gives the tree (with
// the taxon names) that tavrin-quartets, tavrin qrtt= and tavrin-names give
// one after the other.
#ifndef TAVRIN_RECONSTRUCTION_GENES_RUN_H
#define TAVRIN_RECONSTRUCTION_GENES_RUN_H

#include "reconstruction/driver.h"

// The keys of the gene-tree run (the list's end has a null key).
extern const runKey kGeneRunKeys[];

// Whether the arguments ask for a gene-tree run: a "genes=" argument and no
// "qrtt=" argument (a quartet file always makes the run the quartet run).
bool wantsGeneRun(int argc, char **argv);

// The gene-tree run, after the banner: reads "genes=" (required), "otre="
// (default ZELTtree.dat), "map=" (writes the id map), "usemap=" (takes the
// ids from a map file), "support=" and "table=" (write the tree with each
// branch's local posterior and length, and the table of what the gene trees
// say about each branch, as tavrin-score does), "lambda=" (the prior's rate is
// 2 lambda; default 0.5) and "threads=" (how many threads count each level's
// trees; by default the cores the process may use; the result is the same for
// every count), "contract=" (gene-tree branches whose support label is below
// the value become polytomies first; the report says how many) and "root="
// (the tree, the support tree and the table's taxa rooted at that outgroup,
// rootAtOutgroup); the last occurrence of a key counts, and any other
// argument is a usage error.  After the tree is written it prints how many
// quartets of the gene trees the tree satisfies and the normalized quartet
// score.  Bad input (which
// includes gene trees resolving more than kWideLevelQuartets quartets in all)
// ends the process with a message on standard output (and, once tavrin has
// called setFatalCopy, on standard error) and exit code 8, an output
// file that cannot be written with exit code 9, a missing or clashing file
// name with exit code 2; nothing is written then.  Returns 0 after a complete
// run.
int runGeneTrees(int argc, char **argv);

#endif
