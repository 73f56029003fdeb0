/*
 * Turns one Newick tree into an SVG picture and, when a support table is given, matches the
 * table's rows to branches to make tooltips. runDraw checks the arguments first, then reads the
 * tree, the table if there is one, draws into memory, writes the picture and prints a summary. The
 * steps share one drawingOptions, filled in as arguments are accepted, and one error string, which
 * the readers set and runDraw prefixes with the name of the input at fault. tooltipsOfTable
 * reports failure by its return value, and runDraw turns that into the end of the process.
 */
#include "companions/draw.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "base/exit_codes.h"
#include "companions/tool_common.h"
#include "io/file_names.h"
#include "tree/drawing.h"

namespace {

const char kDrawUsage[] =
    "Usage: tavrin-draw tree=<tree file> out=<file.svg> [table=<support table>]\n"
    "                  [layout=rectangular|circular] [lengths=yes|no] [weak=<support>]\n"
    "  tree     one Newick tree with taxon names (plain or gzip-compressed)\n"
    "  out      the SVG picture to write\n"
    "  table    a support table as tavrin and tavrin-score write it: each branch's "
    "posteriors, length and bootstrap become its tooltip\n"
    "  layout   rectangular (def) or circular\n"
    "  lengths  yes (def): branch lengths as drawn lengths when every internal branch has one; "
    "no: a cladogram\n"
    "  weak     branches whose support label is below this are drawn weak "
    "(def 0.95, or 95 for percentages)\n";

// The field of a row at most `most` bytes long, for messages.
std::string shortened(const std::string &text, size_t most) {
  if (text.size() <= most) return text;
  return text.substr(0, most) + "...";
}

// Gives the first match when a name is repeated in the header, and -1 when it is absent.
int columnOf(const supportTable &table, const char *name) {
  for (size_t k = 0; k < table.header.size(); k++)
    if (table.header[k] == name) return (int)k;
  return -1;
}

}  // namespace

bool tooltipsOfTable(const nameTree &tree, const supportTable &table,
                     std::vector<std::string> *tooltips, std::string *error) {
  // One entry for each node, empty until rowTooltips runs after the last row has passed, so a
  // failure leaves no partly filled tooltips.
  tooltips->assign(tree.nodes.size(), std::string());
  if (table.header.empty() || table.header[0] != "taxa") {
    *error = "line 1: the first column is not taxa";
    return false;
  }
  const char *const needed[] = {"pp1", "pp2", "pp3", "length"};
  int column[4];
  for (int k = 0; k < 4; k++) {
    column[k] = columnOf(table, needed[k]);
    if (column[k] < 0) {
      *error = std::string("line 1: the table has no column ") + needed[k];
      return false;
    }
  }
  // The order here is the order handed to rowTooltips: the four required columns, then bootstrap,
  // whose absence is no error.
  std::vector<int> columns(column, column + 4);
  int bootstrap = columnOf(table, "bootstrap");
  if (bootstrap >= 0) columns.push_back(bootstrap);
  std::vector<std::vector<int>> nodes;
  nodesOfRows(tree, table, &nodes);
  std::vector<std::string> names;
  for (size_t r = 0; r < table.rows.size(); r++) {
    const std::vector<std::string> &row = table.rows[r];
    std::string line = "line " + std::to_string(r + 2) + ": ";
    if (!splitTaxaField(row[0], &names)) {
      *error = line + "the taxa field '" + shortened(row[0], 60) + "' is not a list of names";
      return false;
    }
    // Tested after the split, so a malformed field gets its own message instead of being reported
    // as taxa that match no branch.
    if (nodes[r].empty()) {
      *error = line + "the taxa " + shortened(row[0], 60) +
               " are not one side of any branch of the tree";
      return false;
    }
  }
  rowTooltips(tree, table, nodes, columns, tooltips);
  return true;
}

