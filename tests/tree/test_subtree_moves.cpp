// Subtree moves: the link of a node, insertion on an edge, removal and the
// dissolving of a lone-son node, and the enumeration over every edge.  Trees are
// built from Newick text with ids in pre-order and checked written with ids.
#include <functional>
#include <sstream>

#include "base/exit_codes.h"
#include "tree/subtree_moves.h"
#include "tree/tree_test_util.h"

namespace {

// The node with the given id under `node`, found in pre-order.
treeNode *nodeWithId(treeNode *node, int id) {
  if (node->id == id) return node;
  for (treeNode *s = node->son; s != nullptr; s = s->brother) {
    treeNode *found = nodeWithId(s, id);
    if (found != nullptr) return found;
  }
  return nullptr;
}

treeNode *at(treeNode *root, int id) {
  treeNode *node = nodeWithId(root, id);
  if (node == nullptr) abort();
  return node;
}

// Gives every node a length of its own, exact in single precision.
void setLengths(treeNode *node) {
  node->len = (float)(0.25 * (node->id + 1));
  for (treeNode *s = node->son; s != nullptr; s = s->brother) setLengths(s);
}

// The text that the length printer writes for `node`, written out independently:
// when the node's id is `splitId`, as it reads with `subtree` inserted on its
// edge, under a new node of length 0 with the node first.
std::string lengthsText(const treeNode *node, int splitId = -1, const std::string &subtree = "") {
  char number[64];
  std::string out;
  if (node->son == nullptr) {
    snprintf(number, sizeof number, "%d:%2.4f", node->val, node->len);
    out = number;
  } else {
    out = "(";
    for (const treeNode *s = node->son; s != nullptr; s = s->brother)
      out += lengthsText(s, splitId, subtree) + (s->brother != nullptr ? "," : "");
    snprintf(number, sizeof number, "):%2.4f", node->len);
    out += number;
  }
  if (node->id == splitId) out = "(" + out + "," + subtree + "):0.0000";
  return out;
}

// A call that must end the process with `code` after printing exactly `message`.
struct fatalCase {
  const char *what;
  std::function<void()> call;
  int code;
  std::string message;
};

void expectFatal(const std::vector<fatalCase> &cases) {
  for (const fatalCase &c : cases) {
    childResult r = runChild(c.call);
    EXPECT_EQ(r.exitCode, c.code) << c.what;
    EXPECT_EQ(r.out, c.message) << c.what;
  }
}

std::string noFather(int id) {
  return "\n\nERROR ERROR. the requested node " + std::to_string(id) +
         " has no father, so it is in no brothers list\n";
}

std::string notFound(int id) {
  return "\n\nERROR ERROR. the requested node " + std::to_string(id) +
         " was not found in its brothers list\n";
}

// A leaf that names `father` as its father but stands in none of its sons.
treeNode *strayUnder(treeNode *father, int id) {
  treeNode *stray = leaf(7, id);
  stray->father = father;
  return stray;
}

}  // namespace

TEST(find_preceedance, ReturnsTheFathersSonFieldOrThePreviousBrotherField) {
  int counter = 0;
  treeNode *root = buildTree("(1,2,3)", &counter);
  treeNode *first = at(root, 1), *second = at(root, 2);
  EXPECT_EQ(find_preceedance(first), &root->son);
  EXPECT_EQ(find_preceedance(second), &first->brother);
  EXPECT_EQ(find_preceedance(at(root, 3)), &second->brother);
}

TEST(find_preceedance, ANodeInNoSonListEndsWithCodeSix) {
  int counter = 0;
  treeNode *root = buildTree("(1,2)", &counter);
  treeNode *lone = newNode(nullptr, 20);
  expectFatal({
      {"no father", [&] { find_preceedance(root); }, EXIT_MISSING_SON, noFather(0)},
      {"missing from a list with sons", [&] { find_preceedance(strayUnder(root, 21)); },
       EXIT_MISSING_SON, notFound(21)},
      {"father with no sons", [&] { find_preceedance(strayUnder(lone, 22)); }, EXIT_MISSING_SON,
       notFound(22)},
  });
}

