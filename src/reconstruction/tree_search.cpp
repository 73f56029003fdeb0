// A move of subtree S to another branch changes only the quartets with one
// taxon in S: with two or more in S the pairing stays what S and the rest
// give it.  One taxon s in S and three others x, y, z, which meet in a node
// m of the tree without S, pair s with whichever of the three lies on S's
// side of m.  So moving S across a node m (from the branch towards I to the
// one towards O, R the third direction) changes exactly the quartets with s
// in S and one taxon in each of I, O and R, from s I | O R to s O | I R; and
// a move along a path gains the sum over the nodes it crosses.  Each crossing
// is one quadrant count of S and m's three directions, whichever move it
// serves.
//
// The program's weight of a node with sons' clusters A1, A2 counts the
// quartets with two taxa in two of A1, A2 and the rest, the other two
// together in the third: a tree's satisfied quartet shows that pattern at the
// two ends of its inner path and nowhere else, so the weights summed over a
// tree's nodes are twice its score.
#include "reconstruction/tree_search.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "base/cores.h"

// ---- search= -----------------------------------------------------------------

bool readSearchKey(int argc, char **argv, searchStage *level, const char **text) {
  const char *value = nullptr;
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], "search=", 7) == 0) value = argv[i] + 7;
  *level = kSearchNone;
  if (value == nullptr) return true;
  *text = value;
  if (strcmp(value, "design") == 0)
    *level = kSearchDesign;
  else if (strcmp(value, "local") == 0)
    *level = kSearchLocal;
  else if (strcmp(value, "deep") == 0)
    *level = kSearchDeep;
  else
    return false;
  return true;
}

// ---- trees ------------------------------------------------------------------

void makeSearchTree(const int *father, const int *taxonOfNode, int count, int taxa,
                    searchTree *tree) {
  assert(taxa >= 3);
  tree->taxa = taxa;
  int nodes = 2 * taxa - 1;
  tree->father.assign((size_t)nodes, -1);
  tree->sons.assign((size_t)nodes, {-1, -1});
  tree->root = nodes - 1;
  // The given tree's sons, then each node's binary form: a node with sons
  // t1..tk becomes (((t1,t2),t3)...,tk).
  std::vector<std::vector<int>> sons((size_t)count);
  for (int i = 1; i < count; i++) sons[(size_t)father[i]].push_back(i);
  int next = taxa;
  std::vector<int> made((size_t)count, -1);  // the search node of each given node
  for (int i = count - 1; i >= 0; i--) {
    if (sons[(size_t)i].empty()) {
      made[(size_t)i] = taxonOfNode[i];
      continue;
    }
    int joined = -1;
    for (int son : sons[(size_t)i]) {
      int m = made[(size_t)son];
      if (m < 0) continue;
      if (joined < 0) {
        joined = m;
        continue;
      }
      int node = next++;
      tree->sons[(size_t)node] = {joined, m};
      tree->father[(size_t)joined] = node;
      tree->father[(size_t)m] = node;
      joined = node;
    }
    made[(size_t)i] = joined;
  }
  // Reroot beside taxon 0: the path from taxon 0 up to the top turns over.
  int top = made[0];
  assert(next == nodes - 1 + 0 || next == nodes);
  // The top node joined two subtrees; it is a node of degree 2 when unrooted:
  // dissolve it, then hang everything from the root beside taxon 0.
  // Build an undirected view, then direct it from taxon 0.
  std::vector<std::vector<int>> adj((size_t)nodes);
  for (int v = 0; v < nodes; v++)
    if (v != top && tree->father[(size_t)v] >= 0) {
      int f = tree->father[(size_t)v];
      if (f == top) continue;
      adj[(size_t)v].push_back(f);
      adj[(size_t)f].push_back(v);
    }
  std::array<int, 2> topSons = tree->sons[(size_t)top];
  adj[(size_t)topSons[0]].push_back(topSons[1]);
  adj[(size_t)topSons[1]].push_back(topSons[0]);
  // The internal nodes in use are taxa..next-1 but for `top`; renumber so
  // that they fill taxa..2 taxa-3 and the root is 2 taxa-2.
  std::vector<int> id((size_t)nodes, -1);
  int fresh = taxa;
  for (int v = 0; v < nodes; v++) {
    if (v < taxa)
      id[(size_t)v] = v;
    else if (v != top && v < next)
      id[(size_t)v] = fresh++;
  }
  assert(fresh == nodes - 1);
  tree->father.assign((size_t)nodes, -1);
  tree->sons.assign((size_t)nodes, {-1, -1});
  int root = nodes - 1;
  int w = adj[0][0];
  tree->sons[(size_t)root] = {0, id[(size_t)w]};
  tree->father[0] = root;
  tree->father[(size_t)id[(size_t)w]] = root;
  // Depth-first from w away from taxon 0, sons in the order met.
  std::vector<std::pair<int, int>> stack = {{w, 0}};
  while (!stack.empty()) {
    auto [v, from] = stack.back();
    stack.pop_back();
    int k = 0;
    for (int u : adj[(size_t)v]) {
      if (u == from) continue;
      assert(k < 2);
      tree->sons[(size_t)id[(size_t)v]][(size_t)k++] = id[(size_t)u];
      tree->father[(size_t)id[(size_t)u]] = id[(size_t)v];
      stack.push_back({u, v});
    }
  }
}

