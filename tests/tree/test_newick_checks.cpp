// The checks on Newick text: the ";" rule, the figures, the balance messages,
// binary roots and token counts.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/exit_codes.h"
#include "test_util.h"
#include "tree/newick_checks.h"

namespace {

// Pins down valid_tree, binary_root and get_n_species by their results, the figures they gather
// and the text they print. Calls that should return run in this process under captureStdout, while
// calls that should end the process run through runChild, so that the exit code and the end of the
// output can be compared. Most valid_tree cases go through check, which gathers into a struct
// owned by the test; its starting values are what a text without taxa or lengths leaves behind,
// and passing it again carries the figures on.
struct figures {
  int pn_taxa = 0;
  int max_taxa = -1;
  double max_edgeLen = -1.0;
};

// Runs valid_tree on a copy of `text`, which it may shorten, and returns the
// copy as left.
std::string check(const std::string &text, figures &f, std::string *out = nullptr) {
  std::string copy = text;
  std::string printed = captureStdout(
      [&] { EXPECT_EQ(valid_tree(&copy[0], &f.pn_taxa, &f.max_taxa, &f.max_edgeLen), 1); });
  if (out != nullptr) *out = printed;
  // Going through c_str() cuts the result at the first NUL. A text shortened in place still has
  // its old size in the std::string, so returning copy itself would compare unequal.
  return copy.c_str();
}

size_t countOf(const std::string &text, const std::string &piece) {
  size_t count = 0;
  // Resuming at at + 1, not past the piece, counts overlapping matches too.
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    count++;
  return count;
}

}  // namespace

TEST(validTree, RemovesOnlyAFinalSemicolonAndGathersTheFigures) {
  struct {
    const char *text, *left;
    // Only tokens that read as 0 or more count: in "(x,-3)" the x reads as 0 and -3 is left out,
    // giving 1 taxon and a maximum of 0. A token that names no taxon can still supply the longest
    // edge, as the 2.0 cases show.
    int pn_taxa, max_taxa;
    double max_edgeLen;
  } cases[] = {
      {"((1,2),3);", "((1,2),3)", 3, 3, -1.0},
      {"((1:0.1,2:0.2):0.5,3:0.3)", "((1:0.1,2:0.2):0.5,3:0.3)", 3, 3, 0.5},
      {"(1:0.1,2)", "(1:0.1,2)", 2, 2, (double)0.1f},
      // A ";" followed by anything stays; its token reads as taxon 0.
      {"(1,2); ", "(1,2); ", 3, 2, -1.0},
      {"(1,2);\n", "(1,2);\n", 3, 2, -1.0},
      {";", "", 0, -1, -1.0},
      {"", "", 0, -1, -1.0},
      // Tokens as atoi reads them: no digits give 0, a sign is allowed; a
      // value beyond an int names no taxon.
      {"(x,-3)", "(x,-3)", 1, 0, -1.0},
      {"(99999999999,1)", "(99999999999,1)", 1, 1, -1.0},
      {"(-99999999999:2,1)", "(-99999999999:2,1)", 1, 1, 2.0},
      {"(99999999999999999999:2, 2147483647)", "(99999999999999999999:2, 2147483647)", 1, INT_MAX,
       2.0},
      {"(5x:0.3,:0.25)", "(5x:0.3,:0.25)", 1, 5, 0.25},
  };
  for (const auto &c : cases) {
    figures f;
    EXPECT_EQ(check(c.text, f), c.left) << c.text;
    EXPECT_EQ(f.pn_taxa, c.pn_taxa) << c.text;
    EXPECT_EQ(f.max_taxa, c.max_taxa) << c.text;
    // The comparison is exact, so the table writes (double)0.1f: a float 0.1 widened to double
    // differs from 0.1, while 0.5 and 0.25 are the same in both.
    EXPECT_EQ(f.max_edgeLen, c.max_edgeLen) << c.text;
  }
}

TEST(validTree, FiguresAccumulateOverTexts) {
  figures f;
  check("(7,(1,2))", f);
  check("((3,4:1.5),5);", f);
  // Each text adds three taxa, and the 5 of the second does not lower the maximum of 7 from the
  // first.
  EXPECT_EQ(f.pn_taxa, 6);
  EXPECT_EQ(f.max_taxa, 7);
  EXPECT_EQ(f.max_edgeLen, 1.5);
}

TEST(validTree, PrintsEveryTokenWithItsFigures) {
  figures f;
  std::string out;
  check("((1:0.1,2:0.2):0.5,3:0.3);", f, &out);
  EXPECT_EQ(out,
            "\n\nat  valid tree for tree: ((1:0.1,2:0.2):0.5,3:0.3);\n"
            "tree ((1:0.1,2:0.2):0.5,3:0.3); ends with ';'"
            "tree is ((1:0.1,2:0.2):0.5,3:0.3), len 25\n"
            "next match: 1:0.1\na separator : was found\ntaxon len is 1, lenlen is 4\n"
            "Fields read 2, taxon 1\nword is 1:0.1, taxon 1, edgeLen 0.100000, max_taxa 1\n"
            "next match: 2:0.2\na separator : was found\ntaxon len is 1, lenlen is 4\n"
            "Fields read 2, taxon 2\nword is 2:0.2, taxon 2, edgeLen 0.200000, max_taxa 2\n"
            "next match: :0.5\na separator : was found\ntaxon len is 0, lenlen is 4\n"
            "Fields read 0, taxon -1\nfound an internal node: :0.5\n"
            "word is :0.5, taxon -1, edgeLen 0.500000, max_taxa 2\n"
            "next match: 3:0.3\na separator : was found\ntaxon len is 1, lenlen is 4\n"
            "Fields read 2, taxon 3\nword is 3:0.3, taxon 3, edgeLen 0.300000, max_taxa 3\n");
  // f still holds the first text's figures, so 4 replaces a maximum of 3. The -1.000000 belongs to
  // this token, which has no length, although the longest edge so far is 0.3.
  check("(4)", f, &out);
  EXPECT_NE(out.find("next match: 4\nNo length was supplied\nword is 4, taxon 4, edgeLen "
                     "-1.000000, max_taxa 4\n"),
            std::string::npos)
      << out;
}

