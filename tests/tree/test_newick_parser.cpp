// The Newick parser and the tree file reader: ids and son orders, lengths, the
// older grammar, the invalid texts and the bounds of every buffer.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

#include "base/exit_codes.h"
#include "test_util.h"
#include "tree/newick_parser.h"
#include "tree/tree_test_util.h"

namespace {

// What one parser call leaves behind: the root, the leaf table indexed by label, the node counter
// after the call, and the text the parser printed meanwhile. The tests compare the printed trace
// as well as the tree.
struct parsed {
  treeNode *root = nullptr;
  treeNode **leaves = nullptr;
  int counter = 0;
  std::string out;
};

// Runs the parser inside the test process, so it suits only texts the parser accepts; a refused
// text ends the process and would take the whole test run with it. The counter starts at 0, which
// is why the root has id 0 in the tests that use this helper.
parsed parse(const std::string &text, int max_taxa, bool old = false) {
  parsed p;
  p.out = captureStdout([&] {
    p.root = old ? parseTreeOld(text.c_str(), max_taxa, &p.leaves, &p.counter)
                 : parseTree(text.c_str(), max_taxa, &p.leaves, &p.counter);
  });
  return p;
}

// Parses in a child process, for texts that end it.
childResult parseInChild(const std::string &text, int max_taxa, bool old = false) {
  // The table and the counter live and die in the child. The parent sees only the exit code and
  // the output, so anything else a test wants to know has to be printed.
  return runChild([&] {
    treeNode **leaves = nullptr;
    int counter = 0;
    if (old)
      parseTreeOld(text.c_str(), max_taxa, &leaves, &counter);
    else
      parseTree(text.c_str(), max_taxa, &leaves, &counter);
  });
}

// Follows the brother chain from the first son, so the lengths come in list order, the reverse of
// the text: "(1:0.5,2:1.25)" gives {1.25, 0.5}.
std::vector<float> sonLengths(const treeNode *node) {
  std::vector<float> lengths;
  for (const treeNode *s = node->son; s != nullptr; s = s->brother) lengths.push_back(s->len);
  return lengths;
}

}  // namespace

TEST(parseTree, IdsFollowTheTextAndSonsAreInReverseTextOrder) {
  parsed p = parse("((1,2),3)", 3);
  // The text has 9 characters, more than max_taxa + 4 = 7, so the table gets 9 entries.
  EXPECT_NE(p.out.find("vec sizes is 9\n"), std::string::npos);
  EXPECT_TRUE(endsWith(p.out, "\n\nnumber of nodes created 5\n")) << p.out;
  // Each node is shown as label#id. Ids are handed out as the text is read: root 0, inner node 1,
  // leaf 1 gets 2, leaf 2 gets 3, leaf 3 gets 4. Each new son goes to the front of the list, hence
  // the reversed order.
  EXPECT_EQ(withIds(p.root), "(3#4,(2#3,1#2)#1)#0");
  EXPECT_TRUE(linksHold(p.root));
  EXPECT_EQ(p.counter, 5);
  // Labels index the table directly, so entry 0 and the entries past the last label stay null.
  for (int i = 0; i < 9; i++) {
    if (i >= 1 && i <= 3) {
      ASSERT_NE(p.leaves[i], nullptr);
      EXPECT_EQ(p.leaves[i]->val, i);
      EXPECT_EQ(p.leaves[i]->son, nullptr);
    } else {
      EXPECT_EQ(p.leaves[i], nullptr) << i;
    }
  }
  // The table is as long as the text when that exceeds max_taxa + 4.
  EXPECT_NE(parse("(1,2)", 2).out.find("vec sizes is 6\n"), std::string::npos);
  // With max_taxa 0 the sum is 4 and the five characters of the text win; with 2 the sum is 6 and
  // wins.
  EXPECT_NE(parse("(1,2)", 0).out.find("vec sizes is 5\n"), std::string::npos);
}