void searchTreeFathers(const searchTree &tree, std::vector<int> *father,
                       std::vector<int> *taxonOfNode) {
  father->clear();
  taxonOfNode->clear();
  std::vector<std::pair<int, int>> stack = {{tree.root, -1}};
  while (!stack.empty()) {
    auto [v, up] = stack.back();
    stack.pop_back();
    int at = (int)father->size();
    father->push_back(up);
    taxonOfNode->push_back(v < tree.taxa ? v : -1);
    if (v >= tree.taxa) {
      stack.push_back({tree.sons[(size_t)v][1], at});
      stack.push_back({tree.sons[(size_t)v][0], at});
    }
  }
}

void appendSearchTree(const searchTree &tree, const std::vector<std::string> &names,
                      std::string *out) {
  std::function<void(int)> write = [&](int v) {
    if (v < tree.taxa) {
      *out += names[(size_t)v];
      return;
    }
    *out += '(';
    write(tree.sons[(size_t)v][0]);
    *out += ',';
    write(tree.sons[(size_t)v][1]);
    *out += ')';
  };
  write(tree.root);
}

namespace {

// The taxa below v, skipping the subtree of `skip` (-1: none), appended.
void leavesBelow(const searchTree &tree, int v, int skip, std::vector<int> *out) {
  std::vector<int> stack = {v};
  while (!stack.empty()) {
    int u = stack.back();
    stack.pop_back();
    if (u == skip) continue;
    if (u < tree.taxa)
      out->push_back(u);
    else {
      stack.push_back(tree.sons[(size_t)u][1]);
      stack.push_back(tree.sons[(size_t)u][0]);
    }
  }
}

}  // namespace

void treeClusters(const searchTree &tree, std::vector<std::vector<int>> *clusters) {
  clusters->clear();
  int w = tree.sons[(size_t)tree.root][1];
  for (int v = tree.taxa; v < (int)tree.father.size(); v++) {
    if (v == tree.root || v == w) continue;
    std::vector<int> below;
    leavesBelow(tree, v, -1, &below);
    std::sort(below.begin(), below.end());
    clusters->push_back(std::move(below));
  }
}

quartetTally treeWeight(const quartetSource &source, const searchTree &tree, int threads) {
  std::vector<int> nodes;
  for (int v = tree.taxa; v < (int)tree.father.size(); v++)
    if (v != tree.root) nodes.push_back(v);
  std::vector<quartetTally> weight(nodes.size(), 0);
  std::atomic<size_t> next(0);
  runOnThreads(std::max(1, std::min(threads, (int)nodes.size())), [&](int) {
    std::vector<int> x, y;
    for (size_t i; (i = next.fetch_add(1)) < nodes.size();) {
      x.clear();
      y.clear();
      leavesBelow(tree, tree.sons[(size_t)nodes[i]][0], -1, &x);
      leavesBelow(tree, tree.sons[(size_t)nodes[i]][1], -1, &y);
      weight[i] =
          source.tripartition(source.data, x.data(), (int)x.size(), y.data(), (int)y.size());
    }
  });
  quartetTally sum = 0;
  for (quartetTally w : weight) sum += w;
  return sum;
}

// ---- moves ---------------------------------------------------------------------

