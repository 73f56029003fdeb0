// The drawings parsed back as XML: every leaf name once, every branch with its
// id and weak class, every internal label beside its branch or in its
// tooltip, every text inside the picture and no two texts meeting, on random
// trees of 4 to 5,000 leaves in both layouts; and nodesOfRows against leaf
// sets compared one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "companions/random_trees.h"
#include "tree/drawing.h"
#include "tree/svg_reading.h"

namespace {

// ---- random named trees --------------------------------------------------------

enum labelKind { kPosteriors, kPercents, kMixedLabels, kNoLabels };
enum lengthKind { kAllLengths, kInternalLengths, kSomeMissing, kZeroLengths, kWildLengths };

// Names with blanks, XML characters, capitals, wide letters and long runs.
std::string randomName(std::mt19937 *rng, int rank) {
  static const char *const kStems[] = {
      "t",     "Homo sapiens", "a&b",     "<x>",  "it's",
      "\"q\"", "WWMMW",        "Ünïcødé", "ワニ", "Very_long_taxon_name_of_a_sort",
      "m",     "lower case",   "Z_z"};
  std::string stem = kStems[(*rng)() % (sizeof kStems / sizeof kStems[0])];
  // No stem ends in a digit, so the rank makes every name in a tree different. The nodesOfRows
  // test compares leaves by name and depends on that.
  return stem + std::to_string(rank);
}

nameTree randomNamedTree(std::mt19937 *rng, int leaves, const treeKind &kind, labelKind labels,
                         lengthKind lengths) {
  std::vector<int> father = randomTree(rng, leaves, kind);
  nameTree tree;
  tree.line = 1;
  tree.leaves = 0;
  tree.nodes.resize(father.size());
  for (size_t i = 0; i < father.size(); i++) {
    tree.nodes[i].father = father[i];
    tree.nodes[i].sons = 0;
  }
  // Node 0 is the root and has no father to count for. The counts must be complete before the next
  // loop, which takes a node without sons for a leaf.
  for (size_t i = 1; i < father.size(); i++) tree.nodes[(size_t)father[i]].sons++;
  std::uniform_real_distribution<double> unit(0, 1);
  for (size_t i = 0; i < father.size(); i++) {
    nameNode &n = tree.nodes[i];
    if (n.sons == 0) {
      n.label = randomName(rng, tree.leaves++);
    } else if (i > 0) {
      double p = unit(*rng);
      // to_string writes six decimals and five characters are kept: 0.98765 is rounded to 0.988,
      // printed as 0.988000 and cut to 0.988; 1 becomes 1.000.
      if (labels == kPosteriors) n.label = std::to_string(std::round(p * 1000) / 1000).substr(0, 5);
      if (labels == kPercents) n.label = std::to_string((int)(p * 100));
      // About three in ten have no label, two in ten one that is not a number, and the rest a
      // number from 0.5 up.
      if (labels == kMixedLabels)
        n.label = p < 0.3 ? "" : p < 0.5 ? "clade " + std::to_string(i) : std::to_string(p);
    }
    if (i == 0) continue;
    bool leaf = n.sons == 0;
    double length = std::round(unit(*rng) * 2000) / 1000;
    switch (lengths) {
      case kAllLengths:
        n.length = std::to_string(length);
        break;
      case kInternalLengths:
        n.length = leaf ? "" : std::to_string(length);
        break;
      case kSomeMissing:
        n.length = unit(*rng) < 0.9 ? std::to_string(length) : "";
        break;
      case kZeroLengths:
        n.length = unit(*rng) < 0.5 ? "0" : leaf ? "" : "-0.0";
        break;
      case kWildLengths:
        // Every test draws a new number, so the shares are 0.2 for 50, 0.8 x 0.3 = 0.24 for 0,
        // 0.56 x 0.2 = 0.112 for -1 and the remaining 0.448 for 1e-4.
        n.length = unit(*rng) < 0.2   ? "50"
                   : unit(*rng) < 0.3 ? "0"
                   : unit(*rng) < 0.2 ? "-1"
                                      : "1e-4";
        break;
    }
  }
  return tree;
}

// ---- what every drawing must be ---------------------------------------------------

bool readLabel(const std::string &text, double *v) {
  // Only a text that is a finite number as a whole is a support value. strtod also reads "inf" and
  // "nan", hence isfinite; a label such as "clade 7" can never be weak.
  char *end = nullptr;
  *v = strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(*v);
}

// An ASSERT_ failure returns from this function only, so the test on random trees looks at
// HasFailure() afterwards to stop.
void checkDrawing(const nameTree &tree, const drawingOptions &options, const std::string &svg,
                  const drawingSummary &summary, const std::string &what) {
  SCOPED_TRACE(what);
  svgPage page = readSvgPage(svg);
  ASSERT_TRUE(page.ok) << page.error;
  EXPECT_EQ(page.root["xmlns"], "http://www.w3.org/2000/svg");
  EXPECT_EQ(page.root["version"], "1.1");
  EXPECT_GT(page.width, 0);
  EXPECT_GT(page.height, 0);
  EXPECT_EQ(page.root["viewBox"], "0 0 " + page.root["width"] + " " + page.root["height"]);
  EXPECT_FALSE(page.scripts);
  EXPECT_FALSE(page.nonFinite);
  EXPECT_EQ(svg.find("style="), std::string::npos);

  // Every leaf name once, every internal label beside its branch or in its
  // tooltip.
  std::multiset<std::string> names, shownNames, labels;
  // The sets are multisets because two branches may carry the same label, such as 80: each text on
  // the page can then answer for one branch only.
  for (const nameNode &n : tree.nodes)
    if (n.sons == 0) names.insert(n.label);
  for (const svgText &t : page.texts) {
    if (t.cls == "leaf") shownNames.insert(t.text);
    if (t.cls == "label") labels.insert(t.text);
    EXPECT_TRUE(t.cls == "leaf" || t.cls == "label" || t.cls == "legend" || t.cls == "scale")
        << t.cls;
  }
  // Parsing has undone the XML escapes, so equality also shows that names with <, & and quotes
  // came through whole.
  EXPECT_TRUE(names == shownNames);
  EXPECT_EQ(summary.leaves, (int)names.size());
  EXPECT_EQ((int)labels.size(), summary.labels);

  double threshold = summary.threshold;
  int labelled = 0, weak = 0;
  EXPECT_EQ(page.duplicateIds, 0);
  // With no b0 and every number from 1 found in the loop below, this count leaves no room for an
  // id outside the tree.
  EXPECT_EQ(page.branches.size(), tree.nodes.size() - 1);
  EXPECT_EQ(page.branches.count(0), 0u);
  for (size_t i = 1; i < tree.nodes.size(); i++) {
    auto b = page.branches.find((int)i);
    ASSERT_NE(b, page.branches.end()) << "no branch b" << i;
    const nameNode &n = tree.nodes[i];
    double v;
    // Strictly below: 0.95 against a threshold of 0.95 is not weak. Leaves are left out even when
    // their name reads as a number. v is read only after readLabel has set it.
    bool isWeak = n.sons > 0 && readLabel(n.label, &v) && v < threshold;
    weak += isWeak;
    EXPECT_EQ(b->second.cls, isWeak ? "weak" : "") << "b" << i;
    std::string tip = options.tooltips != nullptr ? (*options.tooltips)[i] : "";
    if (n.sons > 0 && !n.label.empty()) {
      labelled++;
      auto shown = labels.find(n.label);
      // A hidden label is the tooltip's first line, with the branch's own tip after it: label 0.9
      // and tip "pp1 0.5" give two lines. Otherwise the title must be the tip alone and the label
      // must be among the texts, where one copy is struck off.
      if (b->second.title == (tip.empty() ? n.label : n.label + "\n" + tip)) {
        continue;  // in the tooltip
      }
      ASSERT_NE(shown, labels.end()) << "label " << n.label << " of b" << i << " is nowhere";
      labels.erase(shown);
    }
    EXPECT_EQ(b->second.title, tip) << "b" << i;
  }
  EXPECT_EQ(summary.weakBranches, weak);
  EXPECT_EQ(summary.labels + summary.hiddenLabels, labelled);

  for (const svgText &t : page.texts)
    EXPECT_LE(outside(t, page.width, page.height), 1e-6) << t.cls << " '" << t.text << "'";
  auto meets = meetingTexts(page.texts);
  for (const auto &m : meets)
    ADD_FAILURE() << page.texts[(size_t)m.first].cls << " '" << page.texts[(size_t)m.first].text
                  << "' meets " << page.texts[(size_t)m.second].cls << " '"
                  << page.texts[(size_t)m.second].text << "'";
  // Plain paths and few decimals: a few hundred bytes a node at most.
  EXPECT_LT(svg.size(), 4000 + 260 * tree.nodes.size());
}

TEST(drawTree, RandomTreesInBothLayoutsAreWholeAndNothingOverlaps) {
  struct row {
    int leaves, trees;
    treeKind kind;
    labelKind labels;
    lengthKind lengths;
  } rows[] = {
      {2, 10, {"binary", 2, false, true}, kPosteriors, kInternalLengths},
      {3, 20, {"unary", 3, true, false}, kPercents, kAllLengths},
      {4, 40, {"binary", 2, false, true}, kPosteriors, kInternalLengths},
      {4, 40, {"wide", 0, true, false}, kPercents, kAllLengths},
      {5, 40, {"unary", 3, true, true}, kMixedLabels, kSomeMissing},
      {12, 30, {"binary", 2, false, false}, kPosteriors, kZeroLengths},
      {12, 30, {"wide", 5, true, true}, kPercents, kWildLengths},
      {60, 20, {"binary", 2, true, true}, kMixedLabels, kAllLengths},
      {60, 20, {"wide", 0, false, false}, kNoLabels, kInternalLengths},
      {400, 6, {"binary", 2, false, true}, kPosteriors, kInternalLengths},
      {400, 6, {"unary", 4, true, false}, kPercents, kWildLengths},
      {5000, 1, {"binary", 2, false, true}, kPosteriors, kInternalLengths},
      {5000, 1, {"wide", 6, true, false}, kMixedLabels, kSomeMissing},
  };
  // A fixed seed repeats the same trees from run to run. All rows draw from the one generator, so
  // changing a row changes the trees of the rows after it.
  std::mt19937 rng(20270103);
  for (const row &r : rows)
    for (int t = 0; t < r.trees; t++) {
      nameTree tree = randomNamedTree(&rng, r.leaves, r.kind, r.labels, r.lengths);
      for (drawingLayout layout : {kDrawRectangular, kDrawCircular})
        for (bool lengths : {true, false}) {
          drawingOptions options;
          options.layout = layout;
          options.lengths = lengths;
          std::vector<std::string> tips(tree.nodes.size());
          // Odd trees get tips on nodes 1, 4, 7 and so on and empty ones elsewhere, so labels
          // appear with and without a tip; & and < must survive the XML. options only points to
          // tips, which therefore has to outlive drawTree.
          if (t % 2 == 1) {
            for (size_t i = 1; i < tips.size(); i += 3) tips[i] = "pp1 0.5 & <" + std::to_string(i);
            options.tooltips = &tips;
          }
          std::string svg;
          drawingSummary summary;
          drawTree(tree, options, &svg, &summary);
          std::string what = std::to_string(r.leaves) + " leaves, " + r.kind.name + ", tree " +
                             std::to_string(t) + (layout == kDrawCircular ? ", circular" : "") +
                             (lengths ? ", lengths" : ", cladogram");
          checkDrawing(tree, options, svg, summary, what);
          bool positive = false;  // some length to scale
          for (size_t i = 1; i < tree.nodes.size(); i++)
            positive = positive || atof(tree.nodes[i].length.c_str()) > 0;
          // With lengths asked for but some missing or wild, the outcome depends on the tree, so
          // neither branch below judges summary.drewLengths then.
          bool drawable = positive && (r.lengths == kAllLengths || r.lengths == kInternalLengths);
          if (!lengths || r.lengths == kZeroLengths) {
            EXPECT_FALSE(summary.drewLengths) << what;
          } else if (drawable) {
            EXPECT_TRUE(summary.drewLengths) << what;
          }
          // The 264 trees make 1,056 drawings; stopping at the first bad one keeps the report
          // readable.
          if (HasFailure()) return;
        }
    }
}

TEST(drawTree, ThresholdFollowsTheLabelsScaleAndTheLegendNamesWeakClades) {
  struct row {
    const char *newick;
    // A negative weak leaves the threshold to drawTree, which is expected to choose 0.95 for
    // labels up to 1 and 95 for percentages.
    double weak;
    double threshold;
    // Nodes are numbered as the text opens them: in ((a,b)80,(c,d)99) the root is 0, (a,b) is 1
    // with a and b as 2 and 3, and (c,d) is 4.
    std::vector<int> weakNodes;
  } rows[] = {
      {"((a,b)0.9,(c,d)0.99);", -1, 0.95, {1}},
      {"((a,b)80,(c,d)99);", -1, 95, {1}},
      {"((a,b)80,(c,d)99);", 99.5, 99.5, {1, 4}},
      {"((a,b)0.9,(c,d)x);", 0.5, 0.5, {}},
      // One-son node and a root of two sons, each son labelled.
      {"(((a,b)0.2)0.3,(c,d)0.3);", -1, 0.95, {1, 2, 5}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.newick);
    nameTree tree = parsedTree(r.newick);
    drawingOptions options;
    options.weak = r.weak;
    std::string svg;
    drawingSummary summary;
    drawTree(tree, options, &svg, &summary);
    checkDrawing(tree, options, svg, summary, r.newick);
    EXPECT_EQ(summary.threshold, r.threshold);
    svgPage page = readSvgPage(svg);
    std::vector<int> weak;
    for (const auto &b : page.branches)
      if (b.second.cls == "weak") weak.push_back(b.first);
    EXPECT_EQ(weak, r.weakNodes);
    std::vector<std::string> legend;
    for (const svgText &t : page.texts)
      if (t.cls == "legend") legend.push_back(t.text);
    ASSERT_FALSE(legend.empty());
    // The 5 below is the length of " weak"; what follows it differs between one branch and
    // several. After this first line comes one line for each weak clade, so with none the legend
    // is a single line.
    std::string count = std::to_string(r.weakNodes.size());
    EXPECT_EQ(legend[0].substr(0, count.size() + 5), count + " weak") << legend[0];
    EXPECT_EQ(legend.size(), 1 + r.weakNodes.size());
  }
  // Here the legend is compared word for word: the quotes around 'd e' belong to the Newick text
  // and are gone, and the summary is left out with a null pointer.
  nameTree tree = parsedTree("((a,b)0.9,(c,'d e')0.5);");
  std::string svg;
  drawTree(tree, drawingOptions(), &svg, nullptr);
  svgPage page = readSvgPage(svg);
  std::vector<std::string> legend;
  for (const svgText &t : page.texts)
    if (t.cls == "legend") legend.push_back(t.text);
  EXPECT_EQ(legend, (std::vector<std::string>{"2 weak branches (support below 0.95)",
                                              "clade of 2: a, b", "clade of 2: c, d e"}));
  // A long name is cut between characters, never inside one.
  tree = parsedTree("(('ワワワワワワワワワ',b)80,(c,d)99);");
  // Each of these wide characters takes three bytes in UTF-8, so a cut at a byte count not
  // divisible by three would split one and spoil the text.
  svg.clear();
  drawTree(tree, drawingOptions(), &svg, nullptr);
  page = readSvgPage(svg);
  legend.clear();
  for (const svgText &t : page.texts)
    if (t.cls == "legend") legend.push_back(t.text);
  EXPECT_EQ(legend, (std::vector<std::string>{"1 weak branch (support below 95)",
                                              "clade of 2: ワワワワワワワ.., b"}));
}

TEST(drawTree, LabelsThatDoNotFitGoToTheTooltipAndLengthsGetAScaleBar) {
  // The label of the short branch above (a,b) cannot fit between its ends.
  nameTree tree = parsedTree("((a:1,b:1)0.123456:0.001,(c:1,d:1)0.5:2);");
  std::string svg;
  drawingSummary summary;
  drawTree(tree, drawingOptions(), &svg, &summary);
  checkDrawing(tree, drawingOptions(), svg, summary, "short branch");
  EXPECT_TRUE(summary.drewLengths);
  // The branch of 0.001 is one 3,000th of the deepest path, 2 + 1, so its label has no room, while
  // the branch of length 2 keeps its own.
  EXPECT_EQ(summary.labels, 1);
  EXPECT_EQ(summary.hiddenLabels, 1);
  svgPage page = readSvgPage(svg);
  EXPECT_EQ(page.branches[1].title, "0.123456");
  EXPECT_EQ(page.branches[4].title, "");
  int scales = 0;
  for (const svgText &t : page.texts) scales += t.cls == "scale";
  EXPECT_EQ(scales, 1);

  // Lengths whose sums leave the doubles, or too small to scale: a cladogram.
  for (const char *extreme :
       {"(((a:1,b:1)0.5:1e308)0.5:1e308,(c:1,d:1)0.5:1);", "((a,b)0.5:1e-310,(c,d)0.5:0);"}) {
    // In the first text 1e308 + 1e308 passes the largest double, about 1.8e308, though each length
    // alone is finite. In the second the only positive length, 1e-310, lies below the smallest
    // normal double, about 2.2e-308.
    nameTree wild = parsedTree(extreme);
    for (drawingLayout layout : {kDrawRectangular, kDrawCircular}) {
      drawingOptions options;
      options.layout = layout;
      svg.clear();
      drawTree(wild, options, &svg, &summary);
      checkDrawing(wild, options, svg, summary, extreme);
      EXPECT_FALSE(summary.drewLengths) << extreme;
    }
  }

  // Without a length on every internal branch: a cladogram, no scale bar.
  nameTree partial = parsedTree("((a:1,b:1)0.1,(c:1,d:1)0.5:2);");
  svg.clear();
  drawTree(partial, drawingOptions(), &svg, &summary);
  // Node 1 has the label 0.1 but no length, and it is internal, so that one gap turns the lengths
  // off for the whole drawing.
  EXPECT_FALSE(summary.drewLengths);
  EXPECT_EQ(svg.find("class=\"scale\""), std::string::npos);

  // A root of two sons beside a leaf, as the support trees come when their
  // root falls next to one: the other son's branch is the rest of the leaf's,
  // without a length like every terminal branch, and the lengths are drawn.
  nameTree besideLeaf = parsedTree("(a,((b,c)0.9:1.5,(d,e)0.99:0.5));");
  for (drawingLayout layout : {kDrawRectangular, kDrawCircular}) {
    drawingOptions options;
    options.layout = layout;
    svg.clear();
    drawTree(besideLeaf, options, &svg, &summary);
    checkDrawing(besideLeaf, options, svg, summary, "root beside a leaf");
    EXPECT_TRUE(summary.drewLengths);
  }
  // Between two clades that branch is internal, and its missing length is a
  // cladogram again.
  nameTree betweenClades = parsedTree("((a,f)0.8:1,((b,c)0.9:1.5,(d,e)0.99:0.5));");
  svg.clear();
  drawTree(betweenClades, drawingOptions(), &svg, &summary);
  EXPECT_FALSE(summary.drewLengths);
}

// ---- nodesOfRows ------------------------------------------------------------------

// The leaves below every node, by walking each leaf's father chain.
std::vector<std::set<std::string>> leafSetsByChains(const nameTree &tree) {
  std::vector<std::set<std::string>> below(tree.nodes.size());
  for (size_t i = 0; i < tree.nodes.size(); i++) {
    if (tree.nodes[i].sons > 0) continue;
    // Walking up ends at the root, whose father is negative. Each leaf is added to itself and to
    // all its ancestors, so below[0] holds every leaf name.
    for (int v = (int)i; v >= 0; v = tree.nodes[(size_t)v].father)
      below[(size_t)v].insert(tree.nodes[i].label);
  }
  return below;
}

std::string taxaField(const std::vector<std::string> &names) {
  std::string field;
  for (const std::string &n : names) field += (field.empty() ? "" : ",") + newickLabel(n);
  return field;
}

TEST(nodesOfRows, MatchesLeafSetsComparedOneByOne) {
  std::mt19937 rng(7);
  const treeKind kinds[] = {
      {"binary", 2, false, true}, {"wide", 0, true, false}, {"unary", 3, true, true}};
  for (int t = 0; t < 150; t++) {
    const treeKind &kind = kinds[t % 3];
    int leaves = 2 + (int)(rng() % 40);
    nameTree tree = randomNamedTree(&rng, leaves, kind, kNoLabels, kAllLengths);
    std::vector<std::set<std::string>> below = leafSetsByChains(tree);
    const std::set<std::string> &all = below[0];
    std::vector<std::string> allNames(all.begin(), all.end());

    // Rows: each node's clade and its complement, and random sets.
    supportTable table;
    table.header = {"taxa"};
    std::vector<std::set<std::string>> rowSets;
    // A row names a branch by the leaves on either side of it, so both are tried. An empty side is
    // left out, since an empty set stands for a row that matches nothing.
    for (size_t i = 1; i < tree.nodes.size(); i++)
      for (bool complement : {false, true}) {
        std::set<std::string> s;
        if (complement)
          std::set_difference(all.begin(), all.end(), below[i].begin(), below[i].end(),
                              std::inserter(s, s.begin()));
        else
          s = below[i];
        if (!s.empty()) rowSets.push_back(s);
      }
    for (int k = 0; k < 20; k++) {
      std::set<std::string> s;
      for (const std::string &n : allNames)
        if (rng() % 3 == 0) s.insert(n);
      if (!s.empty()) rowSets.push_back(s);
    }
    for (const auto &s : rowSets) {
      std::vector<std::string> names(s.begin(), s.end());
      std::shuffle(names.begin(), names.end(), rng);
      table.rows.push_back({taxaField(names)});
    }
    // A name given twice, an unknown name, a field that is no list.
    table.rows.push_back({taxaField({allNames[0], allNames[0]})});
    table.rows.push_back({taxaField({allNames[0], "nobody"})});
    table.rows.push_back({allNames.size() > 1 ? "x,,y" : ","});
    // rowSets runs in step with table.rows: these three empty sets belong to the three bad rows
    // above and make their expected answer empty. "nobody" is unknown for certain, as every random
    // name ends in a digit.
    rowSets.push_back({});
    rowSets.push_back({});
    rowSets.push_back({});

    std::vector<std::vector<int>> nodes;
    nodesOfRows(tree, table, &nodes);
    ASSERT_EQ(nodes.size(), table.rows.size());
    for (size_t r = 0; r < rowSets.size(); r++) {
      // Nodes are gathered in rising order and compared as vectors, so nodesOfRows has to return
      // them in that order. With leaves a, b, c and d, the row c,d also matches the node above a
      // and b. In a chain of one-son nodes every node matches.
      std::vector<int> expected;
      if (!rowSets[r].empty())
        for (size_t i = 1; i < tree.nodes.size(); i++) {
          std::set<std::string> rest;
          std::set_difference(all.begin(), all.end(), below[i].begin(), below[i].end(),
                              std::inserter(rest, rest.begin()));
          if (below[i] == rowSets[r] || rest == rowSets[r]) expected.push_back((int)i);
        }
      EXPECT_EQ(nodes[r], expected) << "tree " << t << ", row " << table.rows[r][0];
    }
    // The branch through a two-son root: both sons, from either side.
    if (kind.twoSonRoot && tree.nodes[0].sons == 2) {
      int second = 0;
      for (size_t i = 2; i < tree.nodes.size(); i++)
        if (tree.nodes[i].father == 0) second = (int)i;
      std::vector<std::string> names(below[1].begin(), below[1].end());
      supportTable one;
      one.header = {"taxa"};
      one.rows.push_back({taxaField(names)});
      nodesOfRows(tree, one, &nodes);
      // At least two, not exactly two: one-son nodes on either side carry the same leaves and
      // match too.
      ASSERT_GE(nodes[0].size(), 2u);
      EXPECT_EQ(nodes[0].front(), 1);
      EXPECT_NE(std::find(nodes[0].begin(), nodes[0].end(), second), nodes[0].end());
    }
    if (HasFailure()) return;
  }
}

// The leaves of node 1 are a and b, but a stands on node 5 as well, so the name points to no
// single leaf and the row a,b matches nothing. The name b is only on node 3.
TEST(nodesOfRows, NameOnTwoLeavesMatchesNothing) {
  nameTree tree = parsedTree("((a,b),(a,c));");
  supportTable table;
  table.header = {"taxa"};
  table.rows = {{"a,b"}, {"b"}};
  std::vector<std::vector<int>> nodes;
  nodesOfRows(tree, table, &nodes);
  EXPECT_EQ(nodes, (std::vector<std::vector<int>>{{}, {3}}));
}

}  // namespace
