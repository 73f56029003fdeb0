// Rerooting and joining: the written trees, every node's id, the counter and
// the father links after each edit; and the two leaf-table operations.
#include <gtest/gtest.h>

#include <map>

#include "tree/reroot.h"
#include "tree/tree_test_util.h"

namespace {

// The leaf labelled `val`, found in pre-order.
treeNode *leafOf(treeNode *root, int val) {
  treeNode *leaf = find_leaf(root, val);
  if (leaf == nullptr) abort();
  return leaf;
}

}  // namespace

TEST(reroot_tree, ShapesIdsAndCounter) {
  struct rerootCase {
    const char *tree;  // ids in pre-order from 0
    int at;
    const char *expected;  // written with ids
    int counterChange;
  };
  const rerootCase cases[] = {
      // The old root keeps one son: it is released and the new root takes its id.
      {"((1,2),(3,4))", 3, "(((1#2,2#3)#1,4#6)#4,3#5)#0", 0},
      // The old root keeps three sons: the new root's id is a fresh one.
      {"(1,2,3,4)", 3, "((1#1,2#2,4#4)#0,3#3)#5", 1},
      // The leaf's only brother goes first in the new root's list.
      {"(1,2)", 1, "(2#2,1#1)#0", 0},
      // Every node on the path takes its former father as its first son.
      {"(((1,2),3),(4,5))", 1, "((((4#7,5#8)#6,3#5)#1,2#4)#2,1#3)#0", 0},
      // The old root keeps two sons, [4, 5], and stays at the bottom of the chain.
      {"((1,(2,3)),4,5)", 3, "((((4#6,5#7)#0,1#2)#1,2#4)#3,3#5)#8", 1},
  };
  for (const rerootCase &c : cases) {
    SCOPED_TRACE(c.tree);
    int counter = 0;
    treeNode *root = buildTree(c.tree, &counter);
    int before = counter;
    treeNode *rerooted = reroot_tree(leafOf(root, c.at), root, &counter);
    EXPECT_EQ(withIds(rerooted), c.expected);
    EXPECT_EQ(counter, before + c.counterChange);
    EXPECT_TRUE(linksHold(rerooted));
    EXPECT_EQ(rerooted->len, 0.0f);
  }
}

TEST(reroot_tree, KeepsLengthsAndLabelsOfTheReHungNodes) {
  int counter = 0;
  treeNode *root = buildTree("((1,2),(3,4))", &counter);
  treeNode *leaf3 = leafOf(root, 3);
  treeNode *pair34 = leaf3->father;
  pair34->len = 0.5f;
  leaf3->len = 2.0f;
  treeNode *rerooted = reroot_tree(leaf3, nullptr, &counter);
  EXPECT_EQ(pair34->len, 0.5f);
  EXPECT_EQ(leaf3->len, 2.0f);
  EXPECT_EQ(pair34->val, -1);
  EXPECT_EQ(rerooted->son, pair34);
}

// A lone leaf has no path to turn over: it comes back under a new root.
TEST(reroot_tree, ALoneLeafGetsANewRoot) {
  int counter = 0;
  treeNode *single = leaf(7, counter++);
  treeNode *rerooted = reroot_tree(single, single, &counter);
  EXPECT_EQ(withIds(rerooted), "(7#0)#1");
  EXPECT_EQ(counter, 2);
  EXPECT_TRUE(linksHold(rerooted));
}

TEST(reroot_tree, BrokenInputsFailTheInvariants) {
  int counter = 0;
  EXPECT_DEATH(reroot_tree(nullptr, nullptr, &counter), "__null != outg_node");
  // A root whose only son is the path: nothing stays under the old root.
  treeNode *root = buildTree("((3,9))", &counter);
  EXPECT_DEATH(reroot_tree(leafOf(root, 9), root, &counter), "__null != last_f->son");
}