namespace {

// The tree without the subtree S of node `cut`: its father p is gone and p's
// other son s hangs from p's father g.  A place is a branch of that tree,
// named by its lower node.
struct prunedView {
  const searchTree *tree;
  int cut, p, s, g;
  int sizeS;
  const std::vector<int> *size;  // per node: taxa below in the whole tree
  std::vector<unsigned> onPath;  // per node: an ancestor of `cut` when it equals `stamp`
  unsigned stamp = 0;
};

int prunedFather(const prunedView &view, int x) {
  int f = view.tree->father[(size_t)x];
  return f == view.p ? view.g : f;
}

std::array<int, 2> prunedSons(const prunedView &view, int x) {
  std::array<int, 2> sons = view.tree->sons[(size_t)x];
  for (int &son : sons)
    if (son == view.p) son = view.s;
  return sons;
}

int prunedSize(const prunedView &view, int x) {
  return (*view.size)[(size_t)x] - (view.onPath[(size_t)x] == view.stamp ? view.sizeS : 0);
}

void subtreeSizes(const searchTree &tree, std::vector<int> *size) {
  size->assign(tree.father.size(), 0);
  std::vector<int> order;
  std::vector<int> stack = {tree.root};
  while (!stack.empty()) {
    int v = stack.back();
    stack.pop_back();
    order.push_back(v);
    if (v >= tree.taxa) {
      stack.push_back(tree.sons[(size_t)v][1]);
      stack.push_back(tree.sons[(size_t)v][0]);
    }
  }
  for (size_t i = order.size(); i-- > 0;) {
    int v = order[i];
    if (v < tree.taxa)
      (*size)[(size_t)v] = 1;
    else
      (*size)[(size_t)v] =
          (*size)[(size_t)tree.sons[(size_t)v][0]] + (*size)[(size_t)tree.sons[(size_t)v][1]];
  }
}

void startView(const searchTree &tree, const std::vector<int> &size, int cut, prunedView *view) {
  view->tree = &tree;
  view->cut = cut;
  view->p = tree.father[(size_t)cut];
  const std::array<int, 2> &ps = tree.sons[(size_t)view->p];
  view->s = ps[0] == cut ? ps[1] : ps[0];
  view->g = tree.father[(size_t)view->p];
  view->sizeS = size[(size_t)cut];
  view->size = &size;
  if (view->onPath.size() != tree.father.size() || ++view->stamp == 0) {
    view->onPath.assign(tree.father.size(), 0);
    view->stamp = 1;
  }
  for (int u = view->g; u >= 0; u = tree.father[(size_t)u]) view->onPath[(size_t)u] = view->stamp;
}

// The taxa of the pruned tree outside the subtree of x, appended.
void leavesAbove(const prunedView &view, int x, std::vector<int> *out) {
  for (int y = x, f = prunedFather(view, y); f >= 0; y = f, f = prunedFather(view, y)) {
    std::array<int, 2> sons = prunedSons(view, f);
    int sibling = sons[0] == y ? sons[1] : sons[0];
    leavesBelow(*view.tree, sibling, view.cut, out);
  }
}

// The input's quartets with one taxon in each of four parts (sizes[k] taxa
// each, listed by list(k, out) on demand), by the part that pairs with part
// 0: byPartner[1..3].  The largest part is left as the rest, so only the
// other three are listed and counted from.
void fourPartCounts(const quartetSource &source, const int sizes[4],
                    const std::function<void(int, std::vector<int> *)> &list,
                    quartetTally byPartner[4]) {
  int rest = 0;
  for (int k = 1; k < 4; k++)
    if (sizes[k] > sizes[rest]) rest = k;
  std::vector<int> lists[4];
  int order[4], listed = 0;
  for (int k = 0; k < 4; k++) {
    if (k == rest) continue;
    order[listed++] = k;
    list(k, &lists[k]);
  }
  order[3] = rest;
  const int *parts[3] = {lists[order[0]].data(), lists[order[1]].data(), lists[order[2]].data()};
  int partSizes[3] = {(int)lists[order[0]].size(), (int)lists[order[1]].size(),
                      (int)lists[order[2]].size()};
  quartetTally y[3];
  source.quadrants(source.data, parts, partSizes, y);
  // y[j] pairs order[0] with order[j + 1]; turn it into part 0's partner.
  byPartner[0] = 0;
  for (int j = 0; j < 3; j++) {
    int a = order[0], b = order[j + 1], partner = -1;
    if (a == 0) {
      partner = b;
    } else if (b == 0) {
      partner = a;
    } else {
      for (int k = 1; k < 4; k++)
        if (k != a && k != b) partner = k;
    }
    byPartner[partner] = y[j];
  }
}

// At node m of the pruned tree (not its root), with directions son 0, son 1
// and the side above: the quartets of one taxon of S and one in each
// direction, by the direction that pairs with S.
void crossingCounts(const quartetSource &source, const prunedView &view, int m,
                    quartetTally pairs[3]) {
  std::array<int, 2> sons = prunedSons(view, m);
  int sizes[4] = {view.sizeS, prunedSize(view, sons[0]), prunedSize(view, sons[1]), 0};
  sizes[3] = view.tree->taxa - view.sizeS - prunedSize(view, m);
  quartetTally byPartner[4];
  fourPartCounts(
      source, sizes,
      [&](int k, std::vector<int> *out) {
        if (k == 0)
          leavesBelow(*view.tree, view.cut, -1, out);
        else if (k < 3)
          leavesBelow(*view.tree, sons[(size_t)k - 1], view.cut, out);
        else
          leavesAbove(view, m, out);
      },
      byPartner);
  for (int k = 0; k < 3; k++) pairs[k] = byPartner[k + 1];
}

// The best place for S within `radius` crossings (gain > 0 only), found by a
// walk from S's own branch that never crosses a node twice.
struct placeChoice {
  quartetTally gain;
  int target;
};

void bestPlace(const quartetSource &source, const prunedView &view, int radius, placeChoice *best) {
  best->gain = 0;
  best->target = -1;
  int root = view.tree->root;
  std::function<void(int, int, int, quartetTally)> walk = [&](int x, int last, int depth,
                                                              quartetTally gain) {
    if (gain > 0 && (gain > best->gain || (gain == best->gain && x < best->target))) {
      best->gain = gain;
      best->target = x;
    }
    if (depth == radius) return;
    quartetTally pairs[3];
    // Down across x.
    if (x >= view.tree->taxa && x != last) {
      crossingCounts(source, view, x, pairs);
      std::array<int, 2> sons = prunedSons(view, x);
      for (int k = 0; k < 2; k++) walk(sons[(size_t)k], x, depth + 1, gain + pairs[k] - pairs[2]);
    }
    // Up across x's father.
    int f = prunedFather(view, x);
    if (f >= 0 && f != root && f != last) {
      crossingCounts(source, view, f, pairs);
      std::array<int, 2> sons = prunedSons(view, f);
      int from = sons[0] == x ? 0 : 1;
      walk(sons[(size_t)(1 - from)], f, depth + 1, gain + pairs[1 - from] - pairs[from]);
      walk(f, f, depth + 1, gain + pairs[2] - pairs[from]);
    }
  };
  walk(view.s, -1, 0, 0);
}

bool isBelow(const searchTree &tree, int x, int v) {
  for (int u = x; u >= 0; u = tree.father[(size_t)u])
    if (u == v) return true;
  return false;
}

}  // namespace

