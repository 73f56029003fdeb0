// Tree nodes and their primitive edits, star trees and extra leaves.
#include <random>

#include "base/exit_codes.h"
#include "tree/tree_test_util.h"

using testing::ExitedWithCode;

namespace {

// The father is a plain local whose address alone matters: the test compares the pointer and
// checks that its son list stays empty, so linking is left to addSon.
TEST(newNode, FillsTheRecord) {
  treeNode father = {};
  treeNode *node = newNode(&father, 17);
  EXPECT_EQ(node->val, -1);
  EXPECT_EQ(node->id, 17);
  EXPECT_EQ(node->len, 0.0f);
  EXPECT_EQ(node->dist, 0.0);
  EXPECT_EQ(node->father, &father);
  EXPECT_EQ(node->brother, nullptr);
  EXPECT_EQ(node->son, nullptr);
  EXPECT_EQ(father.son, nullptr);  // the father is only recorded
}

// The root takes the counter's first value, 10, and the six leaves take 11 to 16 in list order,
// which leaves the counter at 17. Each leaf goes in front of the earlier ones, so the list 6..1 is
// written 1..6.
TEST(make_star_tree, WritesTheListReversedWithIdsInListOrder) {
  int counter = 10;
  treeNode *root = make_star_tree(elementList({6, 5, 4, 3, 2, 1}), &counter);
  EXPECT_EQ(newick(root), "(1,2,3,4,5,6)");
  EXPECT_EQ(counter, 17);
  EXPECT_EQ(root->id, 10);
  EXPECT_EQ(find_leaf(root, 6)->id, 11);
  EXPECT_EQ(find_leaf(root, 1)->id, 16);
  EXPECT_EQ(root->father, nullptr);
  for (treeNode *s = root->son; s != nullptr; s = s->brother) EXPECT_EQ(s->father, root);
}

TEST(make_star_tree, EmptyListGivesALoneNodeWrittenAsNothing) {
  int counter = 0;
  treeNode *root = make_star_tree(nullptr, &counter);
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(root->son, nullptr);
  EXPECT_EQ(root->val, -1);
  EXPECT_EQ(newick(root), "");
}

// The star uses ids 0 to 2, so 7, 8 and 9 get 3, 4 and 5. Each goes in front of the sons already
// there, hence the falling ids 5, 4, 3, 2, 1.
TEST(addUncovered, NewLeavesGoInFrontInReverseListOrder) {
  int counter = 0;
  treeNode *root = make_star_tree(elementList({1, 2}), &counter);
  addUncovered(root, elementList({7, 8, 9}), &counter);
  EXPECT_EQ(newick(root), "(9,8,7,2,1)");
  EXPECT_EQ(counter, 6);
  EXPECT_EQ(sonIds(root), (std::vector<int>{5, 4, 3, 2, 1}));
}

TEST(addSon, ToALeafEndsWithCodeFour) {
  // 0 is a species id, not an internal mark
  treeNode *zero = leaf(0, 1);
  // The statement runs in a child process, so zero is still an unchanged leaf for the second
  // check. The pattern is matched against the child's stderr only, which is why stdout is
  // redirected first.
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        addSon(zero, leaf(3, 2));
      },
      ExitedWithCode(EXIT_LEAF_SON), "^ERROR ERROR. Trying to insert a son to a leaf\n$");
  int counter = 0;
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        addUncovered(zero, elementList({4}), &counter);
      },
      ExitedWithCode(EXIT_LEAF_SON), "^ERROR ERROR. Trying to insert a son to a leaf\n$");
}

TEST(detachSon, RelinksTheSonOutAndKeepsTheOthersInOrder) {
  int counter = 0;
  treeNode *root = make_star_tree(elementList({1, 2, 3}), &counter);  // sons 3, 2, 1
  treeNode *two = find_leaf(root, 2);
  // The return value 0 does not tell a removed son from one that was not found, so the written
  // tree is checked after each call.
  EXPECT_EQ(detachSon(root, two), 0);
  EXPECT_EQ(newick(root), "(3,1)");
  EXPECT_EQ(two->father, nullptr);
  EXPECT_EQ(two->brother, nullptr);

  // a node not in the list: 0 and no change
  EXPECT_EQ(detachSon(root, two), 0);
  EXPECT_EQ(newick(root), "(3,1)");
  // no father: -1
  EXPECT_EQ(detachSon(nullptr, two), -1);

  // the first and the last son
  EXPECT_EQ(detachSon(root, find_leaf(root, 3)), 0);
  EXPECT_EQ(newick(root), "(1)");
  // Leaf 1 is the only son by now, so this also covers the list becoming empty.
  EXPECT_EQ(detachSon(root, find_leaf(root, 1)), 0);
  EXPECT_EQ(root->son, nullptr);
}

TEST(detachSon, FromALeafFailsTheInvariant) {
  // The pattern is the text of the failed assertion, so rewording that condition breaks this test.
  EXPECT_DEATH(detachSon(leaf(3, 0), leaf(4, 1)), "father->val == -1");
}

