// tavrin-draw: draws one tree with taxon names as an SVG picture, with its
// support labels, its weak branches and, from a support table, each branch's
// posteriors as its tooltip.
#ifndef TAVRIN_COMPANIONS_DRAW_H
#define TAVRIN_COMPANIONS_DRAW_H

#include <string>
#include <vector>

#include "io/name_tree.h"
#include "io/support_table.h"

// The tooltip of every branch of `tree` from `table` (the support table the
// gene-tree run and tavrin-score write): tooltips[i] for the branch above
// node i, "pp1 <v>, pp2 <v>, pp3 <v>, length <v>" and ", bootstrap <v>" when
// the table has that column; empty for a branch no row describes.  Returns
// false, with *error naming the line, when the table lacks a column the
// tooltip needs or a row describes no branch of the tree.
bool tooltipsOfTable(const nameTree &tree, const supportTable &table,
                     std::vector<std::string> *tooltips, std::string *error);

// The whole tool: reads `key=value` arguments tree= and out=, and the
// optional table=, layout=rectangular|circular, lengths=yes|no and weak=;
// draws the tree file's one tree, writes the picture to out= whole, and
// prints one line on standard output.  Returns 0; every failure ends the
// process (usage 2, bad input 8, output file 9).
int runDraw(int argc, char **argv);

#endif
