// tavrin-quartets: turns gene trees whose leaves carry taxon names into a
// quartet file for tavrin and a map file that ties the species ids to the
// names.  Every tree is read and checked first (genetrees/gene_set.h); only
// then are both files written, so a refused run writes nothing.
#ifndef TAVRIN_COMPANIONS_QUARTETS_TOOL_H
#define TAVRIN_COMPANIONS_QUARTETS_TOOL_H

// Runs the tool on its key=value arguments: reads and checks every gene tree,
// then writes the quartet file and the map file whole.  Returns the exit code
// of a complete run (0); every failure ends the process with its message and
// exit code (2 for the arguments, 8 for the input, 9 for an output file).
int runQuartetsTool(int argc, char **argv);

#endif