namespace {

quartetTally gainWithSizes(const quartetSource &source, const searchTree &tree,
                           const std::vector<int> &size, int node, int target, prunedView &view) {
  startView(tree, size, node, &view);
  // The path from s's branch to target's in the pruned tree: up from s to the
  // meeting node, then down.
  std::vector<int> upS, upT;
  for (int u = view.s; u >= 0; u = prunedFather(view, u)) upS.push_back(u);
  for (int u = target; u >= 0; u = prunedFather(view, u)) upT.push_back(u);
  while (upS.size() > 1 && upT.size() > 1 && upS[upS.size() - 2] == upT[upT.size() - 2]) {
    upS.pop_back();
    upT.pop_back();
  }
  // upS.back() == upT.back() is the meeting node l.
  quartetTally gain = 0, pairs[3];
  int l = upS.back();
  // Up from s to l: cross every node above s up to l's son on s's side, then
  // l itself unless target is l.
  for (size_t i = 1; i < upS.size(); i++) {
    int m = upS[i], from = upS[i - 1];
    if (m == l && target == l) {
      crossingCounts(source, view, m, pairs);
      std::array<int, 2> sons = prunedSons(view, m);
      gain += pairs[2] - pairs[sons[0] == from ? 0 : 1];
      return gain;
    }
    if (m == l) break;
    crossingCounts(source, view, m, pairs);
    std::array<int, 2> sons = prunedSons(view, m);
    gain += pairs[2] - pairs[sons[0] == from ? 0 : 1];
  }
  if (l == view.s && target == view.s) return 0;
  // Across l from s's side to target's side (or down from l's own branch
  // when s is l).
  size_t t = upT.size() - 1;  // upT[t] == l
  int fromSide = upS.size() >= 2 ? upS[upS.size() - 2] : -1;
  int towards = upT[t - 1];
  crossingCounts(source, view, l, pairs);
  std::array<int, 2> sons = prunedSons(view, l);
  int to = sons[0] == towards ? 0 : 1;
  int from = fromSide < 0 ? 2 : (sons[0] == fromSide ? 0 : 1);
  gain += pairs[to] - pairs[from];
  for (size_t i = t - 1; i >= 1; i--) {
    int m = upT[i], next = upT[i - 1];
    crossingCounts(source, view, m, pairs);
    std::array<int, 2> ms = prunedSons(view, m);
    gain += pairs[ms[0] == next ? 0 : 1] - pairs[2];
  }
  return gain;
}

}  // namespace

