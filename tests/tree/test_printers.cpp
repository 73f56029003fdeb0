// The Newick writer and the two diagnostic printers, against the recursive
// forms on random trees, and on a star too wide for recursion over brothers.
#include <random>

#include "tree/tree_test_util.h"

namespace {

// ((2,1),3): A holds leaves 1 and 2 added in that order, leaf 3 added before A.
treeNode *smallTree() {
  // Ids follow creation, not position: root 0, a 1, leaf 3 gets 2, leaf 1 gets 3 and leaf 2 gets
  // 4. The bracketed numbers expected below rely on this.
  int counter = 0;
  treeNode *root = newNode(nullptr, counter++);
  treeNode *a = newNode(nullptr, counter++);
  addSon(root, leaf(3, counter++));
  addSon(a, leaf(1, counter++));
  addSon(a, leaf(2, counter++));
  addSon(root, a);
  return root;
}

TEST(print_tree2file, WritesSonsFromTheFront) {
  EXPECT_EQ(newick(smallTree()), "((2,1),3)");
  EXPECT_EQ(newick(leaf(5, 0)), "5");
}

TEST(print_tree, LengthsAndIds) {
  treeNode *five = leaf(5, 3);
  EXPECT_EQ(captureStdout([&] { print_tree(five, 0); }), "5:0.0000");
  EXPECT_EQ(captureStdout([&] { print_tree(five, 1); }), "5:0.0000[3]");

  treeNode *root = smallTree();
  root->len = 0.5f;
  // The first son is a, because it was added after leaf 3.
  root->son->len = 1.25f;
  find_leaf(root, 3)->len = 12.0f;
  EXPECT_EQ(captureStdout([&] { print_tree(root, 0); }),
            "((2:0.0000,1:0.0000):1.2500,3:12.0000):0.5000");
  EXPECT_EQ(captureStdout([&] { print_tree(root, 1); }),
            "((2:0.0000[4],1:0.0000[3]):1.2500[1],3:12.0000[2]):0.5000[0]");
}

TEST(print_tree_no_length, WithAndWithoutIds) {
  treeNode *root = smallTree();
  EXPECT_EQ(captureStdout([&] { print_tree_no_length(root, 0); }), "((2,1),3)");
  // Without lengths the colon still stands before each bracketed id.
  EXPECT_EQ(captureStdout([&] { print_tree_no_length(root, 1); }), "((2:[4],1:[3]):[1],3:[2]):[0]");
}

// Such a node gets no parentheses and no length, but its comma stays, so its place in the list
// shows as an empty entry.
TEST(printers, InternalNodeWithoutSonsPrintsOnlyItsId) {
  treeNode *root = newNode(nullptr, 0);
  addSon(root, leaf(1, 1));
  addSon(root, newNode(nullptr, 2));
  EXPECT_EQ(newick(root), "(,1)");
  EXPECT_EQ(captureStdout([&] { print_tree(root, 1); }), "([2],1:0.0000[1]):0.0000[0]");
  EXPECT_EQ(captureStdout([&] { print_tree_no_length(root, 1); }), "(:[2],1:[1]):[0]");
}

TEST(print_tree2file, WideStarNeedsNoDeepStack) {
  std::vector<int> ids(1000000);
  // The list runs from 999999 down to 0 because make_star_tree reverses it, so the text starts at
  // 0.
  for (int i = 0; i < (int)ids.size(); i++) ids[i] = (int)ids.size() - 1 - i;
  int counter = 0;
  treeNode *root = make_star_tree(elementList(ids), &counter);
  // A writer that called itself for each brother would nest a million calls here.
  std::string text = newick(root);
  EXPECT_EQ(text.substr(0, 8), "(0,1,2,3");
  EXPECT_EQ(text.substr(text.size() - 8), ",999999)");
}

// The straightforward printers: recursion into the first son and then into the
// next brother.
void referenceWrite(treeNode *node, FILE *file) {
  if (node->val >= 0) {
    fprintf(file, "%d", node->val);
  } else if (node->son != nullptr) {
    fprintf(file, "(");
    referenceWrite(node->son, file);
    fprintf(file, ")");
  }
  // The brother of the starting node is written too, so the call must start at a node without
  // brothers, such as a root.
  if (node->brother != nullptr) {
    fprintf(file, ",");
    referenceWrite(node->brother, file);
  }
}

void referencePrint(treeNode *node, int ids, bool lengths) {
  if (node->val >= 0) {
    if (lengths)
      printf("%d:%2.4f", node->val, node->len);
    else
      printf("%d", node->val);
  } else if (node->son != nullptr) {
    printf("(");
    referencePrint(node->son, ids, lengths);
    if (lengths)
      printf("):%2.4f", node->len);
    else
      printf(")");
  }
  // The id is printed outside the branches above, so an internal node without sons still shows it
  // while its length is skipped.
  if (ids) printf(lengths ? "[%d]" : ":[%d]", node->id);
  if (node->brother != nullptr) {
    printf(",");
    referencePrint(node->brother, ids, lengths);
  }
}

// A random tree with lengths; some internal nodes have no sons.
treeNode *randomTree(std::mt19937 &gen, int depth, int *counter) {
  treeNode *node;
  if (depth == 0 || gen() % 3 == 0) {
    node = leaf((int)(gen() % 50), (*counter)++);
  } else {
    node = newNode(nullptr, (*counter)++);
    // Zero to four sons; a draw of 0 makes the internal node without sons that the printers must
    // handle.
    int sons = (int)(gen() % 5);
    for (int k = 0; k < sons; k++) addSon(node, randomTree(gen, depth - 1, counter));
  }
  // Lengths are multiples of 1/64, which a float holds exactly; the largest, 999/64 = 15.609375,
  // prints as 15.6094.
  node->len = (float)(gen() % 1000) / 64.0f;
  return node;
}

TEST(printers, AgreeWithTheRecursiveFormsOnRandomTrees) {
  // The fixed seed gives the same 300 trees on every run, so a failure can be repeated.
  std::mt19937 gen(99);
  for (int t = 0; t < 300; t++) {
    int counter = 0;
    treeNode *root = randomTree(gen, 7, &counter);
    char *text = nullptr;
    size_t size = 0;
    FILE *memory = open_memstream(&text, &size);
    referenceWrite(root, memory);
    // The stream must be closed before `text` and `size` are read, since they are only brought up
    // to date by a flush or close. The buffer then belongs to the caller, hence the free below.
    fclose(memory);
    ASSERT_EQ(newick(root), std::string(text, size));
    free(text);
    for (int ids = 0; ids <= 1; ids++) {
      ASSERT_EQ(captureStdout([&] { print_tree(root, ids); }),
                captureStdout([&] { referencePrint(root, ids, true); }));
      ASSERT_EQ(captureStdout([&] { print_tree_no_length(root, ids); }),
                captureStdout([&] { referencePrint(root, ids, false); }));
    }
  }
}

}  // namespace