TEST(contract, RemovesAOneSonNodeAndPutsItsSonInFront) {
  // root -> {inner -> {leaf 5}, leaf 1, leaf 2}: inner was added first
  int counter = 0;
  treeNode *root = newNode(nullptr, counter++);
  treeNode *inner = newNode(nullptr, counter++);
  addSon(inner, leaf(5, counter++));
  // Sons are added in front, so inner, added first, ends up last in the written tree.
  addSon(root, inner);
  addSon(root, leaf(1, counter++));
  addSon(root, leaf(2, counter++));
  ASSERT_EQ(newick(root), "(2,1,(5))");

  // Leaf 5 does not take inner's old place at the end: it moves to the head of root's list,
  // turning (2,1,(5)) into (5,2,1).
  EXPECT_EQ(contract(inner), 0);
  EXPECT_EQ(newick(root), "(5,2,1)");
  EXPECT_EQ(find_leaf(root, 5)->father, root);
  EXPECT_EQ(counter, 5);  // no id is given back

  // two sons: nothing changes
  treeNode *pair = newNode(nullptr, counter++);
  addSon(pair, leaf(7, counter++));
  addSon(pair, leaf(8, counter++));
  addSon(root, pair);
  EXPECT_EQ(contract(pair), 1);
  EXPECT_EQ(newick(root), "((8,7),5,2,1)");
}

TEST(contract, WithoutSonsFailsTheInvariant) {
  treeNode *father = newNode(nullptr, 0);
  treeNode *bare = newNode(nullptr, 1);
  // With a father in place, a missing father cannot be what ends the call.
  addSon(father, bare);
  EXPECT_DEATH(contract(bare), "__null != node->son");
}

TEST(contract, AOneSonRootFailsTheInvariant) {
  treeNode *root = newNode(nullptr, 0);
  addSon(root, leaf(1, 1));
  EXPECT_DEATH(contract(root), "father != NULL");
}

TEST(find_leaf, FirstInPreorderOrNone) {
  // ((4,(9,4)),9): two leaves labelled 4 and two labelled 9
  int counter = 0;
  treeNode *root = newNode(nullptr, counter++);
  treeNode *left = newNode(nullptr, counter++);
  treeNode *deep = newNode(nullptr, counter++);
  addSon(root, leaf(9, counter++));  // id 3
  addSon(deep, leaf(4, counter++));  // id 4
  addSon(deep, leaf(9, counter++));  // id 5
  addSon(left, deep);
  addSon(left, leaf(4, counter++));  // id 6
  addSon(root, left);
  ASSERT_EQ(newick(root), "((4,(9,4)),9)");
  // Leaf 4 with id 6 was added to left after deep, so it stands before deep and is met before id
  // 4.
  EXPECT_EQ(find_leaf(root, 4)->id, 6);
  EXPECT_EQ(find_leaf(root, 9)->id, 5);
  EXPECT_EQ(find_leaf(root, 3), nullptr);
  // Internal nodes carry -1 as their val, yet a search for -1 must not return one.
  EXPECT_EQ(find_leaf(root, -1), nullptr);
  // started below the root it also searches the brothers that follow
  EXPECT_EQ(find_leaf(deep->son, 4)->id, 4);
  EXPECT_EQ(find_leaf(left, 9)->id, 5);
}

TEST(find_leaf, InternalNodeWithoutSonsFailsTheInvariant) {
  treeNode *root = newNode(nullptr, 0);
  addSon(root, newNode(nullptr, 1));
  EXPECT_DEATH(find_leaf(root, 3), "t->son != __null");
}

TEST(check_tree, ChangesNothing) {
  int counter = 0;
  treeNode *root = make_star_tree(elementList({1, 2, 3}), &counter);
  treeNode *inner = newNode(nullptr, counter++);
  addSon(inner, leaf(4, counter++));
  addSon(root, inner);
  std::string before = newick(root);
  check_tree(root, nullptr);
  EXPECT_EQ(newick(root), before);
}

// The straightforward pre-order search: recursion into the first son, then
// into the next brother.
treeNode *referenceFindLeaf(treeNode *t, int label) {
  if (t->val < 0) {
    // This follows son without a null check, so an internal node must have at least one son.
    treeNode *found = referenceFindLeaf(t->son, label);
    if (found != nullptr) return found;
  }
  if (t->val >= 0 && t->val == label) return t;
  if (t->brother != nullptr) return referenceFindLeaf(t->brother, label);
  return nullptr;
}

// A random tree over labels 0..9 (repeats allowed); every internal node has a son.
treeNode *randomTree(std::mt19937 &gen, int depth, int *counter) {
  if (depth == 0 || gen() % 3 == 0) return leaf((int)(gen() % 10), (*counter)++);
  treeNode *node = newNode(nullptr, (*counter)++);
  // One to four sons: the lower bound of one keeps the rule both searches depend on.
  int sons = 1 + (int)(gen() % 4);
  for (int k = 0; k < sons; k++) addSon(node, randomTree(gen, depth - 1, counter));
  return node;
}

TEST(find_leaf, AgreesWithTheRecursiveSearchOnRandomTrees) {
  // The fixed seed gives the same trees on every run, so a failure can be repeated.
  std::mt19937 gen(7);
  for (int t = 0; t < 300; t++) {
    int counter = 0;
    treeNode *root = newNode(nullptr, counter++);
    addSon(root, randomTree(gen, 6, &counter));
    // Labels -1 and 10 are on no leaf, so these two rounds check that both searches return null.
    for (int label = -1; label <= 10; label++) {
      // Node pointers are compared, not labels, so among repeated labels both searches must pick
      // the same leaf.
      ASSERT_EQ(find_leaf(root, label), referenceFindLeaf(root, label)) << newick(root);
    }
  }
}

}  // namespace