quartetTally moveGain(const quartetSource &source, const searchTree &tree, int node, int target) {
  std::vector<int> size;
  subtreeSizes(tree, &size);
  prunedView view;
  return gainWithSizes(source, tree, size, node, target, view);
}

void moveSubtree(searchTree *tree, int node, int target) {
  int p = tree->father[(size_t)node];
  std::array<int, 2> &ps = tree->sons[(size_t)p];
  int s = ps[0] == node ? ps[1] : ps[0];
  int g = tree->father[(size_t)p];
  std::array<int, 2> &gs = tree->sons[(size_t)g];
  gs[gs[0] == p ? 0 : 1] = s;
  tree->father[(size_t)s] = g;
  int f = tree->father[(size_t)target];
  std::array<int, 2> &fs = tree->sons[(size_t)f];
  fs[fs[0] == target ? 0 : 1] = p;
  tree->father[(size_t)p] = f;
  ps = {target, node};
  tree->father[(size_t)target] = p;
}

namespace {

// The interchanges around the branch above internal node x (whose father y
// is not the root): with x's sons x1, x2, x's brother z and the rest above
// y, the best of moving z beside x1 (x1 z | x2 rest) or beside x2 (x1 rest |
// x2 z), against x1 x2 | z rest now.
void bestInterchange(const quartetSource &source, const searchTree &tree,
                     const std::vector<int> &size, int x, placeChoice *best, int *moved) {
  int y = tree.father[(size_t)x];
  const std::array<int, 2> &ys = tree.sons[(size_t)y];
  int z = ys[0] == x ? ys[1] : ys[0];
  int x1 = tree.sons[(size_t)x][0], x2 = tree.sons[(size_t)x][1];
  int heads[3] = {x1, x2, z};
  int sizes[4] = {size[(size_t)x1], size[(size_t)x2], size[(size_t)z], 0};
  sizes[3] = tree.taxa - size[(size_t)y];
  // By x1's partner: x2 (now), z, the rest.
  quartetTally byPartner[4];
  fourPartCounts(
      source, sizes,
      [&](int k, std::vector<int> *out) {
        if (k < 3) {
          leavesBelow(tree, heads[k], -1, out);
          return;
        }
        for (int u = y; tree.father[(size_t)u] >= 0; u = tree.father[(size_t)u]) {
          const std::array<int, 2> &fs = tree.sons[(size_t)tree.father[(size_t)u]];
          leavesBelow(tree, fs[0] == u ? fs[1] : fs[0], -1, out);
        }
      },
      byPartner);
  quartetTally besideX1 = byPartner[2] - byPartner[1], besideX2 = byPartner[3] - byPartner[1];
  best->gain = 0;
  best->target = -1;
  *moved = z;
  if (besideX1 > 0 && besideX1 >= besideX2) {
    best->gain = besideX1;
    best->target = x1;
  } else if (besideX2 > 0) {
    best->gain = besideX2;
    best->target = x2;
  }
}

}  // namespace