TEST(parseTree, ACounterAlreadyInUseIsContinued) {
  parsed p;
  p.counter = 40;
  // Calls the parser directly because the helper would start the counter at 0. The root takes the
  // given value 40, and after five nodes the counter stands at 45, the next free id.
  captureStdout([&] { p.root = parseTree("(1,(2,3))", 3, &p.leaves, &p.counter); });
  EXPECT_EQ(withIds(p.root), "((3#44,2#43)#42,1#41)#40");
  EXPECT_EQ(p.counter, 45);
}

TEST(parseTree, ReadsLengthsAfterLeavesAndSubtrees) {
  parsed p = parse("((1:0.5,2:1.25):0.75,3:2)", 3);
  EXPECT_EQ(sonLengths(p.root), (std::vector<float>{2.0f, 0.75f}));
  // The first son of the root is leaf 3, so its brother is the subtree (1,2).
  EXPECT_EQ(sonLengths(p.root->son->brother), (std::vector<float>{1.25f, 0.5f}));
  EXPECT_EQ(p.root->len, 0.0f);
  // Stored in single precision, rounded as the hardware rounds: past the
  // largest float by less than half its last unit is the largest float.
  struct {
    // The largest float is about 3.40282347e38 and the point halfway to the next step is about
    // 3.40282357e38. So 3.4028235e38 rounds down to FLT_MAX, while 3.4028236e38 becomes infinity.
    // The row of 99 nines fits a double but not a float, and is also the longest length text the
    // parser accepts.
    std::string length;
    float len;
  } cases[] = {
      {"0.1", 0.1f},
      {"340282350000000000000000000000000000000", FLT_MAX},
      {"340282360000000000000000000000000000000", INFINITY},
      {"-340282360000000000000000000000000000000", -INFINITY},
      {std::string(99, '9'), INFINITY},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse("(1:" + c.length + ",2)", 2).leaves[1]->len, c.len) << c.length;
}

TEST(parseTree, PrintsEveryStepOfANegativeLength) {
  parsed p = parse("(1:-0.5,2)", 2);
  // The whole transcript is compared, so any change to a message or to the order of steps shows up
  // here. Positions count from 0: leaf 1 with its length takes characters 1 to 6, so the loop
  // resumes at the comma at 7. The "len is 4" counts the characters of "-0.5".
  EXPECT_EQ(p.out,
            "vec sizes is 10\n"
            "\n\nin parse Tree. Tree is (1:-0.5,2)\n\n"
            "entered insert subtree. Allocated a father with id 0\n"
            "looking at char 1: 1\n"
            "found a start of a name. inserting a leaf\n"
            "in get leaf, starting at 1, char 1\n"
            "found a delimiter : at 2\n"
            "found leaf 1\n"
            "\n\nAt getLen\n\n"
            "Found a negative len at 3\n"
            "digit 4 is 0\n"
            "found a dot at 5\n"
            "digit 6 is 5, \n"
            "len is 4\n"
            "the string len is -0.5, len is 4\n"
            "len received is -0.500000\n"
            "Negative len was found -0.500000\n"
            "returning a leaf with id 1 and val 1, len: -0.500000 \n"
            "looking at char 7: ,\n"
            "found , inserting son with root id 1 and val 1 under father 0\n"
            "looking at char 8: 2\n"
            "found a start of a name. inserting a leaf\n"
            "in get leaf, starting at 8, char 2\n"
            "found a delimiter ) at 9\n"
            "found leaf 2\n"
            "returning a leaf with id 2 and val 2, len: 0.000000 \n"
            "exited from insertSubtree loop. char is now )\n"
            "\n\nthe tree read:\n"
            "(2:0.0000[2],1:-0.5000[1]):0.0000[0]"
            "\n\nnumber of nodes created 3\n");
  EXPECT_EQ(p.leaves[1]->len, -0.5f);
}

