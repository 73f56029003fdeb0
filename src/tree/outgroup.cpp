#include "tree/outgroup.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace {

// The tree read as unrooted: no node of one son, and (when `pair`) the root's
// two sons joined by one branch.  The branch above node c is stored at c.
struct plainTree {
  std::vector<int> father;             // -1 at the root
  std::vector<std::vector<int>> sons;  // in pre-order
  std::vector<std::string> name;       // a leaf's name; empty on internal nodes
  std::vector<std::string> label;      // the label of the branch above an internal node
  std::vector<std::string> length;     // the length of the branch above; empty for none
  bool pair;                           // the root has two sons
};

double lengthValue(const std::string &length) { return strtod(length.c_str(), nullptr); }

// Two pieces of one branch, end to end.
std::string joinedLength(const std::string &a, const std::string &b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return writtenLength(lengthValue(a) + lengthValue(b));
}

// Nodes in pre-order, so each node's father is made before it.
void plainOf(const nameTree &tree, plainTree *out) {
  const std::vector<nameNode> &nodes = tree.nodes;
  size_t count = nodes.size();
  // The root's chain of one-son nodes is dropped with its branches.
  size_t top = 0;
  while (top + 1 < count && nodes[top].sons == 1) top++;
  // For a one-son node: the plain node its son hangs from, and the pieces
  // of the branch gathered down the chain so far.
  std::vector<int> hangsFrom(count, -1), plain(count, -1);
  std::vector<std::string> label(count), length(count);
  for (size_t v = top; v < count; v++) {
    const nameNode &node = nodes[v];
    int up = -1;
    std::string pieceLabel = node.sons > 0 ? node.label : std::string();
    std::string pieceLength = node.length;
    if (v > top) {
      size_t f = (size_t)node.father;
      if (nodes[f].sons == 1 && f > top) {
        up = hangsFrom[f];
        if (pieceLabel.empty()) pieceLabel = label[f];
        pieceLength = joinedLength(length[f], pieceLength);
      } else {
        up = plain[f];
      }
    }
    if (node.sons == 1) {
      hangsFrom[v] = up;
      label[v] = pieceLabel;
      length[v] = pieceLength;
      continue;
    }
    int c = (int)out->father.size();
    plain[v] = c;
    out->father.push_back(up);
    out->sons.emplace_back();
    if (up >= 0) out->sons[(size_t)up].push_back(c);
    out->name.push_back(node.sons == 0 ? node.label : std::string());
    out->label.push_back(v > top && node.sons > 0 ? pieceLabel : std::string());
    out->length.push_back(v > top ? pieceLength : std::string());
  }
  out->pair = out->sons[0].size() == 2;
}

std::string joinedNames(const std::vector<std::string> &names) {
  std::string text;
  for (size_t k = 0; k < names.size(); k++) {
    if (k > 0) text += ',';
    text += newickLabel(names[k]);
  }
  return text;
}

}  // namespace

std::string writtenLength(double value) {
  char text[40];
  for (int digits = 1; digits <= 17; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, value);
    if (strtod(text, nullptr) == value) break;
  }
  return text;
}

bool readOutgroupNames(const char *text, std::vector<std::string> *names, std::string *error) {
  names->clear();
  if (*text == '\0') {
    *error = "root= needs the outgroup's taxa";
    return false;
  }
  std::unordered_set<std::string> seen;
  const char *start = text;
  for (const char *c = text;; c++) {
    if (*c != ',' && *c != '\0') continue;
    std::string name(start, (size_t)(c - start));
    if (name.empty()) {
      *error = "root= holds an empty name";
      return false;
    }
    if (!seen.insert(name).second) {
      *error = "root= names '" + name + "' twice";
      return false;
    }
    names->push_back(name);
    if (*c == '\0') break;
    start = c + 1;
  }
  return true;
}

