// Random gene trees with support labels for the tests of contract=: each
// written with its labels, and again with its weak branches taken out of the
// text by hand.
#ifndef TAVRIN_LABELLED_TREES_H
#define TAVRIN_LABELLED_TREES_H

#include <cstdio>
#include <random>
#include <string>
#include <vector>

// A random tree written twice: with support labels (and now and then a
// length), and with every branch whose label is below `below` taken out of
// the text by hand, its sons spliced into its father's list.  Every node has
// two sons or more.  With `pair`, the root has two sons and neither is a
// leaf, so its two son branches are one branch.
struct labelledTree {
  std::string full, byHand;
  long long weak;  // branches taken out
};

inline void randomTree(std::mt19937 *rng, int nodes, bool pair, bool percent, double below,
                       labelledTree *out) {
  if (pair && nodes < 3) nodes = 3;
  std::vector<std::vector<int>> sons((size_t)nodes);
  for (int v = 1; v < nodes; v++) {
    int f = pair ? (v <= 2 ? 0 : 1 + (int)((*rng)() % (size_t)(v - 1))) : (int)((*rng)() % v);
    sons[(size_t)f].push_back(v);
  }
  std::vector<std::string> label((size_t)nodes);
  for (int v = 1; v < nodes; v++) {
    int draw = (int)((*rng)() % 101);
    if (draw % 9 == 0) continue;  // no label
    char text[16];
    if (percent)
      snprintf(text, sizeof text, "%d", draw);
    else
      snprintf(text, sizeof text, "%.2f", draw / 100.0);
    label[(size_t)v] = text;
  }
  auto weak = [&](int v) {
    return !label[(size_t)v].empty() && std::stod(label[(size_t)v]) < below;
  };
  // A node holds one leaf of its own beside its node sons, two when it has
  // none; the root of a pair holds none.
  auto ownLeaves = [&](int v) {
    if (pair && v == 0) return 0;
    return sons[(size_t)v].empty() ? 2 : 1;
  };
  // Whether the branch above v goes by hand.
  bool pairWeak = pair && (weak(sons[0][0]) || weak(sons[0][1]));
  // A root of two sons one of which is its own leaf: the other's branch is
  // terminal then.
  bool terminalRootSon = !pair && sons[0].size() == 1;
  auto goes = [&](int v) {
    if (pair && (v == sons[0][0] || v == sons[0][1])) return pairWeak;
    if (terminalRootSon && v == sons[0][0]) return false;
    return weak(v);
  };
  out->weak = pairWeak ? 1 : 0;
  for (int v = 1; v < nodes; v++)
    if (!(pair && (v == sons[0][0] || v == sons[0][1])) && goes(v)) out->weak++;

  auto writeTree = [&](bool hand) {
    std::string text;
    int leaf = 0;
    auto write = [&](auto &&self, int v) -> void {
      bool spliced = hand && v > 0 && goes(v);
      if (!spliced) text += "(";
      bool first = true;
      for (int k = 0; k < ownLeaves(v); k++, first = false)
        text += (first ? "" : ",") + std::string("t") + std::to_string(leaf++);
      for (int s : sons[(size_t)v]) {
        if (!first) text += ",";
        first = false;
        self(self, s);
      }
      if (!spliced) {
        text += ")";
        if (v > 0) text += label[(size_t)v];
        if (v > 0 && !hand && (*rng)() % 4 == 0) text += ":1.5";
      }
    };
    write(write, 0);
    return text + ";\n";
  };
  out->full = writeTree(false);
  out->byHand = writeTree(true);
}

#endif
