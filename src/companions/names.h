// tavrin-names: rewrites the leaf labels of trees between species ids and
// taxon names with a map file, keeping everything else of the trees.
#ifndef TAVRIN_COMPANIONS_NAMES_H
#define TAVRIN_COMPANIONS_NAMES_H

#include <string>

#include "io/name_map.h"
#include "io/name_tree.h"

// Rewrites every leaf label of *tree: a species id to its name when `toNames`,
// a name to its species id otherwise.  Internal labels and lengths stay.
// Returns false at the first leaf that cannot be rewritten, with *error
// saying why; the tree is then partly rewritten.
bool renameLeaves(nameTree *tree, const nameMap &map, bool toNames, std::string *error);

// The whole tool: reads `key=value` arguments tree=, map=, to=names|ids and
// the optional out= and root=, rewrites every tree of the tree file, roots it
// at the outgroup root= names (rootAtOutgroup; the names are the leaves as
// they are written out, after the rewrite) and writes them, one per line, to
// out= or, without it, to standard output.  Nothing is written
// unless every tree is rewritten.  Returns 0; every failure ends the process
// (usage 2, bad input 8, output file 9).
int runNames(int argc, char **argv);

#endif
