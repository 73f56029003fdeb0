// Model data for whole runs: a random binary tree over species 0..n-1, the
// quartet topologies it induces (some of them replaced by a wrong one), written
// as quartet file text; and a small reader of integer-labelled Newick text that
// gives a tree's splits, so two trees can be compared as unrooted topologies.
// Everything here draws from its own seeded generator, never from the process's
// random stream, whose untouched state the runs' results depend on.
#ifndef TAVRIN_TESTS_MODEL_QUARTETS_H
#define TAVRIN_TESTS_MODEL_QUARTETS_H

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// ---- the generator ----

// splitmix64: small, fast and fully determined by its seed.
struct modelRandom {
  uint64_t state;
  explicit modelRandom(uint64_t seed) : state(seed) {}
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // A number in 0..bound-1; the slight bias of the modulus does not matter here.
  int below(int bound) { return (int)(next() % (uint64_t)bound); }
};

// ---- the model tree ----

// A rooted binary tree: leaves 0..n-1 are the species, internal nodes
// n..2n-2, the root is node 2n-2.  `dist` holds the edge count of the path
// between every two species, row by row (n * n ints, so keep n in the
// thousands).
struct modelTree {
  int n = 0;
  std::vector<int> father;                // -1 for the root
  std::vector<std::pair<int, int>> sons;  // of internal node n + k at k
  std::vector<int> dist;                  // n * n
};

// A tree built by random joining: n species start as n subtrees, and two
// subtrees drawn at random are joined under a new node until one is left.
// Needs n >= 2.
inline modelTree randomModelTree(int n, modelRandom &rng) {
  modelTree t;
  t.n = n;
  t.father.assign(2 * n - 1, -1);
  std::vector<int> roots(n);
  for (int i = 0; i < n; i++) roots[i] = i;
  for (int next = n; roots.size() > 1; next++) {
    int i = rng.below((int)roots.size());
    std::swap(roots[i], roots.back());
    int a = roots.back();
    roots.pop_back();
    int j = rng.below((int)roots.size());
    int b = roots[j];
    roots[j] = next;
    t.father[a] = next;
    t.father[b] = next;
    t.sons.push_back({a, b});
  }
  // Path lengths: a walk over the tree from every species.
  t.dist.assign((size_t)n * n, 0);
  std::vector<int> depth(2 * n - 1), stack;
  for (int s = 0; s < n; s++) {
    std::fill(depth.begin(), depth.end(), -1);
    depth[s] = 0;
    stack.assign(1, s);
    while (!stack.empty()) {
      int v = stack.back();
      stack.pop_back();
      int near[3] = {t.father[v], -1, -1};
      if (v >= n) near[1] = t.sons[v - n].first, near[2] = t.sons[v - n].second;
      for (int w : near)
        if (w >= 0 && depth[w] < 0) depth[w] = depth[v] + 1, stack.push_back(w);
    }
    for (int i = 0; i < n; i++) t.dist[(size_t)s * n + i] = depth[i];
  }
  return t;
}

// The tree as Newick text with species ids as leaf labels, `;` and a line end.
inline std::string modelNewick(const modelTree &t) {
  std::string text;
  // Iterative pre-order walk: a positive entry is a node to write, -1 and -2
  // write a comma and a closing parenthesis.
  std::vector<int> stack = {2 * t.n - 2};
  while (!stack.empty()) {
    int v = stack.back();
    stack.pop_back();
    if (v == -1) {
      text += ',';
    } else if (v == -2) {
      text += ')';
    } else if (v < t.n) {
      text += std::to_string(v);
    } else {
      text += '(';
      stack.push_back(-2);
      stack.push_back(t.sons[v - t.n].second);
      stack.push_back(-1);
      stack.push_back(t.sons[v - t.n].first);
    }
  }
  return text + ";\n";
}

// ---- quartets ----

// A quartet a,b|c,d: sp[0], sp[1] on one side, sp[2], sp[3] on the other.
struct modelQuartet {
  int sp[4];
};

// The topology the tree gives the four distinct species a, b, c, d, written
// with a first: the pairing whose two paths have strictly the smallest edge
// count sum (in a binary tree the other two sums are equal and larger).
inline modelQuartet inducedQuartet(const modelTree &t, int a, int b, int c, int d) {
  auto dist = [&](int x, int y) { return t.dist[(size_t)x * t.n + y]; };
  int ab = dist(a, b) + dist(c, d), ac = dist(a, c) + dist(b, d), ad = dist(a, d) + dist(b, c);
  if (ab < ac && ab < ad) return {{a, b, c, d}};
  if (ac < ab && ac < ad) return {{a, c, b, d}};
  return {{a, d, b, c}};
}