TEST(getLen, ReadsSignDigitsAndDotAndStopsAfterThem) {
  // Position enters on the colon and leaves on the first character that is not part of the number.
  // For ":0.5," that is the comma at 4, for ":12" the terminator at 3, and for ":1e-3" the e at 2,
  // since exponents are not read.
  struct {
    const char *text;
    double value;
    int end;
    // The message depends on the value, not on the minus sign: "-7" prints it, while "-0.00" and a
    // lone "-" do not.
    bool negativeLine;
  } cases[] = {
      {":0.5,", 0.5, 4, false},
      {":-0.00,", -0.0, 6, false},
      {":12", 12, 3, false},
      {":5.)", 5, 3, false},
      {":.25(", 0.25, 4, false},
      {":-7", -7, 3, true},
      // A length text without a number reads as 0.
      {":,", 0, 1, false},
      {":-,", 0, 2, false},
      {":.)", 0, 2, false},
      {":-.", 0, 3, false},
      {":1e-3", 1, 2, false},
  };
  for (const auto &c : cases) {
    int position = 0;
    // A start value that no row expects, so a result that was never assigned cannot pass.
    double value = 1234;
    std::string out = captureStdout([&] { value = getLen(c.text, &position); });
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(position, c.end) << c.text;
    EXPECT_EQ(out.find("Negative len was found") != std::string::npos, c.negativeLine) << c.text;
  }
}

TEST(parseTree, IgnoresTheTailAfterTheRootAndReadsLabelsAsAtoiDoes) {
  // Parsing ends at the parenthesis that closes the root, so even the unbalanced "x((" behind it
  // does no harm.
  for (const char *text : {"((1,2),3);", "((1,2),3):0.0", "((1,2),3)x(("}) {
    parsed p = parse(text, 3);
    EXPECT_EQ(newick(p.root), "(3,(2,1))") << text;
    EXPECT_EQ(p.root->len, 0.0f) << text;
  }
  // Conversion stops at the first character that is not a digit, so "12abc" is 12 and "1 " is 1.
  // Here max_taxa is 12, which gives 16 entries and leaves room for index 12.
  EXPECT_EQ(newick(parse("(12abc,3)", 12).root), "(3,12)");
  EXPECT_EQ(newick(parse("(1 ,2)", 2).root), "(2,1)");
  // A repeated label: the later leaf is the one in the table.
  parsed twice = parse("(1,1)", 1);
  // Both leaves stay in the tree with their own ids; only the table entry is overwritten.
  EXPECT_EQ(withIds(twice.root), "(1#2,1#1)#0");
  EXPECT_EQ(twice.leaves[1]->id, 2);
}

TEST(parseTreeOld, HasNoLengths) {
  // The older grammar does not end a label at a colon. It takes "1:0.5" whole as the label, which
  // converts to 1, and the length stays 0.
  parsed p = parse("(1:0.5,2)", 2, true);
  EXPECT_EQ(withIds(p.root), "(2#2,1#1)#0");
  EXPECT_EQ(p.leaves[1]->len, 0.0f);
  EXPECT_NE(p.out.find("found leaf 1:0.5\n"), std::string::npos);
  EXPECT_NE(p.out.find("returning a leaf with id 1 and val 1 \n"), std::string::npos);
  EXPECT_EQ(parse("((1,2),3)", 3, true).counter, 5);

  // After a subtree there is no label to swallow the colon, so it is met as a character of its own
  // and ends the process.
  childResult r = parseInChild("((1,2):0.5,3)", 3, true);
  EXPECT_EQ(r.exitCode, EXIT_LEAF_SON);
  EXPECT_TRUE(endsWith(r.out, "ERROR ERROR: invalid character :\n")) << r.out;
}

