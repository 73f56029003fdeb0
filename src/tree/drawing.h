// Drawings of a tree as SVG 1.1 text: rectangular (leaves one under another,
// the root on the left) or circular (leaves around a circle, the root in the
// middle), with leaf names, internal labels beside their branches, drawn
// lengths with a scale bar or a cladogram, and weak branches in a second
// colour with a legend.  The text has no scripts and refers to nothing outside
// itself, so a browser, a vector editor or a paper takes it as it is.
//
// What a page around the drawing may rely on:
// - the root element is <svg> with width, height and a viewBox from 0,0;
// - every leaf name is one <text class="leaf"> (the name unquoted, escaped
//   for XML), every internal label one <text class="label">, the legend's
//   texts <text class="legend">, the scale bar's <text class="scale">; no two
//   texts overlap and each lies inside the picture;
// - the branch above node i (its index in the tree's pre-order) is one
//   element with id "b<i>" (no id for the root, which has no branch above);
//   a weak branch also has class "weak";
// - a branch with a tooltip holds it as a <title> child.
#ifndef TAVRIN_TREE_DRAWING_H
#define TAVRIN_TREE_DRAWING_H

#include <string>
#include <vector>

#include "io/name_tree.h"
#include "io/support_table.h"

enum drawingLayout { kDrawRectangular, kDrawCircular };

struct drawingOptions {
  drawingLayout layout = kDrawRectangular;
  // Draw branch lengths when every internal branch has one (else a
  // cladogram); terminal branches without lengths reach a common tip line.
  bool lengths = true;
  // Branches whose internal label, read as a number, is below this are weak.
  // A negative value takes the default for the labels' scale: 95 when some
  // label is above 1 (percentages), else 0.95.
  double weak = -1;
  // When not null: tooltips[i] is the tooltip of the branch above node i
  // (empty for none); sized like tree.nodes.
  const std::vector<std::string> *tooltips = nullptr;
};

// What a drawing showed, for the messages and the report.
struct drawingSummary {
  int leaves = 0;
  int weakBranches = 0;      // branches drawn as weak (the two halves of a branch
                             // through a two-son root count as two)
  bool drewLengths = false;  // lengths, not a cladogram
  double threshold = 0;      // the weak threshold used
  int labels = 0;            // internal labels drawn beside their branches
  int hiddenLabels = 0;      // internal labels that did not fit, in their branch's tooltip
};

// Appends the SVG text of `tree` to *svg.  The tree is drawn as rooted as it
// stands (a root of two sons is drawn as a root of two sons).  Leaves come in
// pre-order; an internal node stands midway between its first and last sons.
// An internal label is drawn above its branch only where its box fits between
// the father and the node within the node's own leaves' rows (or angles);
// otherwise it opens the branch's tooltip, followed by a line end and
// options.tooltips[i] when there is one.  The root's label is not drawn.
// Leaf names shrink with the leaf count (12 pixels up to 50 leaves, at least
// 6) and the picture grows to keep them apart.  `summary` may be null.
void drawTree(const nameTree &tree, const drawingOptions &options, std::string *svg,
              drawingSummary *summary);

// The room this module reserves for a text: kDrawingAscent em above its
// baseline to kDrawingDescent em below it (a browser's box of a DejaVu Sans
// line is 0.95 and 0.29), and drawingTextWidth(text, size) pixels across, in
// a sans-serif font of `size` pixels: generous per character (wider for
// capitals, m, w and symbols, one em or more outside ASCII), so that the
// glyphs of the fonts the drawing names fit inside.
constexpr double kDrawingAscent = 1.0;
constexpr double kDrawingDescent = 0.3;
double drawingTextWidth(const std::string &text, double size);

// The branch of `tree` that each row of `table` describes: the nodes whose
// branch above splits the leaves into the row's taxa (its first column) and
// all the others, in either direction, in increasing order.  nodes[r] is
// empty when no branch does (a name that is no leaf, a name given twice in
// the row or carried by two leaves, a field that is no list of names); it
// holds one node for most rows, both sons of a two-son root for the branch
// through it, and every node of a chain of one-son nodes, whose branches all
// split the leaves alike.  Names are leaf labels, unquoted.
void nodesOfRows(const nameTree &tree, const supportTable &table,
                 std::vector<std::vector<int>> *nodes);

// The tooltips of the rows' branches: tooltips[i], for the branch above node
// i, is "<name> <value>" for each of the table's `columns` (indices into its
// header) of the row whose nodes (rowNodes, as nodesOfRows gives them) hold
// i, joined by ", "; empty where no row does.  Sized like tree.nodes.
void rowTooltips(const nameTree &tree, const supportTable &table,
                 const std::vector<std::vector<int>> &rowNodes, const std::vector<int> &columns,
                 std::vector<std::string> *tooltips);

#endif
