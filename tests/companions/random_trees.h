// Random trees for the tests, as pre-order father arrays, and brute force on
// them: the path between two nodes found by walking father chains, and a
// quartet's pairing as the one whose two paths share no node.
#ifndef TAVRIN_RANDOM_TREES_H
#define TAVRIN_RANDOM_TREES_H

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

// ---- growing ------------------------------------------------------------

struct treeKind {
  const char *name;
  int widest;       // the most sons of a node; 0 for as many as it has leaves
  bool unary;       // nodes with a single son now and then
  bool twoSonRoot;  // the root has two sons
};

// Appends a subtree of `leaves` leaves under `father` in pre-order.
inline void growTree(std::mt19937 *rng, int leaves, int father, const treeKind &kind,
                     std::vector<int> *out) {
  bool atRoot = father < 0;
  if (kind.unary && (*rng)() % 6 == 0) {
    out->push_back(father);
    father = (int)out->size() - 1;
  }
  int me = (int)out->size();
  out->push_back(father);
  if (leaves == 1) return;
  int widest = kind.widest == 0 ? leaves : std::min(kind.widest, leaves);
  int sons = 2 + (int)((*rng)() % (unsigned)(widest - 1));
  if (atRoot && kind.twoSonRoot) sons = 2;
  std::vector<int> cuts((size_t)(leaves - 1));
  std::iota(cuts.begin(), cuts.end(), 1);
  std::shuffle(cuts.begin(), cuts.end(), *rng);
  cuts.resize((size_t)(sons - 1));
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(leaves);
  int from = 0;
  for (int cut : cuts) {
    growTree(rng, cut - from, me, kind, out);
    from = cut;
  }
}

// The father array of a random tree with `leaves` leaves.
inline std::vector<int> randomTree(std::mt19937 *rng, int leaves, const treeKind &kind) {
  std::vector<int> father;
  growTree(rng, leaves, -1, kind, &father);
  return father;
}

// ---- walking ------------------------------------------------------------

struct chainTree {
  std::vector<int> father, depth;  // depth: edges from the root
  std::vector<int> leafNode;       // the node of each leaf rank (leaves in pre-order)
};

inline chainTree chainsOf(const std::vector<int> &father) {
  chainTree t;
  t.father = father;
  t.depth.assign(father.size(), 0);
  std::vector<int> sons(father.size(), 0);
  for (size_t i = 1; i < father.size(); i++) {
    t.depth[i] = t.depth[(size_t)father[i]] + 1;
    sons[(size_t)father[i]]++;
  }
  for (size_t i = 0; i < father.size(); i++)
    if (sons[i] == 0) t.leafNode.push_back((int)i);
  return t;
}

// The nodes on the path between nodes a and b, both ends included.
inline std::vector<int> pathBetween(const chainTree &t, int a, int b) {
  std::vector<int> nodes;
  while (a != b) {
    if (t.depth[(size_t)a] >= t.depth[(size_t)b]) {
      nodes.push_back(a);
      a = t.father[(size_t)a];
    } else {
      nodes.push_back(b);
      b = t.father[(size_t)b];
    }
  }
  nodes.push_back(a);
  return nodes;
}

// For four distinct leaves (nodes): 0 when the path node[0]-node[1] and the
// path node[2]-node[3] share no node, 1 for node[0]-node[2] against
// node[1]-node[3], 2 for node[0]-node[3] against node[1]-node[2], and -1 when
// every pairing's paths meet.
inline int pairingByPaths(const chainTree &t, const int node[4]) {
  static const int kPairs[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
  for (int p = 0; p < 3; p++) {
    const int *q = kPairs[p];
    std::vector<int> one = pathBetween(t, node[q[0]], node[q[1]]);
    std::vector<int> two = pathBetween(t, node[q[2]], node[q[3]]);
    bool shared = false;
    for (int v : one) shared = shared || std::find(two.begin(), two.end(), v) != two.end();
    if (!shared) return p;
  }
  return -1;
}

// The same for four distinct leaf ranks.
inline int pairingOfRanks(const chainTree &t, const int r[4]) {
  int node[4];
  for (int k = 0; k < 4; k++) node[k] = t.leafNode[(size_t)r[k]];
  return pairingByPaths(t, node);
}

#endif