TEST(parseTree, MalformedTextsEndTheProcess) {
  // The pairs sit on either side of each limit: 98 characters for a label and 99 for a length. The
  // labels begin with "1" followed by letters, so they convert to 1 and fit the table whatever
  // their length.
  std::string label98 = "1" + std::string(97, 'a'), label99 = "1" + std::string(98, 'a');
  std::string length99 = "0." + std::string(97, '5'), length100 = "0." + std::string(98, '5');
  struct {
    std::string text;
    // This also sizes the table, as the larger of the text length and max_taxa + 4. With 1,
    // "(4,1)" hits the last of 5 entries and "(7,1)" falls outside; "(99999999999,1)" has 15
    // characters, hence 15 entries.
    int max_taxa, exitCode;
    // Held as a std::string because two messages contain a null character. Their explicit length
    // 33 is 31 characters of text, the null and the newline; without it the string would stop at
    // the null.
    std::string message;  // the end of the output; empty when the text parses
  } cases[] = {
      {"1,2", 2, EXIT_BAD_INPUT, "ERROR ERROR: invalid tree 1,2\n"},
      {"", -1, EXIT_BAD_INPUT, "ERROR ERROR: invalid tree \n"},
      {"(1:1e-3,2)", 2, EXIT_LEAF_SON, "ERROR ERROR: invalid character e\n"},
      {"(1, 2)", 2, EXIT_LEAF_SON, "ERROR ERROR: invalid character  \n"},
      {"(1,-2)", 2, EXIT_LEAF_SON, "ERROR ERROR: invalid character -\n"},
      {"(1,;2)", 2, EXIT_LEAF_SON, "ERROR ERROR: invalid character ;\n"},
      {"(1:0.5:3,2)", 3, EXIT_LEAF_SON, "ERROR ERROR: invalid character :\n"},
      // The terminator met inside the root is printed as it is.
      {"((1,2),3", 3, EXIT_LEAF_SON, std::string("ERROR ERROR: invalid character \0\n", 33)},
      {"(1", 1, EXIT_LEAF_SON, std::string("ERROR ERROR: invalid character \0\n", 33)},
      // An empty child is never attached.
      {"()", 0, EXIT_BAD_INPUT, "ERROR ERROR: empty child before the ')' at 1\n"},
      {"(,1)", 1, EXIT_BAD_INPUT, "ERROR ERROR: empty child before the ',' at 1\n"},
      {"(1,)", 1, EXIT_BAD_INPUT, "ERROR ERROR: empty child before the ')' at 3\n"},
      {"(1,,2)", 2, EXIT_BAD_INPUT, "ERROR ERROR: empty child before the ',' at 3\n"},
      {"((1,2),())", 2, EXIT_BAD_INPUT, "ERROR ERROR: empty child before the ')' at 8\n"},
      // Nor is a child dropped for lack of a comma.
      {"((1,2)(3,4))", 4, EXIT_BAD_INPUT,
       "ERROR ERROR: no ',' before the child that starts at 6\n"},
      {"((1,2)5,3)", 5, EXIT_BAD_INPUT, "ERROR ERROR: no ',' before the child that starts at 6\n"},
      {"(1(2,3))", 3, EXIT_BAD_INPUT, "ERROR ERROR: no ',' before the child that starts at 2\n"},
      {"(1:0.5(2,3))", 3, EXIT_BAD_INPUT,
       "ERROR ERROR: no ',' before the child that starts at 6\n"},
      // Labels and lengths fit their buffers or are refused.
      {"(" + label98 + ",2)", 2, 0, ""},
      {"(" + label99 + ",2)", 2, EXIT_BAD_INPUT,
       "ERROR ERROR: leaf label at 1 is longer than 98 characters\n"},
      {"(1:" + length99 + ",2)", 2, 0, ""},
      {"(1:" + length100 + ",2)", 2, EXIT_BAD_INPUT,
       "ERROR ERROR: length at 2 is longer than 99 characters\n"},
      {"(1:" + std::string(99, '9') + ",2)", 2, 0, ""},
      // Every label lands inside the leaf table.
      {"(7,1)", 1, EXIT_BAD_INPUT, "ERROR ERROR: leaf 7 is outside the leaf table of 5 entries\n"},
      {"(4,1)", 1, 0, ""},
      {"(99999999999,1)", 3, EXIT_BAD_INPUT,
       "ERROR ERROR: leaf 99999999999 is outside the leaf table of 15 entries\n"},
  };
  for (const auto &c : cases) {
    childResult r = parseInChild(c.text, c.max_taxa);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.text;
    // Accepted rows check the exit code alone, since their output ends with the ordinary trace.
    if (c.exitCode != 0) {
      EXPECT_TRUE(endsWith(r.out, c.message)) << c.text << "\n" << r.out;
    }
  }
}