int runDraw(int argc, char **argv) {
  startTool("tavrin-draw", kDrawUsage);
  const char *const keys[] = {"tree", "out", "table", "layout", "lengths", "weak", nullptr};
  // Filled in the order of keys, so the indices below must change together with that list.
  const char *values[6];
  readToolArgs(argc, argv, keys, values);
  const char *treeFile = values[0], *outFile = values[1], *tableFile = values[2];
  const char *layout = values[3], *lengths = values[4], *weak = values[5];
  if (treeFile == nullptr || *treeFile == '\0') toolUsageError("tree= needs the tree file to read");
  if (outFile == nullptr || *outFile == '\0')
    toolUsageError("out= needs the name of the SVG file to write");
  if (tableFile != nullptr && *tableFile == '\0')
    toolUsageError("table= needs the support table to read");
  drawingOptions options;
  if (layout != nullptr) {
    if (strcmp(layout, "rectangular") == 0)
      options.layout = kDrawRectangular;
    else if (strcmp(layout, "circular") == 0)
      options.layout = kDrawCircular;
    else
      toolUsageError("layout=%s is neither rectangular nor circular", layout);
  }
  if (lengths != nullptr) {
    if (strcmp(lengths, "yes") != 0 && strcmp(lengths, "no") != 0)
      toolUsageError("lengths=%s is neither yes nor no", lengths);
    options.lengths = strcmp(lengths, "yes") == 0;
  }
  // Checked before anything is read or written, since writing the picture would replace the input.
  if (namesOneFile(outFile, treeFile) || (tableFile != nullptr && namesOneFile(outFile, tableFile)))
    toolUsageError("out= names an input file: %s", outFile);
  if (weak != nullptr) {
    char *end = nullptr;
    double value = strtod(weak, &end);
    // An empty text needs its own test: strtod stops at once on the terminator, which the *end
    // test would accept. For 0.9x it stops at the x, and isfinite refuses inf and nan.
    if (*weak == '\0' || *end != '\0' || !std::isfinite(value) || value < 0)
      toolFail(EXIT_BAD_INPUT, "weak=%s is not a support value (a number, 0 or more)", weak);
    options.weak = value;
  }

  // The one tree of the file.
  std::string text, error;
  readWholeFile(treeFile, "tree file", &text);
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  nameTree tree;
  int status = readNameTree(&in, &tree, &error);
  if (status < 0) toolFail(EXIT_BAD_INPUT, "%s: %s", treeFile, error.c_str());
  if (status == 0) toolFail(EXIT_BAD_INPUT, "%s holds no tree", treeFile);
  // Reading on from where the first tree ended: 0 means nothing follows, a positive status a
  // second tree, and a negative one text that cannot be read as a tree.
  nameTree second;
  status = readNameTree(&in, &second, &error);
  if (status < 0) toolFail(EXIT_BAD_INPUT, "%s: %s", treeFile, error.c_str());
  if (status > 0)
    toolFail(EXIT_BAD_INPUT,
             "%s holds more than one tree (the second starts on line %ld); draw one at a time",
             treeFile, second.line);
  if (tree.leaves < 2)
    toolFail(EXIT_BAD_INPUT, "%s: the tree has one leaf; a drawing needs two or more", treeFile);

  std::vector<std::string> tooltips;
  if (tableFile != nullptr) {
    // Rows find their branches by leaf names, so a repeated name would be ambiguous. Without a
    // table this check is skipped and repeated names are accepted.
    std::unordered_set<std::string> seen;
    for (const nameNode &node : tree.nodes)
      if (node.sons == 0 && !seen.insert(node.label).second)
        toolFail(EXIT_BAD_INPUT,
                 "%s: the leaf name %s is on two leaves, so the table's rows cannot be matched",
                 treeFile, newickLabel(node.label).c_str());
    std::string tableText;
    readWholeFile(tableFile, "support table", &tableText);
    supportTable table;
    if (!readSupportTable(tableText, &table, &error) ||
        !tooltipsOfTable(tree, table, &tooltips, &error))
      toolFail(EXIT_BAD_INPUT, "%s: %s", tableFile, error.c_str());
    // Only the address is kept, so the vector is declared outside this block to be alive when
    // drawTree runs; the table itself may go.
    options.tooltips = &tooltips;
  }

  std::string svg;
  drawingSummary summary;
  drawTree(tree, options, &svg, &summary);
  writeWholeFile(outFile, "output SVG file", svg);
  char threshold[32];
  // Taken from the summary, not from options.weak, so the line shows the threshold drawTree
  // reports.
  snprintf(threshold, sizeof threshold, "%g", summary.threshold);
  printf("drew %d leaves, %d weak %s (support below %s), %s, %s", summary.leaves,
         summary.weakBranches, summary.weakBranches == 1 ? "branch" : "branches", threshold,
         options.layout == kDrawCircular ? "circular" : "rectangular",
         summary.drewLengths ? "lengths" : "cladogram");
  if (summary.hiddenLabels > 0)
    printf(", %d %s in tooltips", summary.hiddenLabels,
           summary.hiddenLabels == 1 ? "label" : "labels");
  printf("\n");
  // Output may still sit in the buffer after printf, so the flush brings out a failed write while
  // the exit code can still tell of it.
  if (fflush(stdout) != 0) toolFail(EXIT_OUTPUT_FILE, "writing to standard output failed");
  return 0;
}