TEST(join_trees, WritesTheSecondRemainderFirst) {
  struct joinCase {
    const char *first;  // ids in pre-order from 0, then the second tree's
    int outg0;
    const char *second;
    int outg1;
    const char *expected;
    int counterChange;
  };
  const joinCase cases[] = {
      // The joined root takes the id of leaf 9 (6); both old roots are contracted.
      {"((1,2),(3,9))", 9, "((5,6),(7,8))", 5, "(((7#12,8#13)#11,6#10)#8,((1#2,2#3)#1,3#5)#4)#6",
       0},
      // The first remainder is a lone leaf; the second old root keeps two sons.
      {"(4,9)", 9, "(5,6,7)", 5, "((6#5,7#6)#3,4#1)#2", 1},
  };
  for (const joinCase &c : cases) {
    SCOPED_TRACE(c.first);
    int counter = 0;
    treeNode *t0 = buildTree(c.first, &counter);
    treeNode *t1 = buildTree(c.second, &counter);
    int before = counter;
    treeNode *joined = join_trees(t0, c.outg0, t1, c.outg1, 1000, &counter);
    EXPECT_EQ(withIds(joined), c.expected);
    EXPECT_EQ(counter, before + c.counterChange);
    EXPECT_TRUE(linksHold(joined));
  }
}

TEST(join_trees, AnOutgroupThatIsNoLeafOfItsTreeFails) {
  int counter = 0;
  treeNode *t0 = buildTree("((1,2),(3,9))", &counter);
  treeNode *t1 = buildTree("((5,6),(7,8))", &counter);
  EXPECT_DEATH(join_trees(t0, 9, t1, 4, 0, &counter), "__null != outg_node");
  EXPECT_DEATH(join_trees(t0, 4, t1, 5, 0, &counter), "__null != outg_node");
}

TEST(merge_leaves, CopiesThePresentEntriesZeroToN) {
  int counter = 0;
  treeNode *a = leaf(0, counter++), *b = leaf(2, counter++), *c = leaf(5, counter++);
  treeNode *d = leaf(6, counter++);
  treeNode *leaves1[7] = {a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  treeNode *leaves2[7] = {nullptr, nullptr, b, nullptr, nullptr, c, d};
  std::string out = captureStdout([&] { EXPECT_EQ(merge_leaves(leaves1, leaves2, 5), 0); });
  EXPECT_EQ(out, "\nIn merge leaves\n");
  // Six entries are looked at: index 5 is copied, index 6 is not.
  const treeNode *expected[7] = {a, nullptr, b, nullptr, nullptr, c, nullptr};
  for (int i = 0; i < 7; i++) EXPECT_EQ(leaves1[i], expected[i]) << i;

  treeNode *both[2] = {a, nullptr};
  EXPECT_DEATH(merge_leaves(leaves1, both, 1), "!\\(leaves1\\[i\\] && leaves2\\[i\\]\\)");
}

TEST(check_leaves, CountsTheEntriesThatDoNotMatchTheTree) {
  int counter = 0;
  treeNode *root = buildTree("((0,1),(2,3))", &counter);
  treeNode *other = buildTree("(4,5)", &counter);
  treeNode *table[6] = {leafOf(root, 0), leafOf(root, 1), leafOf(root, 2),
                        leafOf(root, 3), nullptr,         nullptr};
  EXPECT_EQ(check_leaves(table, root, 4), 0);
  // Entries from n on are not looked at.
  table[4] = leafOf(other, 4);
  EXPECT_EQ(check_leaves(table, root, 4), 0);
  EXPECT_EQ(check_leaves(table, root, 5), 1);  // a leaf of another tree
  table[4] = nullptr;
  table[1] = leafOf(root, 0);  // a leaf under the wrong label
  table[3] = root->son;        // an internal node
  EXPECT_EQ(check_leaves(table, root, 4), 2);
  EXPECT_EQ(check_leaves(table, other, 4), 4);  // every leaf is in another tree
}
