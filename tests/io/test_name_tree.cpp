#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "io/name_tree.h"

namespace {

struct readResult {
  int status;
  std::string text;  // the tree written back, or the error
};

readResult readOne(const std::string &text) {
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  nameTree tree;
  std::string error;
  int status = readNameTree(&in, &tree, &error);
  if (status != 1) return {status, error};
  std::string out;
  writeNameTree(tree, &out);
  return {status, out};
}

// Every father index of the tree, in node order.
std::string shape(const nameTree &tree) {
  std::string s;
  for (const nameNode &n : tree.nodes) s += std::to_string(n.father) + " ";
  return s;
}

TEST(readNameTree, ReadsTrickyTextsAndWritesThemBack) {
  struct row {
    const char *text, *written;
  } rows[] = {
      {"(a,b,c);", "(a,b,c);"},
      // Quoted names with blanks, parentheses, quotes and punctuation.
      {"('Homo sapiens',b,'x (y)','it''s','a,b:c;');",
       "('Homo sapiens',b,'x (y)','it''s','a,b:c;');"},
      {"('plain',b,c);", "(plain,b,c);"},
      // Underscores stay as they are; other characters are plain.
      {"(Homo_sapiens,\"q\",b-1.x);", "(Homo_sapiens,\"q\",b-1.x);"},
      // Comments in brackets wherever white space may stand.
      {"[&R] ((a[x],b)[y]:[z]1,c)[w];", "((a,b):1,c);"},
      // A polytomy and a rooted tree whose root has two sons.
      {"((a,b,c,d),(e,f));", "((a,b,c,d),(e,f));"},
      // Lengths in every form, support values as internal labels.
      {"((a:1e-3,b:.5)95:2.5E+2,c:-1,d:+7.)root:0;", "((a:1e-3,b:.5)95:2.5E+2,c:-1,d:+7.)root:0;"},
      // White space and line ends between every token.
      {"\n ( a : 1 ,\r\n\t( b , c ) lab : 2 ) ;", "(a:1,(b,c)lab:2);"},
      {"x;", "x;"},
      // Unary nodes are kept.
      {"((a));", "((a));"},
      // A quoted internal label; a NUL is an ordinary character.
      {"((a,b)'90 %',c);", "((a,b)'90 %',c);"},
      {"(a,\x01\x7f\xc3\xa9);", "(a,\x01\x7f\xc3\xa9);"},
  };
  for (const row &r : rows) {
    readResult got = readOne(r.text);
    EXPECT_EQ(got.status, 1) << r.text << ": " << got.text;
    EXPECT_EQ(got.text, r.written) << r.text;
  }
  std::string withNul("(a\0b,c);", 8);
  EXPECT_EQ(readOne(withNul).text, withNul);
}

TEST(readNameTree, RefusesWithLineAndColumn) {
  struct row {
    const char *text, *error;
  } rows[] = {
      {"((a,b),c)", "line 1, column 10: expected ';' after the tree, found the end of the text"},
      {"((a,b),c;", "line 1, column 9: expected ',' or ')', found ';'"},
      {"(a,b));", "line 1, column 6: expected ';' after the tree, found ')'"},
      {"(a,b)\n(c,d);", "line 2, column 1: expected ';' after the tree, found '('"},
      {";", "line 1, column 1: an empty tree"},
      {"(a,,b);", "line 1, column 4: a leaf without a name, found ','"},
      {"(,a);", "line 1, column 2: a leaf without a name, found ','"},
      {"(a,);", "line 1, column 4: a leaf without a name, found ')'"},
      {"();", "line 1, column 2: a leaf without a name, found ')'"},
      {"(:1,a);", "line 1, column 2: a leaf without a name, found ':'"},
      {"(a,b)(c,d);", "line 1, column 6: expected ';' after the tree, found '('"},
      {"(a b,c);", "line 1, column 4: expected ',' or ')', found 'b'"},
      {"('a'b,c);", "line 1, column 5: expected ',' or ')', found 'b'"},
      {"('a,b);", "line 1, column 2: a quoted name without its closing quote"},
      {"('',b);", "line 1, column 2: an empty quoted name"},
      {"(a:,b);", "line 1, column 4: a ':' without a branch length, found ','"},
      {"(a:x1,b);", "line 1, column 4: 'x1' is not a branch length"},
      {"(a:1e,b);", "line 1, column 4: '1e' is not a branch length"},
      {"(a:nan,b);", "line 1, column 4: 'nan' is not a branch length"},
      {"(a:.,b);", "line 1, column 4: '.' is not a branch length"},
      {"(a,b)[open;", "line 1, column 6: a comment '[' without its ']'"},
      {"(a]b,c);", "line 1, column 3: expected ',' or ')', found ']'"},
      {"(a,\n\n  (b,\tc", "line 3, column 8: expected ',' or ')', found the end of the text"},
  };
  for (const row &r : rows) {
    readResult got = readOne(r.text);
    EXPECT_EQ(got.status, -1) << r.text;
    EXPECT_EQ(got.text, r.error) << r.text;
  }
}

TEST(readNameTree, ReadsTreeAfterTreeWithTheirLines) {
  std::string text = "[header]\n(a,(b,c));\n\n  ((d,e),\nf);(g,h,i);  \n[end]\n";
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  nameTree tree;
  std::string error;
  const char *fathers[] = {"-1 0 0 2 2 ", "-1 0 1 1 0 ", "-1 0 0 0 "};
  long lines[] = {2, 4, 5};
  for (int t = 0; t < 3; t++) {
    ASSERT_EQ(readNameTree(&in, &tree, &error), 1) << error;
    EXPECT_EQ(shape(tree), fathers[t]);
    EXPECT_EQ(tree.line, lines[t]);
    EXPECT_EQ(tree.leaves, 3);
  }
  EXPECT_EQ(readNameTree(&in, &tree, &error), 0);
  EXPECT_EQ(in.pos, text.size());
  EXPECT_EQ(readNameTree(&in, &tree, &error), 0);
  // The sons and labels of the second tree.
  startNewickText(text.data(), text.size(), &in);
  readNameTree(&in, &tree, &error);
  readNameTree(&in, &tree, &error);
  std::vector<int> sons;
  std::vector<std::string> labels;
  for (const nameNode &n : tree.nodes) {
    sons.push_back(n.sons);
    labels.push_back(n.label);
  }
  EXPECT_EQ(sons, (std::vector<int>{2, 2, 0, 0, 0}));
  EXPECT_EQ(labels, (std::vector<std::string>{"", "", "d", "e", "f"}));
}

TEST(readNameTree, ReadsAndWritesDeepNestingWithoutRecursion) {
  const int depth = 200000;
  std::string text(depth, '(');
  text += "a";
  for (int i = 0; i < depth; i++) text += ",b" + std::to_string(i) + ")";
  text += ";";
  readResult got = readOne(text);
  ASSERT_EQ(got.status, 1);
  EXPECT_EQ(got.text, text);
}

// Random trees written with random labels and lengths read back to the same
// text and the same nodes.
TEST(writeNameTree, RandomTreesReadBackUnchanged) {
  srand(7);
  const char *pieces[] = {"a", "b c", "x'y", "(p)", "q_r", "1", "[z]", ":", ";", ",", "\t"};
  for (int round = 0; round < 300; round++) {
    nameTree tree;
    tree.nodes.push_back({-1, 0, "", ""});
    int count = 2 + rand() % 40;
    // Each new node hangs from the last node or one of its ancestors, which
    // keeps pre-order.
    for (int i = 1; i < count; i++) {
      int f = i - 1;
      while (f > 0 && rand() % 3 == 0) f = tree.nodes[(size_t)f].father;
      tree.nodes[(size_t)f].sons++;
      tree.nodes.push_back({f, 0, "", ""});
    }
    tree.leaves = 0;
    for (nameNode &n : tree.nodes) {
      if (n.sons == 0 || rand() % 2) n.label = pieces[rand() % 11] + std::to_string(rand() % 5);
      if (rand() % 2) n.length = std::to_string(rand() % 100) + (rand() % 2 ? "e-2" : ".5");
      if (n.sons == 0) tree.leaves++;
    }
    std::string text;
    writeNameTree(tree, &text);
    newickText in;
    startNewickText(text.data(), text.size(), &in);
    nameTree back;
    std::string error;
    ASSERT_EQ(readNameTree(&in, &back, &error), 1) << text << ": " << error;
    ASSERT_EQ(back.nodes.size(), tree.nodes.size()) << text;
    for (size_t i = 0; i < tree.nodes.size(); i++) {
      EXPECT_EQ(back.nodes[i].father, tree.nodes[i].father) << text;
      EXPECT_EQ(back.nodes[i].sons, tree.nodes[i].sons) << text;
      EXPECT_EQ(back.nodes[i].label, tree.nodes[i].label) << text;
      EXPECT_EQ(back.nodes[i].length, tree.nodes[i].length) << text;
    }
    EXPECT_EQ(back.leaves, tree.leaves);
  }
}

TEST(newickLabel, QuotesOnlyWhereNeeded) {
  struct row {
    const char *label, *written;
  } rows[] = {
      {"Homo_sapiens", "Homo_sapiens"},
      {"12", "12"},
      {"a-b.c", "a-b.c"},
      {"a b", "'a b'"},
      {"it's", "'it''s'"},
      {"(x)", "'(x)'"},
      {"a:b", "'a:b'"},
      {"a;", "'a;'"},
      {"a,b", "'a,b'"},
      {"[c]", "'[c]'"},
      {"t\tu", "'t\tu'"},
      {"", "''"},
  };
  for (const row &r : rows) EXPECT_EQ(newickLabel(r.label), r.written) << r.label;
}

}  // namespace

namespace {

// Random texts over Newick's own characters: the reader reads each to an end
// or refuses it, touching nothing past the text (the sanitizer build sees the
// bytes after it), and what it reads writes back to text that reads the same.
TEST(readNameTree, RandomTextsEndOrAreRefused) {
  srand(11);
  const char alphabet[] = "((((,,,)))):;;''[]ab 1.e-\n";
  for (int round = 0; round < 20000; round++) {
    size_t size = (size_t)(rand() % 30);
    std::vector<char> text(size);  // exactly the text, no NUL after it
    for (char &c : text) c = alphabet[rand() % (sizeof alphabet - 1)];
    newickText in;
    startNewickText(text.data(), size, &in);
    nameTree tree;
    std::string error;
    int status;
    while ((status = readNameTree(&in, &tree, &error)) == 1) {
      ASSERT_LE(in.pos, size);
      std::string written;
      writeNameTree(tree, &written);
      readResult again = readOne(written);
      ASSERT_EQ(again.status, 1) << written << ": " << again.text;
      ASSERT_EQ(again.text, written);
    }
    ASSERT_LE(in.pos, size);
    if (status == -1) {
      ASSERT_EQ(error.compare(0, 5, "line "), 0) << error;
    }
  }
}

}  // namespace