TEST(split_edge, TheNewNodeTakesTheEdgesPlaceWithSonsEThenS) {
  struct {
    const char *tree;  // ids in pre-order from 0
    int e;
    const char *expected;
  } cases[] = {
      {"(1,2,3)", 1, "((1#1,9#50)#100,2#2,3#3)#0"},
      {"(1,2,3)", 2, "(1#1,(2#2,9#50)#100,3#3)#0"},
      {"(1,2,3)", 3, "(1#1,2#2,(3#3,9#50)#100)#0"},
      {"((1,2),3)", 1, "(((1#2,2#3)#1,9#50)#100,3#4)#0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tree + std::string(" above ") + std::to_string(c.e));
    int counter = 0;
    treeNode *root = buildTree(c.tree, &counter);
    treeNode *e = at(root, c.e);
    treeNode *s = leaf(9, 50);
    e->len = 2.0f;
    s->len = 4.0f;
    s->father = root;  // stale links of a detached subtree
    s->brother = root;
    counter = 100;
    split_edge(e, s, &counter);
    ASSERT_EQ(s->brother, nullptr);  // a stale brother would be walked as a son
    EXPECT_EQ(withIds(root), c.expected);
    EXPECT_EQ(counter, 101);
    EXPECT_TRUE(linksHold(root));
    treeNode *m = e->father;
    EXPECT_EQ(m->id, 100);
    EXPECT_EQ(m->val, -1);
    EXPECT_EQ(m->len, 0.0f);
    EXPECT_EQ(e->len, 2.0f);
    EXPECT_EQ(s->len, 4.0f);
  }
}

TEST(split_edge, RefusesAnEdgeInNoSonListAndASubtreeOnThePathUp) {
  int counter = 0;
  treeNode *root = buildTree("((1,2),3)", &counter);  // (1,2) has id 1, leaf 2 id 3
  treeNode *two = at(root, 3);
  treeNode *s = leaf(9, 50);
  auto above = [](int s, int e) {
    return "ERROR ERROR. the subtree " + std::to_string(s) + " lies above node " +
           std::to_string(e) + ", so it cannot be inserted on its edge\n";
  };
  expectFatal({
      {"edge above the root", [&] { split_edge(root, s, &counter); }, EXIT_MISSING_SON,
       noFather(0)},
      // The link is looked for first, so the root onto itself is a missing link.
      {"the root onto itself", [&] { split_edge(root, root, &counter); }, EXIT_MISSING_SON,
       noFather(0)},
      {"edge missing from the list", [&] { split_edge(strayUnder(root, 21), s, &counter); },
       EXIT_MISSING_SON, notFound(21)},
      {"onto itself", [&] { split_edge(two, two, &counter); }, EXIT_BAD_INPUT, above(3, 3)},
      {"its father", [&] { split_edge(two, two->father, &counter); }, EXIT_BAD_INPUT, above(1, 3)},
      {"the root", [&] { split_edge(two, root, &counter); }, EXIT_BAD_INPUT, above(0, 3)},
  });
  EXPECT_DEATH(split_edge(two, nullptr, &counter), "s != nullptr");
}

TEST(removeSubtree, AFatherWithOtherSonsStaysAndIsReturned) {
  struct {
    const char *tree;
    int s;
    const char *expected;
  } cases[] = {
      {"(1,2,3,4)", 1, "(2#2,3#3,4#4)#0"},
      {"(1,2,3,4)", 2, "(1#1,3#3,4#4)#0"},
      {"(1,2,3,4)", 4, "(1#1,2#2,3#3)#0"},
      // A father-less root numbered 0 may keep a single son.
      {"(1,2)", 1, "(2#2)#0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tree + std::string(" without ") + std::to_string(c.s));
    int counter = 0;
    treeNode *root = buildTree(c.tree, &counter);
    treeNode *s = at(root, c.s);
    treeNode *brother = s->brother;
    counter = 1;  // the root's id 0 counts as the last one drawn
    EXPECT_EQ(removeSubtree(s, &counter), root);
    EXPECT_EQ(withIds(root), c.expected);
    EXPECT_EQ(counter, 1);
    EXPECT_TRUE(linksHold(root));
    EXPECT_EQ(s->father, root);  // the subtree's own fields are left as they were
    EXPECT_EQ(s->brother, brother);
  }
}

TEST(removeSubtree, AFatherOfTwoIsDissolvedAndItsOtherSonReturnedInItsPlace) {
  struct {
    const char *tree;
    int s;
    const char *expected;
    int returned;
  } cases[] = {
      {"(5,(1,2),6)", 3, "(5#1,2#4,6#5)#0", 4},
      {"(5,(1,2),6)", 4, "(5#1,1#3,6#5)#0", 3},
      {"((1,2),5)", 2, "(2#3,5#4)#0", 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tree + std::string(" without ") + std::to_string(c.s));
    int counter = 0;
    treeNode *root = buildTree(c.tree, &counter);
    treeNode *returned = removeSubtree(at(root, c.s), &counter);
    EXPECT_EQ(returned, at(root, c.returned));
    EXPECT_EQ(withIds(root), c.expected);
    EXPECT_TRUE(linksHold(root));
  }
}

TEST(removeSubtree, AFatherlessLoneOrMissingSubtreeEndsTheProcess) {
  int counter = 0;
  treeNode *root = buildTree("((1),2)", &counter);  // (1) has id 1, its leaf id 2
  treeNode *single = buildTree("(1)", &counter);    // ids 4, 5
  treeNode *lone = newNode(nullptr, 20);
  expectFatal({
      {"no father", [&] { removeSubtree(root, &counter); }, EXIT_MISSING_SON, noFather(0)},
      {"only son", [&] { removeSubtree(at(root, 2), &counter); }, EXIT_LONE_SON,
       "ERROR ERROR, father of subtree 2, with id 1 has only one son 2\n"},
      {"only son of a root", [&] { removeSubtree(single->son, &counter); }, EXIT_LONE_SON,
       "ERROR ERROR, father of subtree 5, with id 4 has only one son 5\n"},
      {"missing from the list", [&] { removeSubtree(strayUnder(root, 21), &counter); },
       EXIT_MISSING_SON, notFound(21)},
      {"father with no sons", [&] { removeSubtree(strayUnder(lone, 22), &counter); },
       EXIT_MISSING_SON, notFound(22)},
  });
}

TEST(check_one_son, LeavesNodesWithoutSonsOrWithSeveralAndARootNumberedZero) {
  struct {
    const char *tree;
    int first;  // the root's id; the others follow in pre-order
    int node;
  } cases[] = {
      {"(1,2)", 5, 5},  // two sons, and no father with an id other than 0
      {"(1,2)", 5, 6},  // a leaf
      {"((1))", 0, 0},  // a father-less root numbered 0 with one son
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tree + std::string(" at ") + std::to_string(c.node));
    int counter = c.first;
    treeNode *root = buildTree(c.tree, &counter);
    std::string before = withIds(root);
    counter = c.node + 1;  // the node's id was the last one drawn
    check_one_son(at(root, c.node), &counter);
    EXPECT_EQ(withIds(root), before);
    EXPECT_EQ(counter, c.node + 1);
  }
}

TEST(check_one_son, TheSonTakesThePlaceAndTheCounterGivesBackTheLastId) {
  struct {
    const char *tree;
    int node, counter;
    const char *expected;
    int counterAfter;
  } cases[] = {
      {"(5,(1),6)", 2, 4, "(5#1,1#3,6#4)#0", 4},  // id 2 is not the last drawn
      {"(5,(1),6)", 2, 3, "(5#1,1#3,6#4)#0", 2},  // id 2 is the last drawn
      {"((1),5)", 1, 4, "(1#2,5#3)#0", 4},
      {"(5,((1,2)))", 2, 6, "(5#1,(1#4,2#5)#3)#0", 6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tree + std::string(" at ") + std::to_string(c.node));
    int counter = 0;
    treeNode *root = buildTree(c.tree, &counter);
    treeNode *node = at(root, c.node);
    treeNode *son = node->son;
    node->len = 8.0f;
    son->len = 2.0f;
    counter = c.counter;
    check_one_son(node, &counter);
    EXPECT_EQ(withIds(root), c.expected);
    EXPECT_EQ(counter, c.counterAfter);
    EXPECT_TRUE(linksHold(root));
    EXPECT_EQ(son->len, 2.0f);
  }
}

TEST(check_one_son, AFatherlessOrMissingNodeWithOneSonEndsTheProcess) {
  int counter = 5;
  treeNode *root = buildTree("((1))", &counter);  // ids 5, 6, 7
  treeNode *other = buildTree("(2,3)", &counter);
  treeNode *stray = newNode(other, 20);
  addSon(stray, leaf(4, 21));
  expectFatal({
      {"no father, id 5", [&] { check_one_son(root, &counter); }, EXIT_LONE_SON,
       "ERROR ERROR. A node different than 0 has null father!!!"},
      {"missing from the list", [&] { check_one_son(stray, &counter); }, EXIT_MISSING_SON,
       notFound(20)},
  });
}

TEST(insert_subtree_allover, AtALeafPrintsItsLabelAndChangesNothing) {
  int counter = 10;
  treeNode *root = buildTree("(7,8)", &counter);  // leaf 7 has id 11
  treeNode *s = leaf(9, counter++);
  std::string out = captureStdout([&] { insert_subtree_allover(root, at(root, 11), s, &counter); });
  EXPECT_EQ(out, "\nIn insert all over. node is 11, subtree is 13\narrived at a leaf 7\n");
  EXPECT_EQ(withIds(root), "(7#11,8#12)#10");
  EXPECT_EQ(counter, 14);
}

TEST(insert_subtree_allover, ARootWithTwoLeavesPrintsEveryStep) {
  int counter = 10;
  treeNode *root = buildTree("(1,2)", &counter);  // ids 10, 11, 12
  at(root, 11)->len = 1.0f;
  at(root, 12)->len = 2.0f;
  treeNode *s = leaf(9, counter++);
  s->len = 4.0f;
  std::string out = captureStdout([&] { insert_subtree_allover(root, root, s, &counter); });
  EXPECT_EQ(out,
            "\nIn insert all over. node is 10, subtree is 13\n"
            "splitting edge abone 11\n"
            "\ntree after insertion:\n"
            "((1:1.0000,9:4.0000):0.0000,2:2.0000):0.0000"
            "\nnow removing the subtree:\n"
            "(1:1.0000,2:2.0000):0.0000"
            "\nIn insert all over. node is 11, subtree is 13\n"
            "arrived at a leaf 1\n"
            "splitting edge abone 12\n"
            "\ntree after insertion:\n"
            "(1:1.0000,(2:2.0000,9:4.0000):0.0000):0.0000"
            "\nnow removing the subtree:\n"
            "(1:1.0000,2:2.0000):0.0000"
            "\nIn insert all over. node is 12, subtree is 13\n"
            "arrived at a leaf 2\n"
            "at allover, finished all brothers\n");
  EXPECT_EQ(counter, 14);
}

// Every edge below the start node is tried once, in pre-order, which is the
// order of the ids: each insertion is printed as the tree with the subtree on
// that edge, each removal as the tree as it was, and at the end the tree, the
// counter and the subtree are as they were.
TEST(insert_subtree_allover, TriesEveryEdgeBelowTheStartInPreOrderAndRestoresAll) {
  const std::string tree = "((1,2,3),(4,(5,6)),7,8)";
  struct {
    int start;
    std::vector<int> edges, leaves;
    int internal;
  } cases[] = {
      {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 2, 3, 4, 5, 6, 7, 8}, 4},
      // Below an inner node the whole tree is still printed, and its own edge is not tried.
      {5, {6, 7, 8, 9}, {4, 5, 6}, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.start);
    int counter = 0;
    treeNode *root = buildTree(tree, &counter);
    treeNode *s = buildTree("(9,10)", &counter);
    setLengths(root);
    setLengths(s);
    const std::string before = withIds(root), lengths = lengthsText(root);
    const std::string sBefore = withIds(s), sText = lengthsText(s);
    const int counterBefore = counter;

    std::string out =
        captureStdout([&] { insert_subtree_allover(root, at(root, c.start), s, &counter); });

    // Each step is six lines: the edge, a blank line, the insertion heading,
    // the tree with the subtree, the removal heading, the tree without it.
    std::vector<std::string> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    const std::string split = "splitting edge abone ", arrived = "arrived at a leaf ";
    std::vector<int> edges, leaves;
    int finished = 0;
    for (size_t i = 0; i < lines.size(); i++) {
      if (lines[i].rfind(split, 0) == 0 && i + 5 < lines.size()) {
        int e = std::stoi(lines[i].substr(split.size()));
        edges.push_back(e);
        EXPECT_EQ(lines[i + 2], "tree after insertion:");
        EXPECT_EQ(lines[i + 3], lengthsText(root, e, sText)) << "above " << e;
        EXPECT_EQ(lines[i + 4], "now removing the subtree:");
        EXPECT_EQ(lines[i + 5], lengths) << "above " << e;
      }
      if (lines[i].rfind(arrived, 0) == 0)
        leaves.push_back(std::stoi(lines[i].substr(arrived.size())));
      if (lines[i] == "at allover, finished all brothers") finished++;
    }
    EXPECT_EQ(edges, c.edges);
    EXPECT_EQ(leaves, c.leaves);
    EXPECT_EQ(finished, c.internal);

    EXPECT_EQ(withIds(root), before);
    EXPECT_EQ(lengthsText(root), lengths);
    EXPECT_TRUE(linksHold(root));
    EXPECT_EQ(counter, counterBefore);
    EXPECT_EQ(withIds(s), sBefore);
    EXPECT_EQ(lengthsText(s), sText);
    s->father = nullptr;  // stale once detached again
    EXPECT_TRUE(linksHold(s));
  }
}