bool rootAtOutgroup(const nameTree &tree, const std::vector<std::string> &outgroup,
                    nameTree *rooted, std::string *error) {
  plainTree t;
  plainOf(tree, &t);
  int count = (int)t.father.size();

  // The outgroup's leaves.
  std::unordered_map<std::string, int> wanted;
  for (const std::string &name : outgroup) wanted.emplace(name, -1);
  std::vector<char> inside((size_t)count, 0);
  int leaves = 0;
  for (int c = 0; c < count; c++) {
    if (!t.sons[(size_t)c].empty()) continue;
    leaves++;
    auto at = wanted.find(t.name[(size_t)c]);
    if (at == wanted.end()) continue;
    if (at->second >= 0) {
      *error = "taxon '" + at->first + "' labels two leaves";
      return false;
    }
    at->second = c;
    inside[(size_t)c] = 1;
  }
  for (const std::string &name : outgroup)
    if (wanted.at(name) < 0) {
      *error = "taxon '" + name + "' is not in the tree";
      return false;
    }
  int size = (int)outgroup.size();
  if (size == leaves) {
    *error = "the outgroup holds every taxon of the tree; it must leave one out";
    return false;
  }

  // Leaves below each node, and outgroup leaves among them.
  std::vector<int> below((size_t)count, 0), belowInside((size_t)count, 0);
  for (int c = count - 1; c >= 0; c--) {
    if (t.sons[(size_t)c].empty()) below[(size_t)c] = 1;
    belowInside[(size_t)c] += inside[(size_t)c];
    if (c > 0) {
      below[(size_t)t.father[(size_t)c]] += below[(size_t)c];
      belowInside[(size_t)t.father[(size_t)c]] += belowInside[(size_t)c];
    }
  }
  // The branch above c whose side holding the outgroup is smallest; the
  // second son of a two-son root stands on its brother's branch.
  int best = -1, bestSize = leaves + 1;
  bool bestBelow = false;
  for (int c = 1; c < count; c++) {
    if (t.pair && t.father[(size_t)c] == 0 && c != t.sons[0][0]) continue;
    int side;
    bool isBelow;
    if (belowInside[(size_t)c] == size) {
      side = below[(size_t)c];
      isBelow = true;
    } else if (belowInside[(size_t)c] == 0) {
      side = leaves - below[(size_t)c];
      isBelow = false;
    } else {
      continue;
    }
    if (side < bestSize) {
      best = c;
      bestSize = side;
      bestBelow = isBelow;
    }
  }
  if (bestSize != size) {
    std::vector<std::string> names;
    // best's subtree, the lower side, is nodes best..end-1.
    int end = best + 1;
    while (end < count && t.father[(size_t)end] >= best) end++;
    for (int c = 0; c < count; c++)
      if (t.sons[(size_t)c].empty() && (c >= best && c < end) == bestBelow)
        names.push_back(t.name[(size_t)c]);
    *error = "the outgroup is not one side of any branch; the smallest side holding it is " +
             joinedNames(names) + " (" + std::to_string(bestSize) + " taxa)";
    return false;
  }

  // The branch between plain nodes a and b, which are neighbours.
  int first = t.pair ? t.sons[0][0] : -1, last = t.pair ? t.sons[0][1] : -1;
  auto upperOf = [&](int c) {  // c's neighbour across the branch stored at c
    if (t.pair && c == first) return last;
    if (t.pair && c == last) return first;
    return t.father[(size_t)c];
  };
  auto branchLabel = [&](int a, int b) {
    if (t.pair && ((a == first && b == last) || (a == last && b == first)))
      return t.label[(size_t)first].empty() ? t.label[(size_t)last] : t.label[(size_t)first];
    return upperOf(a) == b ? t.label[(size_t)a] : t.label[(size_t)b];
  };
  auto branchLength = [&](int a, int b) {
    if (t.pair && ((a == first && b == last) || (a == last && b == first)))
      return joinedLength(t.length[(size_t)first], t.length[(size_t)last]);
    return upperOf(a) == b ? t.length[(size_t)a] : t.length[(size_t)b];
  };

  nameTree out;
  out.line = tree.line;
  out.leaves = leaves;
  out.nodes.push_back(nameNode{-1, 2, std::string(), std::string()});
  // Walks from node `from` into node `at` (without recursion), hanging `at`
  // under `father` of the new tree; `label` and `length` are its branch's.
  struct step {
    int at, from, father;
    std::string label, length;
  };
  std::vector<step> stack;
  int lower = best, upper = upperOf(best);
  int outSide = bestBelow ? lower : upper, inSide = bestBelow ? upper : lower;
  bool already = t.pair && best == first;
  std::string label = branchLabel(lower, upper);
  std::string half;
  if (!already) {
    std::string whole = branchLength(lower, upper);
    if (!whole.empty()) half = writtenLength(lengthValue(whole) / 2);
  }
  stack.push_back({inSide, outSide, 0, already ? t.label[(size_t)inSide] : label,
                   already ? t.length[(size_t)inSide] : half});
  stack.push_back({outSide, inSide, 0, already ? t.label[(size_t)outSide] : label,
                   already ? t.length[(size_t)outSide] : half});
  std::vector<int> next;
  while (!stack.empty()) {
    step s = stack.back();
    stack.pop_back();
    int index = (int)out.nodes.size();
    bool leaf = t.sons[(size_t)s.at].empty();
    out.nodes.push_back(nameNode{s.father, 0, leaf ? t.name[(size_t)s.at] : s.label, s.length});
    // The neighbours of `at` other than `from`: its sons, then its father.
    next.clear();
    for (int son : t.sons[(size_t)s.at])
      if (son != s.from) next.push_back(son);
    int up = t.pair && (s.at == first || s.at == last) ? upperOf(s.at) : t.father[(size_t)s.at];
    if (up >= 0 && up != s.from) next.push_back(up);
    out.nodes[(size_t)index].sons = (int)next.size();
    for (size_t k = next.size(); k-- > 0;)
      stack.push_back(
          {next[k], s.at, index, branchLabel(next[k], s.at), branchLength(next[k], s.at)});
  }
  *rooted = out;
  return true;
}
