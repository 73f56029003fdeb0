// Checks on Newick text held in memory: balance and figures, a binary root,
// and a token count.  Each prints its progress lines on standard output; a
// malformed text ends the process with exit code 8.
#ifndef TAVRIN_TREE_NEWICK_CHECKS_H
#define TAVRIN_TREE_NEWICK_CHECKS_H

// Checks that the parentheses of `text` balance and gathers figures over its
// tokens (the runs between "(", ")" and ","): adds the number of tokens whose
// taxon is 0 or more to *pn_taxa, and raises *max_taxa and *max_edgeLen to the
// largest taxon id and the largest edge length (read in single precision).
// The three are never reset, so calls over several texts accumulate.  A ";"
// that is the very last character is removed from `text` in place.  Returns 1;
// an unbalanced text ends the process with exit code 8.  Texts of any length
// are handled whole.
int valid_tree(char *text, int *pn_taxa, int *max_taxa, double *max_edgeLen);

// Returns 1 when the root of the parenthesised tree `text` has at most two
// children (at most one comma directly inside the outermost parentheses), 0
// otherwise, printing "Tree is not binary" for every comma past the first.
// The first and last characters are taken to open and close the root; a root
// that closes earlier, or a walk that does not end at the root's level, ends
// the process with exit code 8.  Borrows `text`.
int binary_root(const char *text);

// Adds to *n_species the number of non-empty tokens of `text` that end at a
// delimiter, printing each one; a token after the last delimiter is not
// counted.  Borrows `text`.
void get_n_species(const char *text, int *n_species);

#endif
