// The drawing and the support table reader: the input is a tree text and,
// after a NUL, a table text.  Every tree read is drawn in both layouts, with
// and without lengths; each picture must be one <svg> element holding one
// leaf text per leaf and one branch id per node below the root.  Every table
// read must have rows as wide as its header, every taxa field that splits
// must split the same again once written back as Newick names, and its rows
// go through nodesOfRows and the tooltips.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "companions/draw.h"
#include "fuzz_driver.h"
#include "io/name_tree.h"
#include "io/support_table.h"
#include "tree/drawing.h"

namespace {

size_t occurrences(const std::string &text, const std::string &what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) count++;
  return count;
}

void drawEvery(const nameTree &tree, const std::vector<std::string> *tooltips) {
  for (drawingLayout layout : {kDrawRectangular, kDrawCircular})
    for (bool lengths : {true, false}) {
      drawingOptions options;
      options.layout = layout;
      options.lengths = lengths;
      options.tooltips = tooltips;
      std::string svg;
      drawingSummary summary;
      drawTree(tree, options, &svg, &summary);
      if (svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"", 0) != 0 ||
          occurrences(svg, "<svg") != 1 || svg.size() < 7 ||
          svg.compare(svg.size() - 7, 7, "</svg>\n") != 0)
        abort();
      if (summary.leaves != tree.leaves ||
          occurrences(svg, "<text class=\"leaf\"") != (size_t)tree.leaves ||
          occurrences(svg, "<path id=\"b") != tree.nodes.size() - 1)
        abort();
    }
}

void run(const std::string &treeText, const std::string *tableText) {
  newickText in;
  startNewickText(treeText.data(), treeText.size(), &in);
  nameTree tree;
  std::string error;
  if (readNameTree(&in, &tree, &error) != 1 || tree.nodes.size() > 4000) return;
  std::vector<std::string> tooltips;
  bool tipped = false;
  if (tableText != nullptr) {
    supportTable table;
    if (readSupportTable(*tableText, &table, &error)) {
      std::vector<std::string> names, again;
      for (const auto &row : table.rows) {
        if (row.size() != table.header.size()) abort();
        if (!splitTaxaField(row[0], &names)) continue;
        std::string written;
        for (const std::string &n : names) written += (written.empty() ? "" : ",") + newickLabel(n);
        if (!splitTaxaField(written, &again) || again != names) abort();
      }
      std::vector<std::vector<int>> nodes;
      nodesOfRows(tree, table, &nodes);
      if (nodes.size() != table.rows.size()) abort();
      for (const auto &row : nodes)
        for (int node : row)
          if (node <= 0 || (size_t)node >= tree.nodes.size()) abort();
      tipped = tooltipsOfTable(tree, table, &tooltips, &error);
    } else if (error.rfind("line ", 0) != 0) {
      abort();
    }
  }
  drawEvery(tree, tipped ? &tooltips : nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> parts = splitAtNul(data, size, 2);
  const std::string *table = parts.size() > 1 ? &parts[1] : nullptr;
  expectExit(runInput([&] { run(parts[0], table); }), {}, "drawTree");
  return 0;
}
