// The Newick reader and writer for trees with taxon names.  Reads trees whose nodes carry
// names (plain or quoted), with branch lengths and comments, into a plain array
// of nodes in pre-order.  The reader never prints and never reads past the
// text it is given: a text it does not fully understand is refused with a
// message naming the line and column.  The toolkit's own reader is a separate
// thing and is not used here.
#ifndef TAVRIN_IO_NAME_TREE_H
#define TAVRIN_IO_NAME_TREE_H

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

// ---- trees --------------------------------------------------------------

struct nameNode {
  int father;          // index of the father; -1 at the root
  int sons;            // number of sons; 0 at a leaf
  std::string label;   // the name (leaf) or label (internal node), unquoted; empty when none
  std::string length;  // the branch length above the node as written; empty when none
};

// Nodes in pre-order: node 0 is the root, every node comes right before its
// whole subtree, and the sons of a node follow one another in text order.  So
// father[i] < i for every i > 0, and the subtree of node i is nodes i..j for
// some j.  Every leaf has a non-empty label.
struct nameTree {
  std::vector<nameNode> nodes;
  int leaves;  // nodes without sons
  long line;   // the line on which the tree's text starts, from 1
};

// The most nodes one tree may have, so that every index fits an int.
constexpr int kMaxNameTreeNodes = INT_MAX - 1;

// The father of every node of `tree`, in node order (-1 at the root): the
// pre-order father array the counting and scoring routines read.
std::vector<int> nameTreeFathers(const nameTree &tree);

// ---- reading ------------------------------------------------------------

// Where the reader is in a text.  The text is borrowed and need not end in NUL;
// a NUL inside it is an ordinary character.
struct newickText {
  const char *text;
  size_t size;
  size_t pos;        // the next character to read
  long line;         // the line of text[pos], from 1
  size_t lineStart;  // the position where that line starts
};

// Points *in at the start of `text`.
void startNewickText(const char *text, size_t size, newickText *in);

// Reads the next tree of the text, which is: white space and comments, one
// subtree, white space and comments, ';'.
// - A subtree is a leaf label, or '(' subtrees separated by ',' ')' followed by
//   an optional label; either may then carry ':' and a branch length.
// - A label is quoted ('...', with '' for a quote inside) or plain: a run of
//   characters other than white space and ( ) [ ] ' : ; , .  Underscores stay
//   as they are.
// - A branch length is a decimal number such as 1, -0.5, .25 or 1.5e-3, kept
//   as written.
// - A comment runs from '[' to the next ']' and may stand wherever white space
//   may.
// Returns 1 with the tree in *tree; 0 when only white space and comments are
// left (the text is then read to its end); -1 when the text is not a tree of
// this form, with *error set to "line L, column C: <what is wrong>".  A tree
// whose root has two sons is read as it stands; nothing is rerooted.
int readNameTree(newickText *in, nameTree *tree, std::string *error);

// ---- writing ------------------------------------------------------------

// A label as Newick needs it: unchanged when it is not empty and holds none of
// white space ( ) [ ] ' : ; , ; otherwise in single quotes, each quote doubled.
std::string newickLabel(const std::string &label);

// Appends the tree's Newick text to *out: sons in node order, labels through
// newickLabel (an empty internal label is left out), ":" and the length where
// one is stored, then ";".  No white space and no line end.
void writeNameTree(const nameTree &tree, std::string *out);

#endif