TEST(parseTree, NestingIsBoundedBelowTheRoot) {
  // Builds one pair of parentheses for the root and one for each level below it, around a single
  // leaf.
  auto nested = [](int levels) {
    return std::string(levels + 1, '(') + "1" + std::string(levels + 1, ')');
  };
  // At the limit of 10000 levels there are 10001 inner nodes and one leaf, hence 10002 nodes. The
  // numbers in the messages are written out, so they must change along with kMaxNewickDepth.
  childResult deepest = parseInChild(nested(kMaxNewickDepth), 1);
  EXPECT_EQ(deepest.exitCode, 0);
  EXPECT_TRUE(endsWith(deepest.out, "number of nodes created 10002\n"));
  // One level more gives 10002 opening parentheses, and the refused one is the last, at position
  // 10001 counted from 0.
  childResult tooDeep = parseInChild(nested(kMaxNewickDepth + 1), 1);
  EXPECT_EQ(tooDeep.exitCode, EXIT_BAD_INPUT);
  EXPECT_TRUE(
      endsWith(tooDeep.out, "ERROR ERROR: tree nested deeper than 10000 levels at 10001\n"));
}

// The address checker reserves its own address space, so the limit that makes
// the table's allocation fail is set only in the plain build.
TEST(parseTree, ALeafTableThatCannotBeHadEndsTheProcess) {
  childResult r = runChild([] {
#if !defined(__SANITIZE_ADDRESS__)
    // The limit is 4 GiB, while 2147483651 pointers of 8 bytes need about 16 GiB. It is set inside
    // the child, so the test process keeps its own limits.
    struct rlimit limit = {1ULL << 32, 1ULL << 32};
    setrlimit(RLIMIT_AS, &limit);
#endif
    treeNode **leaves = nullptr;
    int counter = 0;
    parseTree("(1,2)", INT_MAX, &leaves, &counter);
  });
  // A prefix check that holds in both builds, as the size is printed before the table is
  // requested. INT_MAX + 4 does not fit an int, so the sum has to be formed in a wider type.
  EXPECT_EQ(r.out.rfind("vec sizes is 2147483651\n", 0), 0u) << r.out.substr(0, 100);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(r.exitCode, EXIT_BAD_INPUT);
  EXPECT_TRUE(endsWith(r.out, "ERROR RROR ERROR: Calloc for space 8 failed\n")) << r.out;
#endif
}

namespace {

// Reads `path` with readTree in a child, which reports the figures and the
// tree on a last line of its own.
childResult readInChild(const std::string &path) {
  return runChild([&] {
    treeNode **leaves = nullptr;
    // The figures start at values the tests can recognise. The expected lines still show -1 for
    // the longest edge after files without lengths.
    int pn_taxa = 0, max_taxa = -1, counter = 0;
    double max_edgeLen = -1.0;
    treeNode *root =
        readTree(path.c_str(), nullptr, &leaves, &pn_taxa, &max_taxa, &max_edgeLen, &counter);
    // The leading newline gives the result a line of its own whatever was printed last, so tests
    // can match it at the end of the output.
    printf("\nRESULT %d %d %g %s\n", pn_taxa, max_taxa, max_edgeLen, newick(root).c_str());
  });
}

}  // namespace