void climbTree(const quartetSource &source, int radius, long long maxRounds, int threads,
               searchTree *tree, climbResult *result,
               const std::function<void(const climbResult &)> &afterRound) {
  result->moves = 0;
  result->rounds = 0;
  result->gain = 0;
  int nodes = (int)tree->father.size();
  bool wide = false;
  while (result->rounds < maxRounds) {
    int r = wide ? radius : 1;
    result->rounds++;
    std::vector<int> size;
    subtreeSizes(*tree, &size);
    // At radius 1 every branch between two internal nodes offers its two
    // interchanges; past it, every subtree but taxon 0 and the one above all
    // others tries every place within the radius.
    std::vector<int> cuts;
    std::vector<placeChoice> choice;
    if (r == 1) {
      std::vector<int> branches;
      for (int x = tree->taxa; x < nodes; x++)
        if (x != tree->root && tree->father[(size_t)x] != tree->root) branches.push_back(x);
      cuts.assign(branches.size(), -1);
      choice.resize(branches.size());
      std::atomic<size_t> next(0);
      runOnThreads(std::max(1, std::min(threads, (int)branches.size())), [&](int) {
        for (size_t i; (i = next.fetch_add(1)) < branches.size();)
          bestInterchange(source, *tree, size, branches[i], &choice[i], &cuts[i]);
      });
    } else {
      for (int v = 1; v < nodes; v++)
        if (v != tree->root && tree->father[(size_t)v] != tree->root) cuts.push_back(v);
      choice.resize(cuts.size());
      std::atomic<size_t> next(0);
      runOnThreads(std::max(1, std::min(threads, (int)cuts.size())), [&](int) {
        prunedView view;
        for (size_t i; (i = next.fetch_add(1)) < cuts.size();) {
          startView(*tree, size, cuts[i], &view);
          bestPlace(source, view, r, &choice[i]);
        }
      });
    }
    std::vector<size_t> order;
    for (size_t i = 0; i < cuts.size(); i++)
      if (choice[i].gain > 0) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      if (choice[a].gain != choice[b].gain) return choice[a].gain > choice[b].gain;
      return a < b;
    });
    long long taken = 0;
    prunedView again;
    for (size_t i : order) {
      int v = cuts[i], t = choice[i].target;
      if (t == tree->root || t == 0 || isBelow(*tree, t, v)) continue;
      int p = tree->father[(size_t)v];
      if (tree->father[(size_t)p] < 0 || t == p) continue;
      const std::array<int, 2> &ps = tree->sons[(size_t)p];
      if ((ps[0] == v ? ps[1] : ps[0]) == t) continue;
      if (tree->father[(size_t)v] == tree->root) continue;
      quartetTally gain =
          taken == 0 ? choice[i].gain : gainWithSizes(source, *tree, size, v, t, again);
      if (gain <= 0) continue;
      // The sizes follow the move: S leaves the nodes above its father's
      // father and joins those above its new father.
      int sizeS = size[(size_t)v];
      for (int u = tree->father[(size_t)p]; u >= 0; u = tree->father[(size_t)u])
        size[(size_t)u] -= sizeS;
      moveSubtree(tree, v, t);
      size[(size_t)p] = size[(size_t)t] + sizeS;
      for (int u = tree->father[(size_t)p]; u >= 0; u = tree->father[(size_t)u])
        size[(size_t)u] += sizeS;
      result->gain += gain;
      taken++;
    }
    result->moves += taken;
    if (afterRound) afterRound(*result);
    if (taken > 0) {
      wide = false;
      continue;
    }
    if (wide || radius <= 1) break;
    wide = true;
  }
}

// ---- the cluster program ----------------------------------------------------------

