// The resolved 4-sets of one gene tree by how their species repeat, when a
// gene tree carries several individuals of a species: four different species,
// one species twice ({2,1,1}), two species twice each ({2,2}), one species
// three or four times.  Counted from the pairs of same-species leaves, without
// forming a 4-set; a tree without a repeated species costs one pass.
#ifndef TAVRIN_GENETREES_REPEAT_PATTERNS_H
#define TAVRIN_GENETREES_REPEAT_PATTERNS_H

#include <vector>

#include "genetrees/gene_set.h"  // wideCount, geneTreeView

// ---- every pattern ------------------------------------------------------

// The resolved 4-sets of the counted leaves of one tree, by species pattern.
// For {2,1,1}, "together" when the tree pairs the two leaves of the repeated
// species with each other (s1 s2|x y); for {2,2}, when it pairs each species'
// two leaves (s1 s2|t1 t2).  The seven counts add up to every resolved 4-set
// of the counted leaves.
struct speciesPatterns {
  wideCount distinct;          // four different species
  wideCount pairTogether;      // {2,1,1}, s1 s2|x y
  wideCount pairApart;         // {2,1,1}, s1 x|s2 y or s1 y|s2 x
  wideCount twoPairsTogether;  // {2,2}, s1 s2|t1 t2
  wideCount twoPairsApart;     // {2,2}, s1 t1|s2 t2 or s1 t2|s2 t1
  wideCount threeOfOne;        // {3,1}
  wideCount fourOfOne;         // {4}
};

// Sets *out for the tree whose node i has father father[i] (nodes
// 0..count-1 in pre-order, father[0] == -1, father[i] < i; polytomies, nodes
// with one son and a root of two sons allowed).  colour[i] of a leaf is its
// species as a dense number 0..colours-1, or -1 for a leaf that is not
// counted (it takes part in no 4-set); colour[] of an internal node is
// ignored.  Borrows both arrays.
//
// Each pair x, y of leaves of one species costs a walk along its path, twice,
// and each species with two leaves or more one walk from each of its leaves to
// the root; the rest is O(count).  With no species twice, distinct is the
// count of resolved 4-sets of the counted leaves and the other six are 0.
void countSpeciesPatterns(const int *father, int count, const int *colour, int colours,
                          speciesPatterns *out);

// ---- four different species ---------------------------------------------

// The 4-sets of leaves of `tree` with four different species that the tree
// resolves (as quartets of species, the total a gene-tree run reads), among
// the leaves whose species id s is marked: every leaf when `marked` is null,
// else those with s < marked->size() and (*marked)[s] != 0.  Equals
// countTreeQuartets' `resolved` on a tree naming no species twice and with
// every species marked.  Borrows the tree and the marks.
wideCount countDistinctSpeciesQuartets(const geneTreeView &tree, const std::vector<char> *marked);

#endif