// Longer than any fixed copy would hold: 60,000 leaves in one text.
TEST(validTree, ALongTextIsCheckedWhole) {
  std::string text = "(0";
  for (int i = 1; i < 60000; i++) text += "," + std::to_string(i);
  text += ");";
  figures f;
  std::string out;
  EXPECT_EQ(check(text, f, &out), text.substr(0, text.size() - 1));
  EXPECT_EQ(f.pn_taxa, 60000);
  EXPECT_EQ(f.max_taxa, 59999);
  // The printed length is taken after the final ";" is gone, hence size() - 1.
  EXPECT_NE(out.find(", len " + std::to_string(text.size() - 1) + "\n"), std::string::npos);
}

// "(1,2))(" has two parentheses of each kind, so a total taken at the end would be 0; only a check
// at each character finds the -1 at position 5.
TEST(validTree, UnbalancedTextsEndTheProcessWithTheirPositions) {
  struct {
    const char *text, *message;
  } cases[] = {
      {"(1,2))(", "ERROR ERROR ERROR: invalid tree (1,2))(\n\nBalance -1 at pos 5\n"},
      {"((1,2)", "ERROR ERROR ERROR: invalid tree ((1,2)\n\nBalance 1 at the end\n"},
      {"((1,2);", "ERROR ERROR ERROR: invalid tree ((1,2)\n\nBalance 1 at the end\n"},
      {")", "ERROR ERROR ERROR: invalid tree )\n\nBalance -1 at pos 0\n"},
  };
  for (const auto &c : cases) {
    childResult r = runChild([&] {
      figures f;
      std::string copy = c.text;
      valid_tree(&copy[0], &f.pn_taxa, &f.max_taxa, &f.max_edgeLen);
    });
    EXPECT_EQ(r.exitCode, EXIT_BAD_INPUT) << c.text;
    EXPECT_TRUE(endsWith(r.out, c.message)) << c.text << "\n" << r.out;
  }
}

// The first comma at root level is allowed and each further one prints a message: "(1,2,3,4)" has
// three, so two messages. Commas inside a subtree do not count.
TEST(binaryRoot, CountsTheCommasDirectlyInsideTheRoot) {
  struct {
    const char *text;
    int result;
    size_t notBinary;
  } cases[] = {
      {"((1,2),(3,4))", 1, 0}, {"((1,2))", 1, 0}, {"(1,2,3)", 0, 1}, {"(1,2,3,4)", 0, 2},
      {"((1,2,3),4)", 1, 0},   {"", 1, 0},        {"()", 1, 0},      {"ab", 1, 0},
  };
  for (const auto &c : cases) {
    // Starts at a value that is neither expected result.
    int result = -1;
    std::string out = captureStdout([&] { result = binary_root(c.text); });
    EXPECT_EQ(result, c.result) << c.text;
    EXPECT_EQ(countOf(out, "Tree is not binary"), c.notBinary) << c.text;
  }
  EXPECT_EQ(captureStdout([] { binary_root("(1,2)"); }),
            "at binary tree, tree (1,2)\n1, bal 1\n,, bal 1\n2, bal 1\n");
}

// The walk leaves out the last character, so a sound root ends at balance 1. A trailing ";" or
// length puts the root's ")" inside the walk, which drops to 0; "(1,(2)" ends at 2.
TEST(binaryRoot, ARootThatClosesEarlyOrStaysOpenEndsTheProcess) {
  for (const char *text : {"((1,2),3);", "((1,2),3):0.0", "((1,2)", "(1,(2)"}) {
    childResult r = runChild([&] { binary_root(text); });
    EXPECT_EQ(r.exitCode, EXIT_BAD_INPUT) << text;
    EXPECT_TRUE(endsWith(r.out, std::string("ERROR ERROR ERROR: invalid tree ") + text + "\n"))
        << r.out;
  }
}

TEST(getNSpecies, CountsTokensThatEndAtADelimiterAndAddsToTheCount) {
  std::string longToken(150, '9');
  struct {
    std::string text;
    int count;
  } cases[] = {
      {"((1,2),3)", 3}, {"((1,2),3):0.0", 3}, {"((1:0.1,2:0.2):0.5,3:0.3)", 4}, {"5", 0},
      {"", 0},          {"(,,)", 0},          {"(" + longToken + ",1)", 2},
  };
  for (const auto &c : cases) {
    // A start of 10 shows that the count is added to, not overwritten.
    int n = 10;
    std::string out = captureStdout([&] { get_n_species(c.text.c_str(), &n); });
    // A run counts even without a label, so ":0.5" before a comma makes the fourth token, while
    // "5" or a final ":0.0" has no delimiter after it and is not counted.
    EXPECT_EQ(n, 10 + c.count) << c.text;
    EXPECT_EQ(countOf(out, "found species is "), (size_t)c.count) << c.text;
  }
  EXPECT_EQ(captureStdout([&] {
              int n = 0;
              get_n_species(("(" + longToken + ",1)").c_str(), &n);
            }),
            "found species is " + longToken + "\nfound species is 1\n");
}
