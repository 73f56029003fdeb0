// tavrin-score: counts how many quartets of a quartet file or of a set of gene
// trees one tree satisfies, contradicts or leaves unresolved, and what they say
// about each of its branches; or the counts of every tree of a file, a row each.
#include "base/resource_guards.h"
#include "companions/score.h"
#include "companions/score_trees.h"
#include "companions/tool_common.h"

namespace {

// The usage text that main hands to startTool, written out by hand: nothing in it is derived from
// the parser, so a changed key or default has to be changed here too. Adjacent literals join with
// nothing between them; a printed line ends only at "\n", and the space that closes a literal such
// as "or with names when map= is " keeps two words apart. The default lambda of 0.5 gives the
// prior a rate of 2 * 0.5 = 1, a mean branch length of 1.
const char kScoreUsage[] =
    "Usage: tavrin-score tree=<tree file> (qrtt=<quartet file> | genes=<gene tree file>)\n"
    "                    [map=<map file>] [support=<tree file>] [table=<tsv file>]\n"
    "                    [lambda=<prior> (def 0.5)] [threads=<count>] [individuals=<file>]\n"
    "                    [contract=<support>] [root=<taxon>[,<taxon>...]] [report=<html file>]\n"
    "       tavrin-score trees=<file of trees> (qrtt=<quartet file> | genes=<gene tree file>)\n"
    "                    [map=<map file>] [threads=<count>] [individuals=<file>]\n"
    "                    [contract=<support>]\n"
    "  tree     one Newick tree; leaves labelled with species ids, or with names when map= is "
    "given with qrtt=\n"
    "  trees    Newick trees, one a line, labelled as for tree=: prints a header and a "
    "tab-separated row of counts per tree (tree quartets satisfied contradicted unresolved "
    "missing repeated satisfied_fraction normalized_score, and contracted with contract=)\n"
    "  qrtt     quartets a,b|c,d as tavrin reads them\n"
    "  genes    Newick gene trees with taxon names; every quartet they resolve is counted\n"
    "  map      id<TAB>name lines: with qrtt=, ids for the tree's names; with genes=, ids for "
    "the gene trees' names (the tree's leaves are then ids)\n"
    "  support  write the tree with each internal branch's local posterior as its label and "
    "its length in coalescent units\n"
    "  table    write a row per internal branch: the smaller side's taxa, the quartet counts "
    "around it, the posteriors and the length\n"
    "  report   write one HTML page of the run: its files and counts, the support tree drawn and "
    "the table, sortable, each row showing its branch (with qrtt=, the support comes from the "
    "quartet file)\n"
    "  lambda   the prior on a branch's length is exponential with rate 2*lambda\n"
    "  threads  threads that count the gene trees, or with trees= the quartets too (def: the "
    "cores the process may use)\n"
    "  individuals  with genes=: the species of each individual in the gene trees ('individual "
    "species' or 'species:ind1,ind2,...' lines); every 4-set of individuals of four species "
    "counts\n"
    "  contract with genes=: contract every gene-tree branch whose support label is below this "
    "value (in the labels' own scale) first\n"
    "  root     root the support tree at this outgroup (leaf labels of the tree, separated by "
    "','); the table lists the clade below each branch\n";

}  // namespace

// Runs one of two scorers on the same parsed parameters and returns its result as the exit status.
// The usage text is handed over before any argument is parsed.
int main(int argc, char **argv) {
  guardResources("tavrin-score");
  startTool("tavrin-score", kScoreUsage);
  // Lives in main's frame until the chosen run returns, so the run may use the pointer it is given
  // throughout, but nothing may keep it beyond that.
  scoreParms parms;
  parseScoreParms(argc, argv, &parms);
  // treesFile alone picks the run: it has to be null whenever a single tree is to be scored, or
  // runScore is never reached. Whether the quartets come from a quartet file or from gene trees
  // plays no part here; the chosen run gets the whole record.
  return parms.treesFile != nullptr ? runScoreTrees(&parms) : runScore(&parms);
}
