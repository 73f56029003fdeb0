// tavrin-draw as a real process: the quick start's support tree drawn with
// its table as tooltips, its keys, its one line on standard output, and its
// refusals (usage 2, bad input 8, output 9) that leave an earlier picture as
// it was; and the tooltips of a table on a tree rooted on the branch a row
// describes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companions/draw.h"
#include "companions/tool_run.h"
#include "test_util.h"
#include "tree/svg_reading.h"

namespace {

// Runs the drawing tool on files in dir; the tests pass bare names such as tree=s.tre and expect
// them to be looked up there.
toolResult runDraw(const std::string &dir, const std::vector<std::string> &args) {
  return runTool(TAVRIN_DRAW_BIN, "tavrin-draw", dir, args);
}

// Without a line end, find gives npos and substr returns the whole text, so a one-line message
// without a newline works too.
std::string firstLine(const std::string &text) { return text.substr(0, text.find('\n')); }

// Two processes in sequence: tavrin writes s.tre and s.tsv from the example gene trees, then the
// drawing tool reads both. The tooltips are therefore checked on a table as the main program
// writes it, not on one typed in here.
TEST(tavrinDraw, DrawsTheSupportTreeWithItsTableAsTooltips) {
  scratchDir dir;
  toolResult made = runTool(TAVRIN_BIN, "tavrin", dir.path,
                            {std::string("genes=") + TAVRIN_EXAMPLES + "/genes.tre",
                             "otre=genes.tre", "support=s.tre", "table=s.tsv"});
  // An assertion rather than an expectation, because every later step reads the files of this run.
  ASSERT_EQ(made.exitCode, 0) << made.out;
  toolResult r = runDraw(dir.path, {"tree=s.tre", "table=s.tsv", "out=s.svg"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
  // weak branch count between this prefix and the tail below is left unchecked.
  EXPECT_EQ(r.out.rfind("drew 10 leaves, ", 0), 0u) << r.out;
  EXPECT_TRUE(endsWith(r.out, ", rectangular, lengths\n")) << r.out;

  // Every row's tooltip on the branch it describes; only those branches
  // have a table tooltip.
  std::string tsv = readFile(dir.file("s.tsv"));
  // Counts line ends less the header's, which relies on the last row ending in a newline. For
  // example, a header and seven rows give 8 - 1 = 7.
  size_t rows = (size_t)std::count(tsv.begin(), tsv.end(), '\n') - 1;
  svgPage page = readSvgPage(readFile(dir.file("s.svg")));
  ASSERT_TRUE(page.ok) << page.error;
  // Counts the branches whose title carries table values, recognised by "pp1 "; each of them must
  // show pp2 and length as well.
  size_t tipped = 0;
  for (const auto &b : page.branches)
    if (b.second.title.find("pp1 ") != std::string::npos) {
      tipped++;
      EXPECT_NE(b.second.title.find(", pp2 "), std::string::npos);
      EXPECT_NE(b.second.title.find(", length "), std::string::npos);
    }
  // With this and the next bound, a table of 7 rows allows 7 or 8 tipped branches: fewer means a
  // row was lost, more means a branch got a tooltip without a row.
  EXPECT_GE(tipped, rows);
  EXPECT_LE(tipped, rows + 1);  // the branch through a two-son root is drawn twice

  // The keys that change the drawing change the line.
  struct keyRow {
    std::vector<std::string> args;
    // Searched for anywhere in the output line, so leaf and weak branch counts do not matter here.
    const char *tail;
  } keyRows[] = {
      {{"layout=circular"}, ", circular, lengths"},
      {{"lengths=no"}, ", rectangular, cladogram"},
      {{"layout=rectangular", "lengths=yes", "weak=0"}, ", rectangular, lengths"},
  };
  // Every pass writes k.svg again, so from the second pass on the tool also has to replace an
  // existing picture.
  for (const keyRow &k : keyRows) {
    std::vector<std::string> args = {"tree=s.tre", "out=k.svg"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    toolResult got = runDraw(dir.path, args);
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_NE(got.out.find(k.tail), std::string::npos) << got.out;
    EXPECT_TRUE(readSvgPage(readFile(dir.file("k.svg"))).ok);
  }
  // No support value is below 0, so the count must be 0 whatever supports the tree holds.
  toolResult none = runDraw(dir.path, {"tree=s.tre", "out=k.svg", "weak=0"});
  EXPECT_NE(none.out.find(" 0 weak branches (support below 0)"), std::string::npos) << none.out;
}

// Calls the table code directly, without a process, so that the tooltip of each node can be
// compared by index.
TEST(tavrinDraw, TooltipsReachBothSonsOfATwoSonRootAndNeedTheirColumns) {
  nameTree tree = parsedTree("((a,b)0.9:1,(c,d)0.9:1);");
  supportTable table;
  std::string error;
  ASSERT_TRUE(
      readSupportTable("taxa\tpp1\tpp2\tpp3\tlength\tbootstrap\n"
                       "c,d\t0.9\t0.05\t0.05\t2\t87\n",
                       &table, &error));
  std::vector<std::string> tips;
  ASSERT_TRUE(tooltipsOfTable(tree, table, &tips, &error)) << error;
  const std::string tip = "pp1 0.9, pp2 0.05, pp3 0.05, length 2, bootstrap 87";
  // Tips are indexed by node in pre-order: root 0, (a,b) 1, a 2, b 3, (c,d) 4, c 5, d 6. The row
  // names only c,d, but in the unrooted tree a,b is the other side of that same branch, so nodes 1
  // and 4 both get the tip.
  EXPECT_EQ(tips, (std::vector<std::string>{"", tip, "", "", tip, "", ""}));

  struct row {
    const char *table;
    const char *error;
  } rows[] = {
      {"name\tpp1\tpp2\tpp3\tlength\n", "line 1: the first column is not taxa"},
      {"taxa\tpp1\tpp2\tlength\n", "line 1: the table has no column pp3"},
      {"taxa\tpp1\tpp2\tpp3\tlength\na,c\t1\t0\t0\t1\n",
       "line 2: the taxa a,c are not one side of any branch of the tree"},
      {"taxa\tpp1\tpp2\tpp3\tlength\na,b\t1\t0\t0\t1\na b\t1\t0\t0\t1\n",
       "line 3: the taxa field 'a b' is not a list of names"},
  };
  for (const row &r : rows) {
    ASSERT_TRUE(readSupportTable(r.table, &table, &error)) << r.table;
    EXPECT_FALSE(tooltipsOfTable(tree, table, &tips, &error)) << r.table;
    EXPECT_EQ(error, r.error);
  }
}

TEST(tavrinDraw, RefusesAndLeavesAnEarlierPictureAsItWas) {
  // The quotes keep the space inside one name. The row fits trees that group 'c d' with e, and is
  // refused on ((a,b),(c,d)), which has no such leaves.
  const char *kTable = "taxa\tpp1\tpp2\tpp3\tlength\n'c d',e\t1\t0\t0\t1.5\n";
  struct row {
    std::vector<std::string> args;
    const char *tree;
    // A bad weak= value ends in 8 like bad input, whereas a bad layout= or lengths= ends in 2.
    int exitCode;
    const char *firstLine;
  } rows[] = {
      {{"out=out.svg"}, "((a,b),('c d',e));", 2, "tavrin-draw: tree= needs the tree file to read"},
      {{"tree=t"},
       "((a,b),('c d',e));",
       2,
       "tavrin-draw: out= needs the name of the SVG file to write"},
      {{"tree=t", "out=out.svg", "layout=round"},
       "((a,b),('c d',e));",
       2,
       "tavrin-draw: layout=round is neither rectangular nor circular"},
      {{"tree=t", "out=out.svg", "lengths=maybe"},
       "((a,b),('c d',e));",
       2,
       "tavrin-draw: lengths=maybe is neither yes nor no"},
      {{"tree=t", "out=out.svg", "colour=red"},
       "((a,b),('c d',e));",
       2,
       "tavrin-draw: unknown argument: colour=red"},
      {{"tree=t", "out=./t"},
       "((a,b),('c d',e));",
       2,
       "tavrin-draw: out= names an input file: ./t"},
      {{"tree=t", "out=tab", "table=tab"},
       "((a,b),('c d',e));",
       2,
       "tavrin-draw: out= names an input file: tab"},
      {{"tree=t", "out=out.svg", "weak=high"},
       "((a,b),('c d',e));",
       8,
       "tavrin-draw: weak=high is not a support value (a number, 0 or more)"},
      {{"tree=t", "out=out.svg", "weak=-0.5"},
       "((a,b),('c d',e));",
       8,
       "tavrin-draw: weak=-0.5 is not a support value (a number, 0 or more)"},
      {{"tree=t", "out=out.svg", "weak=nan"},
       "((a,b),('c d',e));",
       8,
       "tavrin-draw: weak=nan is not a support value (a number, 0 or more)"},
      {{"tree=none", "out=out.svg"},
       "",
       8,
       "tavrin-draw: cannot open the tree file none: No such file or directory"},
      {{"tree=t", "out=out.svg"},
       "((a,b),(c,d);",
       8,
       "tavrin-draw: t: line 1, column 13: expected ',' or ')', found ';'"},
      {{"tree=t", "out=out.svg"}, "[nothing]\n", 8, "tavrin-draw: t holds no tree"},
      {{"tree=t", "out=out.svg"},
       "((a,b),(c,d));\n((a,c),(b,d));\n",
       8,
       "tavrin-draw: t holds more than one tree (the second starts on line 2); draw one at a time"},
      {{"tree=t", "out=out.svg"},
       "(a);",
       8,
       "tavrin-draw: t: the tree has one leaf; a drawing needs two or more"},
      {{"tree=t", "out=out.svg", "table=tab"},
       "((a,b),(c,d));",
       8,
       "tavrin-draw: tab: line 2: the taxa 'c d',e are not one side of any branch of the tree"},
      {{"tree=t", "out=out.svg", "table=tab"},
       "((a,b),('c d',a));",
       8,
       "tavrin-draw: t: the leaf name a is on two leaves, so the table's rows cannot be matched"},
      {{"tree=t", "out=out.svg", "table=bad"},
       "((a,b),('c d',e));",
       8,
       "tavrin-draw: bad: line 2: 2 fields where the header has 5"},
      {{"tree=t", "out=out.svg", "table=none"},
       "((a,b),('c d',e));",
       8,
       "tavrin-draw: cannot open the support table none: No such file or directory"},
      {{"tree=t", "out=none/out.svg"},
       "((a,b),('c d',e));",
       9,
       "tavrin-draw: ERROR ERROR ERROR: cannot open the output SVG file none/out.svg: No such "
       "file or directory"},
  };
  for (const row &r : rows) {
    // A fresh directory for each row keeps one refusal's leftovers from hiding or causing
    // another's failure.
    scratchDir dir;
    // A row with an empty tree text runs without the file t.
    if (*r.tree != '\0') writeFile(dir.file("t"), r.tree);
    writeFile(dir.file("tab"), kTable);
    // The second line has two fields against five in the header, which is what the table=bad row
    // expects to be reported.
    writeFile(dir.file("bad"), "taxa\tpp1\tpp2\tpp3\tlength\na\t1\n");
    writeFile(dir.file("out.svg"), "earlier\n");
    // Taken after the setup and before the run, so the comparison below also catches a temporary
    // file left behind.
    std::vector<std::string> before = filesIn(dir.path);
    toolResult got = runDraw(dir.path, r.args);
    std::string shown = r.args.back() + " on " + r.tree;
    EXPECT_EQ(got.exitCode, r.exitCode) << shown;
    // Only the message itself is fixed here; text that follows it on standard error is not
    // compared.
    EXPECT_EQ(firstLine(got.err), r.firstLine) << shown;
    // The summary line belongs to a finished drawing, so a refused run must print nothing on
    // standard output.
    EXPECT_EQ(got.out, "") << shown;
    EXPECT_EQ(readFile(dir.file("out.svg")), "earlier\n") << shown;
    EXPECT_EQ(filesIn(dir.path), before) << shown;
  }
  // The table's row matches the tree on the same text, and the earlier
  // picture is then replaced.
  scratchDir dir;
  writeFile(dir.file("t"), "((a,b),('c d',e));");
  writeFile(dir.file("tab"), kTable);
  writeFile(dir.file("out.svg"), "earlier\n");
  toolResult got = runDraw(dir.path, {"tree=t", "table=tab", "out=out.svg"});
  EXPECT_EQ(got.exitCode, 0) << got.err;
  // The tree has no support labels, so nothing falls below the default 0.95. It has no branch
  // lengths either, and the drawing becomes a cladogram without lengths=no being given.
  EXPECT_EQ(got.out,
            "drew 4 leaves, 0 weak branches (support below 0.95), rectangular, cladogram\n");
  // The table has no bootstrap column, so the tip ends after the length, unlike the one with
  // bootstrap 87 above.
  EXPECT_NE(readFile(dir.file("out.svg")).find("<title>pp1 1, pp2 0, pp3 0, length 1.5</title>"),
            std::string::npos);
}

}  // namespace