namespace {

// A cluster as bits over the taxa, with a hash that is the xor of its taxa's
// keys, so that the hash of A less A1 is hash(A) ^ hash(A1).
struct clusterBits {
  std::vector<uint64_t> words;
  uint64_t hash;
  int size;
  int first;  // order of first listing
};

uint64_t taxonKey(int t) {
  uint64_t z = (uint64_t)t * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

bool bestTreeOfClusters(const quartetSource &source, int taxa,
                        const std::vector<std::vector<int>> &clusters, size_t kept, double budget,
                        int threads, searchTree *tree, clusterResult *result) {
  size_t words = ((size_t)taxa + 63) / 64;
  std::vector<clusterBits> all;
  std::unordered_multimap<uint64_t, int> byHash;
  auto find = [&](const std::vector<uint64_t> &bits, uint64_t hash) {
    auto range = byHash.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
      if (all[(size_t)it->second].words == bits) return it->second;
    return -1;
  };
  auto add = [&](const std::vector<int> &taxaOf) {
    clusterBits c;
    c.words.assign(words, 0);
    c.hash = 0;
    for (int t : taxaOf) {
      c.words[(size_t)t / 64] |= 1ULL << (t % 64);
      c.hash ^= taxonKey(t);
    }
    c.size = (int)taxaOf.size();
    c.first = (int)all.size();
    if (find(c.words, c.hash) >= 0) return;
    byHash.insert({c.hash, (int)all.size()});
    all.push_back(std::move(c));
  };
  for (int t = 1; t < taxa; t++) add({t});
  std::vector<int> topTaxa;
  for (int t = 1; t < taxa; t++) topTaxa.push_back(t);
  add(topTaxa);
  // Priority: -1 for the taxa and the top, then the place of a cluster's
  // first listing.
  size_t always = all.size();
  std::vector<long long> priority(always, -1);
  for (size_t i = 0; i < clusters.size(); i++) {
    const std::vector<int> &c = clusters[i];
    size_t before = all.size();
    if (c.size() >= 2 && (int)c.size() <= taxa - 2) add(c);
    if (all.size() > before) priority.push_back((long long)i);
  }
  // Sorted by size, then by first listing; ids from here on are positions.
  std::vector<int> order(all.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = (int)i;
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    if (all[(size_t)a].size != all[(size_t)b].size)
      return all[(size_t)a].size < all[(size_t)b].size;
    return all[(size_t)a].first < all[(size_t)b].first;
  });
  std::vector<clusterBits> sorted;
  for (int i : order) sorted.push_back(std::move(all[(size_t)i]));
  all = std::move(sorted);
  byHash.clear();
  for (size_t i = 0; i < all.size(); i++) byHash.insert({all[i].hash, (int)i});
  size_t count = all.size();
  result->clusters = (long long)count;
  // The first cluster of each size.
  std::vector<size_t> sizeStart((size_t)taxa + 1, count);
  for (size_t i = count; i-- > 0;) sizeStart[(size_t)all[i].size] = i;
  for (int s = taxa - 1; s >= 0; s--)
    sizeStart[(size_t)s] = std::min(sizeStart[(size_t)s], sizeStart[(size_t)s + 1]);
  // Splits of every cluster: A1 the larger part (the one of lower id on a tie),
  // found by trying each cluster of at least half A's size inside A.
  std::vector<std::vector<std::pair<int, int>>> splits(count);
  std::atomic<size_t> next(0);
  runOnThreads(std::max(1, std::min(threads, (int)count)), [&](int) {
    std::vector<uint64_t> rest(words);
    for (size_t a; (a = next.fetch_add(1)) < count;) {
      const clusterBits &A = all[a];
      if (A.size < 2) continue;
      for (size_t b = sizeStart[(size_t)(A.size + 1) / 2]; b < sizeStart[(size_t)A.size]; b++) {
        const clusterBits &B = all[b];
        bool inside = true;
        for (size_t w = 0; w < words && inside; w++) inside = (B.words[w] & ~A.words[w]) == 0;
        if (!inside) continue;
        for (size_t w = 0; w < words; w++) rest[w] = A.words[w] & ~B.words[w];
        int c = find(rest, A.hash ^ B.hash);
        if (c < 0) continue;
        if (all[(size_t)c].size == B.size && c < (int)b) continue;
        splits[a].push_back({(int)b, c});
      }
    }
  });
  // Within the budget: each split is as late as its latest cluster; the
  // clusters past the first `kept` come in while the taxa of their splits fit.
  auto rankOf = [&](size_t i) { return priority[(size_t)all[i].first]; };
  if (budget > 0) {
    std::vector<std::pair<long long, int>> late;  // (rank, taxa) of splits that need a late cluster
    for (size_t a = 0; a < count; a++)
      for (auto [b, c] : splits[a]) {
        long long rank = std::max({rankOf(a), rankOf((size_t)b), rankOf((size_t)c)});
        if (rank >= (long long)kept) late.push_back({rank, all[a].size});
      }
    std::sort(late.begin(), late.end());
    double used = 0;
    long long cutoff = LLONG_MAX;
    for (size_t i = 0; i < late.size(); i++) {
      // A whole cluster's splits come in together.
      if (used + late[i].second > budget && (i == 0 || late[i].first != late[i - 1].first)) {
        cutoff = late[i].first;
        break;
      }
      used += late[i].second;
    }
    for (size_t a = 0; a < count; a++) {
      std::vector<std::pair<int, int>> within;
      for (auto [b, c] : splits[a])
        if (std::max({rankOf(a), rankOf((size_t)b), rankOf((size_t)c)}) < cutoff)
          within.push_back({b, c});
      splits[a] = std::move(within);
    }
  }
  // Every split's weight, cluster by cluster, the largest clusters first.
  long long splitCount = 0;
  for (size_t a = 0; a < count; a++) splitCount += (long long)splits[a].size();
  result->splits = splitCount;
  std::vector<std::vector<quartetTally>> weight(count);
  for (size_t a = 0; a < count; a++) weight[a].resize(splits[a].size());
  std::vector<std::vector<int>> members(count);
  for (size_t i = 0; i < count; i++)
    for (int t = 0; t < taxa; t++)
      if (all[i].words[(size_t)t / 64] >> (t % 64) & 1) members[i].push_back(t);
  std::vector<size_t> work;
  for (size_t a = count; a-- > 0;)
    if (!splits[a].empty()) work.push_back(a);
  next = 0;
  runOnThreads(std::max(1, std::min(threads, (int)work.size())), [&](int) {
    std::vector<unsigned char> firstPart;
    for (size_t i; (i = next.fetch_add(1)) < work.size();) {
      size_t a = work[i];
      const std::vector<int> &A = members[a];
      if (source.splitWeights != nullptr) {
        firstPart.assign(splits[a].size() * A.size(), 0);
        for (size_t k = 0; k < splits[a].size(); k++) {
          const clusterBits &B = all[(size_t)splits[a][k].first];
          for (size_t j = 0; j < A.size(); j++)
            firstPart[k * A.size() + j] =
                (unsigned char)(B.words[(size_t)A[j] / 64] >> (A[j] % 64) & 1);
        }
        source.splitWeights(source.data, A.data(), (int)A.size(), firstPart.data(),
                            (int)splits[a].size(), weight[a].data());
        continue;
      }
      for (size_t k = 0; k < splits[a].size(); k++) {
        const std::vector<int> &x = members[(size_t)splits[a][k].first];
        const std::vector<int> &y = members[(size_t)splits[a][k].second];
        weight[a][k] =
            source.tripartition(source.data, x.data(), (int)x.size(), y.data(), (int)y.size());
      }
    }
  });
  // The program, smaller clusters first.
  const quartetTally none = -1;
  std::vector<quartetTally> best(count, none);
  std::vector<int> choice(count, -1);
  for (size_t a = 0; a < count; a++) {
    if (all[a].size == 1) {
      best[a] = 0;
      continue;
    }
    for (size_t k = 0; k < splits[a].size(); k++) {
      auto [b, c] = splits[a][k];
      if (best[(size_t)b] == none || best[(size_t)c] == none) continue;
      quartetTally value = best[(size_t)b] + best[(size_t)c] + weight[a][k];
      if (best[a] == none || value > best[a]) {
        best[a] = value;
        choice[a] = (int)k;
      }
    }
  }
  size_t top = count - 1;
  assert(all[top].size == taxa - 1);
  if (best[top] == none) return false;
  result->weight = best[top];
  // The tree, built from the top down.
  int nodes = 2 * taxa - 1;
  tree->taxa = taxa;
  tree->father.assign((size_t)nodes, -1);
  tree->sons.assign((size_t)nodes, {-1, -1});
  tree->root = nodes - 1;
  int fresh = taxa;
  std::function<int(size_t)> build = [&](size_t a) -> int {
    if (all[a].size == 1) return members[a][0];
    int v = fresh++;
    auto [b, c] = splits[a][(size_t)choice[a]];
    int left = build((size_t)b), right = build((size_t)c);
    tree->sons[(size_t)v] = {left, right};
    tree->father[(size_t)left] = v;
    tree->father[(size_t)right] = v;
    return v;
  };
  int w = build(top);
  tree->sons[(size_t)tree->root] = {0, w};
  tree->father[0] = tree->root;
  tree->father[(size_t)w] = tree->root;
  return true;
}