// One of the two wrong topologies of the same four species, drawn at random.
inline modelQuartet wrongQuartet(const modelQuartet &q, modelRandom &rng) {
  // q is ab|cd; the wrong ones are ac|bd and ad|bc.
  if (rng.below(2) == 0) return {{q.sp[0], q.sp[2], q.sp[1], q.sp[3]}};
  return {{q.sp[0], q.sp[3], q.sp[1], q.sp[2]}};
}

// The same topology with its sides and each side's two species in random order.
inline modelQuartet shuffledQuartet(const modelQuartet &q, modelRandom &rng) {
  modelQuartet r = q;
  if (rng.below(2)) std::swap(r.sp[0], r.sp[1]);
  if (rng.below(2)) std::swap(r.sp[2], r.sp[3]);
  if (rng.below(2)) std::swap(r.sp[0], r.sp[2]), std::swap(r.sp[1], r.sp[3]);
  return r;
}

// Replaces round(wrongFraction * size) quartets of `quartets`, drawn at random,
// by a wrong topology.
inline void addWrongQuartets(std::vector<modelQuartet> &quartets, double wrongFraction,
                             modelRandom &rng) {
  size_t count = (size_t)(wrongFraction * (double)quartets.size() + 0.5);
  std::vector<size_t> order(quartets.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  for (size_t i = 0; i < count && i < order.size(); i++) {
    std::swap(order[i], order[i + rng.next() % (order.size() - i)]);
    quartets[order[i]] = wrongQuartet(quartets[order[i]], rng);
  }
}

// m quartets the tree induces, over m distinct 4-sets of species drawn at
// random (so m must not exceed n choose 4), each in random order, then
// `wrongFraction` of them replaced by a wrong topology.  Needs n < 65536.
inline std::vector<modelQuartet> randomQuartets(const modelTree &t, size_t m, double wrongFraction,
                                                modelRandom &rng) {
  double n = t.n;
  assert(t.n < 65536 && (double)m <= n * (n - 1) * (n - 2) * (n - 3) / 24);
  std::vector<modelQuartet> quartets;
  quartets.reserve(m);
  std::unordered_set<uint64_t> seen;
  while (quartets.size() < m) {
    int s[4];
    for (int k = 0; k < 4; k++) {
      bool repeated;
      do {
        s[k] = rng.below(t.n);
        repeated = false;
        for (int j = 0; j < k; j++) repeated |= s[j] == s[k];
      } while (repeated);
    }
    int key[4] = {s[0], s[1], s[2], s[3]};
    std::sort(key, key + 4);
    uint64_t packed = 0;
    for (int k = 0; k < 4; k++) packed = packed << 16 | (uint64_t)key[k];
    if (!seen.insert(packed).second) continue;
    quartets.push_back(shuffledQuartet(inducedQuartet(t, s[0], s[1], s[2], s[3]), rng));
  }
  addWrongQuartets(quartets, wrongFraction, rng);
  return quartets;
}

// The tree's quartet over every 4-set of species, in increasing order of the
// sets, each written in random order.
inline std::vector<modelQuartet> allQuartets(const modelTree &t, modelRandom &rng) {
  std::vector<modelQuartet> quartets;
  for (int a = 0; a < t.n; a++)
    for (int b = a + 1; b < t.n; b++)
      for (int c = b + 1; c < t.n; c++)
        for (int d = c + 1; d < t.n; d++)
          quartets.push_back(shuffledQuartet(inducedQuartet(t, a, b, c, d), rng));
  return quartets;
}

// The quartets as quartet file text, one `a,b|c,d` a line.  Species i is
// written as label[i] when `label` is given, as i otherwise.
inline std::string quartetText(const std::vector<modelQuartet> &quartets,
                               const std::vector<int> &label = {}) {
  std::string text;
  auto name = [&](int s) { return std::to_string(label.empty() ? s : label[s]); };
  for (const modelQuartet &q : quartets)
    text += name(q.sp[0]) + "," + name(q.sp[1]) + "|" + name(q.sp[2]) + "," + name(q.sp[3]) + "\n";
  return text;
}

// ---- the inputs of whole-run tests ----

// A model input: a random model tree of n species and its quartets.
struct modelCase {
  int n;
  size_t m;  // 0 for every 4-set
  double wrongFraction;
  uint64_t seed;
};

// The case's quartets, and its model tree when `tree` is given.
inline std::vector<modelQuartet> quartetsOf(const modelCase &c, modelTree *tree = nullptr) {
  modelRandom rng(c.seed);
  modelTree t = randomModelTree(c.n, rng);
  std::vector<modelQuartet> quartets =
      c.m == 0 ? allQuartets(t, rng) : randomQuartets(t, c.m, c.wrongFraction, rng);
  if (tree != nullptr) *tree = t;
  return quartets;
}

inline std::string describe(const modelCase &c) {
  return "n " + std::to_string(c.n) + ", m " + std::to_string(c.m) + ", wrong " +
         std::to_string(c.wrongFraction) + ", seed " + std::to_string(c.seed);
}

// ---- reading a tree back ----

// A tree read from Newick text.  `ok` is false, with `error` saying why, when
// the text is not one tree of integer leaves followed by `;` and nothing but
// white space, or when an internal node has fewer than two sons.
struct newickShape {
  bool ok = false;
  std::string error;
  std::vector<int> leaves;            // every leaf label, sorted, repeats kept
  std::set<std::vector<int>> splits;  // see below
};

// Reads `text`.  Each split of the unrooted tree with at least two leaves on
// both sides is kept as the sorted labels of the side that does not hold the
// smallest label, so equal unrooted topologies give equal sets whatever their
// root.  Branch lengths `:len` are skipped; labels must be distinct for the
// splits to mean anything.
inline newickShape readNewickShape(const std::string &text) {
  newickShape shape;
  std::vector<std::vector<int>> clusters;  // the leaves under each internal node
  std::vector<std::vector<int>> open;      // leaves so far of each open node
  std::vector<int> sonCount;
  size_t at = 0;
  auto blanks = [&] {
    while (at < text.size() && isspace((unsigned char)text[at])) at++;
  };
  auto fail = [&](const std::string &why) {
    shape.ok = false;
    shape.error = why + " at offset " + std::to_string(at);
    return shape;
  };
  auto length = [&] {  // an optional `:len`
    blanks();
    if (at < text.size() && text[at] == ':') {
      at++;
      while (at < text.size() && (isalnum((unsigned char)text[at]) || text[at] == '.' ||
                                  text[at] == '-' || text[at] == '+'))
        at++;
      blanks();
    }
  };
  blanks();
  bool done = false;
  while (!done) {
    // One node begins here: a leaf label or an opening parenthesis.
    blanks();
    if (at < text.size() && text[at] == '(') {
      at++;
      open.emplace_back();
      sonCount.push_back(0);
      continue;
    }
    if (at >= text.size() || !isdigit((unsigned char)text[at])) return fail("expected a leaf");
    size_t end = at;
    while (end < text.size() && isdigit((unsigned char)text[end])) end++;
    if (end - at > 9) return fail("leaf label too long");
    int label = std::atoi(text.substr(at, end - at).c_str());
    at = end;
    shape.leaves.push_back(label);
    if (open.empty()) {
      length();
      done = true;
      break;
    }
    open.back().push_back(label);
    sonCount.back()++;
    length();
    // Close every node that ends here, then go on with the next son.
    for (;;) {
      if (at < text.size() && text[at] == ',') {
        at++;
        break;
      }
      if (at >= text.size() || text[at] != ')') return fail("expected ',' or ')'");
      at++;
      if (sonCount.back() < 2) return fail("a node with fewer than two sons");
      std::vector<int> cluster = std::move(open.back());
      open.pop_back();
      sonCount.pop_back();
      length();
      if (open.empty()) {
        clusters.push_back(std::move(cluster));
        done = true;
        break;
      }
      open.back().insert(open.back().end(), cluster.begin(), cluster.end());
      sonCount.back()++;
      clusters.push_back(std::move(cluster));
    }
  }
  if (at >= text.size() || text[at] != ';') return fail("expected ';'");
  at++;
  blanks();
  if (at != text.size()) return fail("text after ';'");

  std::sort(shape.leaves.begin(), shape.leaves.end());
  if (shape.leaves.empty()) return fail("no leaf");
  int smallest = shape.leaves.front();
  size_t total = shape.leaves.size();
  for (std::vector<int> &cluster : clusters) {
    std::sort(cluster.begin(), cluster.end());
    std::vector<int> side;
    if (std::binary_search(cluster.begin(), cluster.end(), smallest))
      std::set_difference(shape.leaves.begin(), shape.leaves.end(), cluster.begin(), cluster.end(),
                          std::back_inserter(side));
    else
      side = cluster;
    if (side.size() >= 2 && total - side.size() >= 2) shape.splits.insert(side);
  }
  shape.ok = true;
  return shape;
}

#endif