TEST(readTree, JoinsTheLinesOfAFile) {
  scratchDir dir;
  std::string path = dir.file("tree.txt");
  // A line break inside the tree, the same without a final newline, and the tree on one line must
  // all give the same joined text and result.
  for (const char *content : {"((1,2),\n3);\n", "((1,2),\n3);", "((1,2),3);\n"}) {
    writeFile(path, content);
    childResult r = readInChild(path);
    EXPECT_EQ(r.exitCode, 0) << content;
    EXPECT_TRUE(endsWith(r.out, "\n\n\nNumber of species is 3 \n\n\nRESULT 3 3 -1 (3,(2,1))\n"))
        << r.out;
    EXPECT_NE(r.out.find("\ntree: ((1,2),3);\n"), std::string::npos) << r.out;
  }
  writeFile(path, "((1,2),\n3);\n");
  // Finding the text at position 0 makes this a prefix check on the reader's trace up to the
  // joined tree. The size 12 counts both newlines.
  EXPECT_EQ(readInChild(path).out.rfind(
                "IN readree for tree file " + path + "\nsize for file " + path +
                    ": 12\nNot feof\nfound a newline at the end\nLine read  ((1,2),\ntree ((1,2),\n"
                    "Not feof\nfound a newline at the end\nLine read  3);\ntree ((1,2),3);\n"
                    "Not feof\nEOF reached\ntree: ((1,2),3);\n",
                0),
            0u);
  // Without a final newline the last line is read together with the end of the file, so the joined
  // tree is printed at once, with no further "Not feof" round in between.
  writeFile(path, "((1,2),\n3);");
  EXPECT_NE(readInChild(path).out.find("Line read  3);\ntree ((1,2),3);\ntree: "),
            std::string::npos);
}

TEST(readTree, OnlyTheFirstOfSeveralTreesIsParsedButAllAreCounted) {
  scratchDir dir;
  writeFile(dir.file("two.txt"), "(1,2);\n(3,(4,5));\n");
  // Counting runs over the whole joined text: labels 1 to 5 and the 0 make 6 taxa with 5 as the
  // largest. The parser stops where the first root closes, so the tree has only leaves 1 and 2.
  childResult r = readInChild(dir.file("two.txt"));
  EXPECT_EQ(r.exitCode, 0);
  // The ";" between the trees reads as a leaf with taxon 0.
  EXPECT_TRUE(endsWith(r.out, "RESULT 6 5 -1 (2,1)\n")) << r.out;
}

TEST(readTree, FilesThatHoldNoTreeOrCannotBeRead) {
  scratchDir dir;
  writeFile(dir.file("empty.txt"), "");
  // An empty file passes the reader, and it is the parser that refuses the empty text.
  childResult empty = readInChild(dir.file("empty.txt"));
  EXPECT_EQ(empty.exitCode, EXIT_BAD_INPUT);
  EXPECT_NE(empty.out.find("Not feof\nEOF reached\ntree: \n"), std::string::npos) << empty.out;
  EXPECT_TRUE(endsWith(empty.out, "ERROR ERROR: invalid tree \n")) << empty.out;

  childResult missing = readInChild(dir.file("none.txt"));
  // A file that cannot be opened ends with a different exit code from one with bad content, so the
  // two must not be merged.
  EXPECT_EQ(missing.exitCode, EXIT_RUN_DONE);
  EXPECT_TRUE(endsWith(missing.out, "open for " + dir.file("none.txt") + " failed\n"));

  writeFile(dir.file("open.txt"), "((1,2),\n3\n");
  // Two parentheses open and one closes, which leaves the balance of 1 in the message. This
  // refusal has its own wording, distinct from the parser's.
  childResult open = readInChild(dir.file("open.txt"));
  EXPECT_EQ(open.exitCode, EXIT_BAD_INPUT);
  EXPECT_TRUE(
      endsWith(open.out, "ERROR ERROR ERROR: invalid tree ((1,2),3\n\nBalance 1 at the end\n"));

  // A file too long for the reader's positions is refused before anything is
  // allocated; a sparse file takes no room on the disk.
  std::string huge = dir.file("huge.txt");
  writeFile(huge, "");
  // The size is 2147483648, one more than the largest int. The file must exist before it can be
  // extended, hence the empty write, and the check is an ASSERT because the rest means nothing
  // without that size.
  ASSERT_EQ(truncate(huge.c_str(), 1LL << 31), 0);
  childResult tooLong = readInChild(huge);
  EXPECT_EQ(tooLong.exitCode, EXIT_BAD_INPUT);
  EXPECT_TRUE(endsWith(tooLong.out,
                       "ERROR ERROR: tree file " + huge + " of 2147483648 bytes is too long\n"))
      << tooLong.out;
}
