// The run report: one HTML page that holds everything a run can show about
// its tree, written as a single file that needs nothing else (no network, no
// other file): the facts of the run, the support tree drawn inline, and the
// branch table, sortable by a click on a column head, each row lighting up
// its branch in the drawing while the pointer is over it.  The page is
// XHTML-compatible markup (every element closed, every attribute quoted, the
// style and script in CDATA sections that HTML reads as comments), so an XML
// parser reads it as well as a browser does.  The callers gather the facts;
// the builder only lays them out, escaped.
#ifndef TAVRIN_TREE_RUN_REPORT_H
#define TAVRIN_TREE_RUN_REPORT_H

#include <string>
#include <vector>

#include "io/name_tree.h"
#include "io/support_table.h"

// One line of the page's "what went in" table, shown as given (escaped).
struct reportFact {
  std::string label;  // "gene trees", "normalized quartet score", ...
  std::string value;
};

struct reportInput {
  std::string title;              // the page's heading: "tavrin genes=examples/genes.tre"
  std::vector<reportFact> facts;  // in the order the page shows them
  std::string treeText;           // the support tree's Newick text as the run writes it
  std::string tableText;          // the support table's text as the run writes it
};

// ---- the page from its pieces -------------------------------------------

// Appends to *html the whole page around `svg` (a drawing as drawTree makes
// it, embedded once; the namespace attributes of its root element are left
// out, as HTML supplies them): the facts, the drawing in a scrolling box and
// one table row per row of `table` in its order.  rowNodes[r] are the drawing's
// nodes of row r (see nodesOfRows), which the row lights up as the elements
// "b<node>"; it has one entry per row.
void buildReportPage(const std::string &title, const std::vector<reportFact> &facts,
                     const std::string &svg, const supportTable &table,
                     const std::vector<std::vector<int>> &rowNodes, std::string *html);

// ---- the page of a run ---------------------------------------------------

// Reads input.treeText (posteriors as labels, lengths) and input.tableText,
// draws the tree with the default options and each branch's tooltip made from
// its table row ("<column> <value>" for every column after the taxa, joined
// by ", "), and appends the page to *html.  Returns false, with *error set,
// when the tree text is not one tree or the table text is not of the table's
// shape (the page is then not built).
bool buildRunReport(const reportInput &input, std::string *html, std::string *error);

// ---- pieces the callers share --------------------------------------------

// `text` escaped for HTML and XML text and attribute values alike: & < > " '
// as character references; every other byte as it is.
std::string reportEscape(const std::string &text);

// The command line as a shell would take it back: argv[0..argc-1] joined by
// blanks, an argument with anything but letters, digits and -_./=,:+@% in
// single quotes (a quote inside as '\'').
std::string reportCommandLine(int argc, char **argv);

#endif
