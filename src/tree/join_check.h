// The self-check of the Newick reader and the tree join: a routine shaped like
// a program entry, which no Tavrin program calls on its own; the
// tavrin-join-check program runs it.
#ifndef TAVRIN_TREE_JOIN_CHECK_H
#define TAVRIN_TREE_JOIN_CHECK_H

// Takes one Newick tree (argv[1]) and reports whether its root is binary, then
// checks, parses, prints and joins two built-in trees at their outgroups 5 and
// 16 and prints the joined tree.  Never returns: the wrong number of arguments
// ends the process with exit code 6, every other path with exit code 8.
[[noreturn]] void main1(int argc, char **argv);

#endif
