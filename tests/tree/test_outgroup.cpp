// Rooting at an outgroup: the names read from root=, rooted trees written out
// again, the refusals, and on many random trees the rooted tree against the
// splits of the tree it came from, each with its label and length.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "io/name_tree.h"
#include "io/name_tree_text.h"
#include "tree/outgroup.h"

TEST(readOutgroupNames, NamesAndRefusals) {
  struct item {
    const char *text;
    std::vector<std::string> names;
    const char *error;  // null when read
  };
  const item items[] = {
      {"A", {"A"}, nullptr},
      {"B,A,C", {"B", "A", "C"}, nullptr},
      {"Homo sapiens,'q'", {"Homo sapiens", "'q'"}, nullptr},
      {"", {}, "root= needs the outgroup's taxa"},
      {"A,", {}, "root= holds an empty name"},
      {",A", {}, "root= holds an empty name"},
      {"A,,B", {}, "root= holds an empty name"},
      {"A,B,A", {}, "root= names 'A' twice"},
  };
  for (const item &c : items) {
    std::vector<std::string> names;
    std::string error;
    bool read = readOutgroupNames(c.text, &names, &error);
    EXPECT_EQ(read, c.error == nullptr) << c.text;
    if (read)
      EXPECT_EQ(names, c.names) << c.text;
    else
      EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(rootAtOutgroup, RootsOnTheBranchOfTheOutgroup) {
  struct item {
    const char *name;
    const char *tree;
    std::vector<std::string> outgroup;
    const char *expected;
  };
  const item items[] = {
      {"one taxon", "((a,b),(c,d),e);", {"c"}, "(c,(d,((a,b),e)));"},
      {"a clade", "((a,b),(c,d),e);", {"d", "c"}, "((c,d),((a,b),e));"},
      {"the other side of a clade", "((a,b),(c,d),e);", {"a", "b", "e"}, "(((a,b),e),(c,d));"},
      {"a side through the old root",
       "(((a,b),c),d,(e,f));",
       {"d", "e", "f"},
       "((d,(e,f)),((a,b),c));"},
      {"a polytomy stays", "((a,b,c),d,e,f);", {"a", "b", "c"}, "((a,b,c),(d,e,f));"},
      {"a leaf beside a polytomy", "((a,b,c),d,e,f);", {"b"}, "(b,(a,c,(d,e,f)));"},
      {"every taxon but one", "((a,b),(c,d),e);", {"a", "b", "c", "d"}, "(((a,b),(c,d)),e);"},
      // A two-son root is read as unrooted: its two branches are one.
      {"a two-son root elsewhere", "((a,b),(c,(d,e)));", {"e"}, "(e,(d,(c,(a,b))));"},
      {"the root already there", "((c,d):1,(a,b):3);", {"a", "b"}, "((a,b):3,(c,d):1);"},
      {"already there and in order",
       "((a,b)0.9:3,(c,d)0.8:1);",
       {"a", "b"},
       "((a,b)0.9:3,(c,d)0.8:1);"},
      // Lengths and labels go with their branches; the cut branch is halved
      // and its label goes to both sons that are no leaf.
      {"a cut branch halved",
       "((a,b)0.9:3,c:1,(d,e)0.8:5);",
       {"d", "e"},
       "((d,e)0.8:2.5,((a,b)0.9:3,c:1)0.8:2.5);"},
      {"a terminal branch halved",
       "((a,b)0.9:3,c:1,(d,e)0.8:5);",
       {"c"},
       "(c:0.5,((a,b)0.9:3,(d,e)0.8:5):0.5);"},
      {"a two-son root's lengths added",
       "((a:1,b:1)0.7:0.25,(c:1,d:1)0.6:0.5);",
       {"c"},
       "(c:0.5,(d:1,(a:1,b:1)0.7:0.75):0.5);"},
      {"a branch through the old root",
       "((a,b)0.7:1,(c,d)0.6:2,e);",
       {"a"},
       "(a,(b,((c,d)0.6:2,e)0.7:1));"},
      // One-son nodes are dropped, their lengths added to the branch below.
      {"one-son nodes", "((((a,b)0.9:1)0.5:2),c,(d)0.4:1);", {"c"}, "(c,((a,b)0.9:3,d:1));"},
      {"a one-son root", "(((a,b),c,d):7);", {"d"}, "(d,((a,b),c));"},
      {"names that need quoting",
       "(('x y',b),('it''s',d),e);",
       {"it's", "d"},
       "(('it''s',d),(('x y',b),e));"},
      {"two leaves", "(a,b);", {"b"}, "(b,a);"},
  };
  for (const item &c : items) {
    nameTree rooted;
    std::string error;
    ASSERT_TRUE(rootAtOutgroup(readOne(c.tree), c.outgroup, &rooted, &error))
        << c.name << ": " << error;
    EXPECT_EQ(written(rooted), c.expected) << c.name;
    EXPECT_EQ(rooted.nodes[0].sons, 2) << c.name;
    int leaves = 0;
    for (size_t i = 0; i < rooted.nodes.size(); i++) {
      leaves += rooted.nodes[i].sons == 0;
      if (i == 0) continue;
      EXPECT_LT(rooted.nodes[i].father, (int)i) << c.name;
      EXPECT_NE(rooted.nodes[i].sons, 1) << c.name;
    }
    EXPECT_EQ(rooted.leaves, leaves) << c.name;
  }
}

TEST(rootAtOutgroup, RefusesWhatNoBranchParts) {
  struct item {
    const char *name;
    const char *tree;
    std::vector<std::string> outgroup;
    const char *error;
  };
  const item items[] = {
      {"not in the tree", "((a,b),(c,d),e);", {"a", "z"}, "taxon 'z' is not in the tree"},
      {"every taxon",
       "((a,b),(c,d),e);",
       {"e", "d", "c", "b", "a"},
       "the outgroup holds every taxon of the tree; it must leave one out"},
      {"two leaves with the name", "((a,b),(c,a),e);", {"a"}, "taxon 'a' labels two leaves"},
      // Three sides of four taxa hold them: the first branch in pre-order wins.
      {"across a clade",
       "((a,b),(c,d),e);",
       {"a", "c"},
       "the outgroup is not one side of any branch; the smallest side holding it is a,c,d,e (4 "
       "taxa)"},
      {"part of a polytomy",
       "((a,b,c),d,e,f);",
       {"a", "b"},
       "the outgroup is not one side of any branch; the smallest side holding it is a,b,c (3 "
       "taxa)"},
      // Rerooted away from them: the smallest side holds the old root.
      {"the side through the root",
       "(((a,b),c),(d,e),(f,g));",
       {"a", "d"},
       "the outgroup is not one side of any branch; the smallest side holding it is a,b,c,d,e (5 "
       "taxa)"},
      {"a tie: the first branch in pre-order",
       "((a,x),(b,y));",
       {"a", "b"},
       "the outgroup is not one side of any branch; the smallest side holding it is a,b,y (3 "
       "taxa)"},
      {"quoted in the message",
       "(('p q',b),(c,d),e);",
       {"p q", "c"},
       "the outgroup is not one side of any branch; the smallest side holding it is 'p q',c,d,e "
       "(4 taxa)"},
  };
  for (const item &c : items) {
    nameTree rooted;
    rooted.leaves = -5;
    std::string error;
    EXPECT_FALSE(rootAtOutgroup(readOne(c.tree), c.outgroup, &rooted, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(rooted.leaves, -5) << c.name;
  }
}

TEST(writtenLength, FewestDigitsThatReadBack) {
  EXPECT_EQ(writtenLength(0.5), "0.5");
  EXPECT_EQ(writtenLength(2), "2");
  EXPECT_EQ(writtenLength(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(writtenLength(1.5e-7), "1.5e-07");
}

namespace {

// The unrooted splits of a tree, each as its side without the first leaf
// name in sorted order, with the label and the length of its branch (the two
// pieces of a branch through a two-son root added up).  Terminal branches
// are in too; one-son nodes have none of their own.
struct branchInfo {
  std::string label;
  double length;
};
using splitMap = std::map<std::set<std::string>, branchInfo>;

splitMap splitsOf(const nameTree &tree) {
  size_t count = tree.nodes.size();
  std::vector<std::set<std::string>> below(count);
  std::set<std::string> all;
  for (size_t v = count; v-- > 0;) {
    if (tree.nodes[v].sons == 0) below[v].insert(tree.nodes[v].label);
    if (v > 0) below[(size_t)tree.nodes[v].father].insert(below[v].begin(), below[v].end());
  }
  all = below[0];
  std::string anchor = *all.begin();
  splitMap splits;
  for (size_t v = 1; v < count; v++) {
    const nameNode &n = tree.nodes[v];
    if (n.sons == 1) continue;
    std::set<std::string> side = below[v];
    if (side.count(anchor)) {
      std::set<std::string> other;
      std::set_difference(all.begin(), all.end(), side.begin(), side.end(),
                          std::inserter(other, other.begin()));
      side = other;
    }
    double length = n.length.empty() ? 0 : std::stod(n.length);
    branchInfo &b = splits[side];
    b.length += length;
    if (b.label.empty() && n.sons > 0) b.label = n.label;
  }
  return splits;
}

// A random tree with two sons or more at every node, labels and lengths of
// 1, 2, 4, ... so that every sum is exact.
std::string randomTreeText(std::mt19937 *rng, int leaves) {
  std::vector<int> father = {-1};
  std::vector<int> sons = {0};
  // Grow: each step adds two sons to a node without sons, or one son to a
  // node with two or more.
  int have = 1;
  while (have < leaves) {
    int v = (int)((*rng)() % father.size());
    if (sons[(size_t)v] == 0) {
      for (int k = 0; k < 2; k++) {
        father.push_back(v);
        sons.push_back(0);
      }
      sons[(size_t)v] = 2;
      have += 1;
    } else {
      father.push_back(v);
      sons.push_back(0);
      sons[(size_t)v]++;
      have += 1;
    }
  }
  size_t count = father.size();
  std::vector<std::vector<int>> kids(count);
  for (size_t i = 1; i < count; i++) kids[(size_t)father[i]].push_back((int)i);
  int leaf = 0, power = 0;
  std::string text;
  auto write = [&](auto &&self, int v) -> void {
    if (kids[(size_t)v].empty()) {
      text += leaf % 5 == 2 ? "'l " + std::to_string(leaf) + "'" : "l" + std::to_string(leaf);
      leaf++;
    } else {
      text += "(";
      for (size_t k = 0; k < kids[(size_t)v].size(); k++) {
        if (k > 0) text += ",";
        self(self, kids[(size_t)v][k]);
      }
      text += ")";
      if (v > 0 && (*rng)() % 3 != 0) text += "s" + std::to_string(v);
    }
    if (v > 0 && (*rng)() % 4 != 0) {
      text += ":" + std::to_string(1 << (power % 20));
      power++;
    }
  };
  write(write, 0);
  return text + ";";
}

}  // namespace

// On many random trees and outgroups, the rooted tree has the splits of the
// tree it came from, every branch with its label and length (the cut branch
// in two halves), and its first son holds exactly the outgroup.  An outgroup
// that is no side is refused with the smallest side found by trying every
// branch.
TEST(rootAtOutgroup, KeepsEverySplitOnRandomTrees) {
  std::mt19937 rng(7);
  int rootedCount = 0, refused = 0;
  for (int c = 0; c < 500; c++) {
    int leaves = 2 + (int)(rng() % 14);
    nameTree tree = readOne(randomTreeText(&rng, leaves));
    std::vector<std::string> names;
    for (const nameNode &n : tree.nodes)
      if (n.sons == 0) names.push_back(n.label);
    std::shuffle(names.begin(), names.end(), rng);
    size_t size = 1 + rng() % (names.size() - 1);
    std::vector<std::string> outgroup(names.begin(), names.begin() + (long)size);
    // Half the time the outgroup is a side of a random branch.
    if (c % 2 == 0) {
      size_t v = 1 + rng() % (tree.nodes.size() - 1);
      std::vector<int> fathers = nameTreeFathers(tree);
      outgroup.clear();
      for (size_t u = 0; u < tree.nodes.size(); u++) {
        if (tree.nodes[u].sons != 0) continue;
        bool under = false;
        for (int a = (int)u; a >= 0; a = fathers[(size_t)a])
          if (a == (int)v) under = true;
        if (under) outgroup.push_back(tree.nodes[u].label);
      }
      if (outgroup.size() == names.size()) continue;
    }
    std::set<std::string> wanted(outgroup.begin(), outgroup.end());
    splitMap before = splitsOf(tree);
    // The smallest side holding the outgroup, over every branch.
    std::set<std::string> all(names.begin(), names.end());
    size_t smallest = all.size() + 1;
    for (const auto &split : before) {
      std::set<std::string> other;
      std::set_difference(all.begin(), all.end(), split.first.begin(), split.first.end(),
                          std::inserter(other, other.begin()));
      for (const std::set<std::string> *side :
           {&split.first, (const std::set<std::string> *)&other})
        if (std::includes(side->begin(), side->end(), wanted.begin(), wanted.end()))
          smallest = std::min(smallest, side->size());
    }
    nameTree rooted;
    std::string error;
    bool ok = rootAtOutgroup(tree, outgroup, &rooted, &error);
    ASSERT_EQ(ok, smallest == wanted.size()) << c << " " << written(tree) << " " << error;
    if (!ok) {
      refused++;
      EXPECT_NE(error.find("(" + std::to_string(smallest) + " taxa)"), std::string::npos)
          << c << " " << written(tree) << " " << error;
      continue;
    }
    rootedCount++;
    EXPECT_EQ(rooted.nodes[0].sons, 2);
    std::set<std::string> firstSide;
    for (size_t u = 1; u < rooted.nodes.size(); u++) {
      int a = (int)u;
      while (rooted.nodes[(size_t)a].father > 0) a = rooted.nodes[(size_t)a].father;
      if (a == 1 && rooted.nodes[u].sons == 0) firstSide.insert(rooted.nodes[u].label);
    }
    EXPECT_EQ(firstSide, wanted) << c << " " << written(tree) << " -> " << written(rooted);
    splitMap after = splitsOf(rooted);
    std::set<std::string> unwanted;
    std::set_difference(all.begin(), all.end(), wanted.begin(), wanted.end(),
                        std::inserter(unwanted, unwanted.begin()));
    ASSERT_EQ(after.size(), before.size()) << written(tree) << " -> " << written(rooted);
    for (const auto &split : before) {
      auto found = after.find(split.first);
      ASSERT_NE(found, after.end()) << written(tree) << " -> " << written(rooted);
      EXPECT_EQ(found->second.length, split.second.length)
          << written(tree) << " -> " << written(rooted);
      // A terminal branch's label has a place only on a lower end that is
      // no leaf; a root already on the outgroup's branch keeps its sons' own
      // labels (the table above has that case).
      bool terminal = split.first.size() == 1 || split.first.size() + 1 == all.size();
      bool kept = tree.nodes[0].sons == 2 && (split.first == wanted || split.first == unwanted);
      if (!terminal && !kept) {
        EXPECT_EQ(found->second.label, split.second.label)
            << written(tree) << " -> " << written(rooted);
      }
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(rootedCount, 200);
  EXPECT_GT(refused, 50);
}
