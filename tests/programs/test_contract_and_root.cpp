// contract= and root= as real processes, across the tools that take them:
// tavrin genes=, tavrin-quartets and tavrin-score with contract= against the
// same runs on the gene trees edited by hand; the rooted outputs of tavrin
// genes=, mode=fast, tavrin-score and tavrin-names against the unrooted ones
// rooted in the library; and the refusals, which write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "companions/random_gene_sets.h"
#include "companions/tool_run.h"
#include "genetrees/labelled_trees.h"
#include "io/name_tree.h"
#include "io/name_tree_text.h"
#include "reconstruction/run_util.h"
#include "test_util.h"
#include "tree/outgroup.h"

namespace {

// `out` without the lines that start with `prefix`.
std::string without(const std::string &out, const std::string &prefix) {
  std::istringstream lines(out);
  std::string line, kept;
  while (std::getline(lines, line))
    if (line.rfind(prefix, 0) != 0) kept += line + "\n";
  return kept;
}

const char kContracted[] = "gene-tree branches contracted (support below ";

// The one line that starts with `prefix`, or "none".
std::string lineOf(const std::string &out, const std::string &prefix) {
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(prefix, 0) == 0) return line;
  return "none";
}

// The tree of the file text `text` rooted at `outgroup` by the library, as a
// file line.
std::string rootedText(const std::string &text, const std::vector<std::string> &outgroup) {
  nameTree rooted;
  std::string error, out;
  EXPECT_TRUE(rootAtOutgroup(readOne(text), outgroup, &rooted, &error)) << text << error;
  writeNameTree(rooted, &out);
  return out + "\n";
}

// The leaves of the first tree of `text`, in their order.
std::vector<std::string> leavesOf(const std::string &text) {
  std::vector<std::string> names;
  for (const nameNode &n : readOne(text).nodes)
    if (n.sons == 0) names.push_back(n.label);
  return names;
}

// The leaves under the first son of the root of the tree `text`: one side of
// its branch.
std::vector<std::string> firstSonSide(const std::string &text) {
  nameTree t = readOne(text);
  std::vector<std::string> side;
  for (size_t v = 1; v < t.nodes.size(); v++) {
    int a = (int)v;
    while (t.nodes[(size_t)a].father > 0) a = t.nodes[(size_t)a].father;
    if (a == 1 && t.nodes[v].sons == 0) side.push_back(t.nodes[v].label);
  }
  return side;
}

std::string joined(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &n : names) text += (text.empty() ? "" : ",") + n;
  return text;
}

}  // namespace

// With contract=, every tool gives what it gives without it on the trees with
// the weak branches taken out by hand, and one more line: how many.
TEST(contractKey, EveryToolAsOnTheTreesEditedByHand) {
  std::mt19937 rng(41);
  int compared = 0;
  for (int c = 0; c < 40; c++) {
    bool percent = c % 2 == 0;
    double below = percent ? (double)(30 + rng() % 5 * 10) : (double)(3 + rng() % 5) / 10;
    std::string value = percent ? std::to_string((int)below) : std::to_string(below).substr(0, 3);
    std::string full, byHand;
    long long weak = 0;
    for (int t = 0, trees = 3 + (int)(rng() % 8); t < trees; t++) {
      labelledTree tree;
      randomTree(&rng, 3 + (int)(rng() % 9), rng() % 3 == 0, percent, below, &tree);
      full += tree.full;
      byHand += tree.byHand;
      weak += tree.weak;
    }
    scratchDir dir;
    writeFile(dir.file("full.tre"), full);
    writeFile(dir.file("hand.tre"), byHand);
    std::string line = kContracted + value + "): " + std::to_string(weak);

    runResult a = runTavrin(dir.path, {"genes=full.tre", "otre=a.tre", "table=a.tsv",
                                       "contract=" + value, "threads=2"});
    runResult b = runTavrin(dir.path, {"genes=hand.tre", "otre=b.tre", "table=b.tsv", "threads=2"});
    ASSERT_EQ(a.exitCode, b.exitCode) << c << "\n" << a.out << b.out;
    if (a.exitCode == 0) {
      compared++;
      EXPECT_EQ(lineOf(a.out, kContracted), line) << c;
      std::string handOut = maskTimes(b.out);
      handOut.replace(handOut.find("hand.tre"), 8, "full.tre");
      EXPECT_EQ(without(maskTimes(a.out), kContracted), handOut) << c;
      EXPECT_EQ(readFile(dir.file("a.tre")), readFile(dir.file("b.tre"))) << c;
      EXPECT_EQ(readFile(dir.file("a.tsv")), readFile(dir.file("b.tsv"))) << c;

      toolResult sa = runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir.path,
                              {"tree=a.tre", "genes=full.tre", "contract=" + value});
      toolResult sb =
          runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir.path, {"tree=a.tre", "genes=hand.tre"});
      ASSERT_EQ(sa.exitCode, 0) << sa.err;
      EXPECT_EQ(sa.out, sb.out + line + "\n") << c;
    }
    toolResult qa = runTool(TAVRIN_QUARTETS_BIN, "tavrin-quartets", dir.path,
                            {"genes=full.tre", "qrtt=a.qrt", "map=a.map", "contract=" + value});
    toolResult qb = runTool(TAVRIN_QUARTETS_BIN, "tavrin-quartets", dir.path,
                            {"genes=hand.tre", "qrtt=b.qrt", "map=b.map"});
    ASSERT_EQ(qa.exitCode, qb.exitCode) << c << qa.err << qb.err;
    if (qa.exitCode == 0) {
      EXPECT_EQ(qa.out, qb.out + line + "\n") << c;
      EXPECT_EQ(readFile(dir.file("a.qrt")), readFile(dir.file("b.qrt"))) << c;
      EXPECT_EQ(readFile(dir.file("a.map")), readFile(dir.file("b.map"))) << c;
    }
    if (HasFailure()) return;
  }
  EXPECT_GE(compared, 30);
}

// root= on tavrin genes=: the tree is the unrooted run's tree rooted at the
// outgroup, the support tree and the table are tavrin-score's with the same
// root=, and every other line is the unrooted run's.
TEST(rootKey, GeneRunAsTheUnrootedRunRooted) {
  std::mt19937 rng(8);
  for (int c = 0; c < 12; c++) {
    scratchDir dir;
    writeFile(dir.file("g.tre"), randomGeneSet(&rng, 6 + (int)(rng() % 20), 4 + (int)(rng() % 8)));
    runResult plain = runTavrin(dir.path, {"genes=g.tre", "otre=u.tre"});
    if (plain.exitCode != 0) continue;
    std::string unrooted = readFile(dir.file("u.tre"));
    std::vector<std::string> names = leavesOf(unrooted);
    // The last taxon alone, or the first son's side of the written root.
    std::vector<std::string> outgroup = {names.back()};
    if (c % 2 == 1) outgroup = firstSonSide(unrooted);
    std::string root = "root=" + joined(outgroup);
    runResult r = runTavrin(
        dir.path, {"genes=g.tre", "otre=r.tre", "support=s.tre", "table=t.tsv", root, "threads=3"});
    ASSERT_EQ(r.exitCode, 0) << root << "\n" << r.out;
    std::string rooted = readFile(dir.file("r.tre"));
    EXPECT_EQ(rooted, rootedText(unrooted, outgroup)) << root;
    EXPECT_EQ(maskTimes(r.out), maskTimes(plain.out)) << root;
    toolResult s = runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir.path,
                           {"tree=u.tre", "genes=g.tre", "support=s2.tre", "table=t2.tsv", root});
    ASSERT_EQ(s.exitCode, 0) << s.err;
    EXPECT_EQ(readFile(dir.file("s.tre")), readFile(dir.file("s2.tre"))) << root;
    EXPECT_EQ(readFile(dir.file("t.tsv")), readFile(dir.file("t2.tsv"))) << root;
    // The support tree has the rooted tree's shape, and the table's first
    // row, the branch through the root, lists the outgroup when it is no leaf.
    EXPECT_EQ(leavesOf(readFile(dir.file("s.tre"))), leavesOf(rooted)) << root;
    std::string table = readFile(dir.file("t.tsv"));
    size_t row = table.find('\n') + 1;
    if (outgroup.size() > 1 && outgroup.size() + 1 < names.size() && row < table.size()) {
      std::vector<std::string> listed;
      std::string taxa = table.substr(row, table.find('\t', row) - row);
      std::vector<std::string> want = leavesOf(rooted);
      want.resize(outgroup.size());
      for (std::string &name : want) name = newickLabel(name);
      EXPECT_EQ(taxa, joined(want)) << root;
    }
  }
}

// The table's sides follow the root: each row lists the clade below its
// branch, which without root= may be the other side.
TEST(rootKey, TableListsTheCladeBelowEachBranch) {
  scratchDir dir;
  writeFile(dir.file("t.tre"), "(((a,b),c),(d,(e,(f,g))));\n");
  writeFile(dir.file("g.tre"),
            "(((a,b),c),(d,(e,(f,g))));\n(((a,b),c),(d,(e,(f,g))));\n((a,(b,c)),(d,(e,(f,g))));\n");
  toolResult u = runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir.path,
                         {"tree=t.tre", "genes=g.tre", "table=u.tsv"});
  toolResult r = runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir.path,
                         {"tree=t.tre", "genes=g.tre", "table=r.tsv", "support=r.tre", "root=g"});
  ASSERT_EQ(u.exitCode, 0) << u.err;
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(u.out, r.out);
  auto firstColumn = [](const std::string &table) {
    std::istringstream lines(table);
    std::string line, column;
    std::getline(lines, line);
    while (std::getline(lines, line)) column += line.substr(0, line.find('\t')) + " ";
    return column;
  };
  EXPECT_EQ(firstColumn(readFile(dir.file("u.tsv"))), "a,b,c a,b e,f,g f,g ");
  EXPECT_EQ(firstColumn(readFile(dir.file("r.tsv"))), "e,d,a,b,c d,a,b,c a,b,c a,b ");
  std::string support = readFile(dir.file("r.tre"));
  EXPECT_EQ(support.substr(0, 3), "(g,") << support;
}

// root= on mode=fast (ids) and on tavrin-names: the unrooted tree rooted in the
// library.  The default run ignores root= as it ignores every key it does not
// know.
TEST(rootKey, FastModeNamesAndTheDefaultRun) {
  scratchDir dir;
  runTool(TAVRIN_SIM_BIN, "tavrin-sim", dir.path,
          {"species=30", "genes=40", "gtre=g.tre", "otre=model.tre", "seed=5"});
  toolResult q = runTool(TAVRIN_QUARTETS_BIN, "tavrin-quartets", dir.path,
                         {"genes=g.tre", "qrtt=q.qrt", "map=m.map"});
  ASSERT_EQ(q.exitCode, 0) << q.err;

  runResult d = runTavrin(dir.path, {"qrtt=q.qrt", "otre=d.tre"});
  runResult dr = runTavrin(dir.path, {"qrtt=q.qrt", "otre=dr.tre", "root=3,4"});
  ASSERT_EQ(d.exitCode, 0);
  EXPECT_EQ(readFile(dir.file("dr.tre")), readFile(dir.file("d.tre")));
  EXPECT_EQ(maskTimes(dr.out), maskTimes(d.out));

  runResult f = runTavrin(dir.path, {"qrtt=q.qrt", "mode=fast", "otre=f.tre", "threads=2"});
  ASSERT_EQ(f.exitCode, 0) << f.out;
  std::string unrooted = readFile(dir.file("f.tre"));
  std::vector<std::string> ids = leavesOf(unrooted);
  std::vector<std::string> outgroup = {ids[ids.size() / 2]};
  runResult fr = runTavrin(
      dir.path, {"qrtt=q.qrt", "mode=fast", "otre=fr.tre", "threads=2", "root=0" + outgroup[0]});
  ASSERT_EQ(fr.exitCode, 0) << fr.out;
  EXPECT_EQ(readFile(dir.file("fr.tre")), rootedText(unrooted, outgroup));
  EXPECT_EQ(maskTimes(fr.out), maskTimes(f.out));

  // tavrin-score's quartet route: the same counts, the support tree rooted.
  std::vector<std::string> side = firstSonSide(readFile(dir.file("d.tre")));
  toolResult s = runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir.path,
                         {"tree=d.tre", "qrtt=q.qrt", "support=s.tre", "table=s.tsv"});
  toolResult sr = runTool(
      TAVRIN_SCORE_BIN, "tavrin-score", dir.path,
      {"tree=d.tre", "qrtt=q.qrt", "support=sr.tre", "table=sr.tsv", "root=" + joined(side)});
  ASSERT_EQ(sr.exitCode, 0) << sr.err;
  EXPECT_EQ(sr.out, s.out);
  std::string rootedIds = rootedText(readFile(dir.file("d.tre")), side);
  EXPECT_EQ(leavesOf(readFile(dir.file("sr.tre"))), leavesOf(rootedIds));
  // The same branches, each row listing the clade below it.
  std::string rows = readFile(dir.file("sr.tsv")), plainRows = readFile(dir.file("s.tsv"));
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'),
            std::count(plainRows.begin(), plainRows.end(), '\n'));
  EXPECT_EQ(
      rows.substr(rows.find('\n') + 1, rows.find('\t', rows.find('\n')) - rows.find('\n') - 1),
      joined(side));

  // tavrin-names roots after the rewrite, so root= takes the names.
  toolResult n = runTool(TAVRIN_NAMES_BIN, "tavrin-names", dir.path,
                         {"tree=d.tre", "map=m.map", "to=names", "out=n.tre"});
  ASSERT_EQ(n.exitCode, 0) << n.err;
  std::string named = readFile(dir.file("n.tre"));
  side = firstSonSide(named);
  toolResult nr = runTool(TAVRIN_NAMES_BIN, "tavrin-names", dir.path,
                          {"tree=d.tre", "map=m.map", "to=names", "root=" + joined(side)});
  ASSERT_EQ(nr.exitCode, 0) << nr.err;
  EXPECT_EQ(nr.out, rootedText(named, side));
}

// Refusals: the message, the exit code, and the earlier output file as it was.
TEST(contractAndRootKeys, RefusalsWriteNothing) {
  struct refusal {
    const char *name;
    const char *binary;
    const char *program;
    std::vector<std::string> args;
    int exitCode;
    const char *message;  // a piece of standard output (tavrin) or error (the tools)
  };
  const char *g = "genes=g.tre";
  const refusal cases[] = {
      {"genes=: a label that is not a number",
       TAVRIN_BIN,
       "tavrin",
       {g, "otre=out.tre", "contract=0.5", "genes=bad.tre"},
       8,
       "ERROR ERROR ERROR: bad.tre: tree 2 (line 2): support label 'high' is not a number\n"},
      {"genes=: contract= not a number",
       TAVRIN_BIN,
       "tavrin",
       {g, "otre=out.tre", "contract=x"},
       2,
       "contract=x is not a number"},
      {"genes=: every branch contracted",
       TAVRIN_BIN,
       "tavrin",
       {g, "otre=out.tre", "contract=2"},
       8,
       "the gene trees give no quartet"},
      {"genes=: root= not a side",
       TAVRIN_BIN,
       "tavrin",
       {g, "otre=out.tre", "root=a,c"},
       8,
       "ERROR ERROR ERROR: root=a,c: the outgroup is not one side of any branch; the smallest "
       "side holding it is "},
      {"genes=: a taxon not in the tree",
       TAVRIN_BIN,
       "tavrin",
       {g, "otre=out.tre", "root=a,zz"},
       8,
       "ERROR ERROR ERROR: root=a,zz: taxon 'zz' is not in the tree\n"},
      {"genes=: every taxon",
       TAVRIN_BIN,
       "tavrin",
       {g, "otre=out.tre", "root=a,b,c,d,e"},
       8,
       "the outgroup holds every taxon of the tree"},
      {"genes=: a name twice",
       TAVRIN_BIN,
       "tavrin",
       {g, "otre=out.tre", "root=a,b,a"},
       2,
       "root= names 'a' twice"},
      {"genes=: an empty name",
       TAVRIN_BIN,
       "tavrin",
       {g, "otre=out.tre", "root=a,"},
       2,
       "root= holds an empty name"},
      {"genes=: root= empty",
       TAVRIN_BIN,
       "tavrin",
       {g, "otre=out.tre", "root="},
       2,
       "root= needs the outgroup's taxa"},
      {"fast: not an id",
       TAVRIN_BIN,
       "tavrin",
       {"qrtt=q.qrt", "mode=fast", "otre=out.tre", "root=a"},
       2,
       "root=a: 'a' is not a species id"},
      {"fast: an id twice",
       TAVRIN_BIN,
       "tavrin",
       {"qrtt=q.qrt", "mode=fast", "otre=out.tre", "root=1,01"},
       2,
       "root= names species 1 twice"},
      {"fast: not in the tree",
       TAVRIN_BIN,
       "tavrin",
       {"qrtt=q.qrt", "mode=fast", "otre=out.tre", "root=9"},
       8,
       "ERROR ERROR ERROR: root=9: taxon '9' is not in the tree\n"},
      {"fast: not a side",
       TAVRIN_BIN,
       "tavrin",
       {"qrtt=q.qrt", "mode=fast", "otre=out.tre", "root=1,3"},
       8,
       "ERROR ERROR ERROR: root=1,3: the outgroup is not one side of any branch; the smallest "
       "side holding it is 1,2,3 (3 taxa)\n"},
      {"score: contract= without genes=",
       TAVRIN_SCORE_BIN,
       "tavrin-score",
       {"tree=t.tre", "qrtt=q.qrt", "contract=0.5", "support=out.tre"},
       2,
       "contract= is only for genes="},
      {"score: a label that is not a number",
       TAVRIN_SCORE_BIN,
       "tavrin-score",
       {"tree=t.tre", "genes=bad.tre", "contract=0.5", "support=out.tre"},
       8,
       "support label 'high' is not a number"},
      {"score: root= not a side",
       TAVRIN_SCORE_BIN,
       "tavrin-score",
       {"tree=t.tre", "genes=g.tre", "root=a,c", "support=out.tre"},
       8,
       "tavrin-score: t.tre: root=a,c: the outgroup is not one side of any branch; the smallest "
       "side holding it is a,b,c (3 taxa)\n"},
      {"quartets: contract= not a number",
       TAVRIN_QUARTETS_BIN,
       "tavrin-quartets",
       {g, "qrtt=out.tre", "map=m.map", "contract=1,5"},
       2,
       "contract=1,5 is not a number"},
      {"names: root= not a side",
       TAVRIN_NAMES_BIN,
       "tavrin-names",
       {"tree=ids.tre", "map=ids.map", "to=names", "out=out.tre", "root=a,b"},
       8,
       "tavrin-names: ids.tre: tree 2 (line 2): root=a,b: the outgroup is not one side of any "
       "branch"},
      {"names: a name twice",
       TAVRIN_NAMES_BIN,
       "tavrin-names",
       {"tree=ids.tre", "map=ids.map", "to=names", "out=out.tre", "root=a,a"},
       2,
       "root= names 'a' twice"},
  };
  for (const refusal &c : cases) {
    scratchDir dir;
    writeFile(dir.file("g.tre"), "(((a,b)0.9,c)0.8,(d,e)0.7);\n((a,(b,c)0.5)0.6,d,e);\n");
    writeFile(dir.file("bad.tre"), "((a,b),(c,d));\n((a,b)high,(c,d));\n");
    writeFile(dir.file("q.qrt"), "1,2|3,4\n1,2|3,5\n1,2|4,5\n2,3|4,5\n1,3|4,5\n");
    writeFile(dir.file("t.tre"), "(((a,b),c),(d,e));\n");
    writeFile(dir.file("ids.tre"), "((0,1),(2,(3,4)));\n((0,2),(1,(3,4)));\n");
    writeFile(dir.file("ids.map"), "0\ta\n1\tb\n2\tc\n3\td\n4\te\n");
    writeFile(dir.file("out.tre"), "earlier\n");
    int code;
    std::string shown;
    if (std::string(c.program) == "tavrin") {
      runResult r = runTavrin(dir.path, c.args);
      code = r.exitCode;
      shown = r.out;
    } else {
      toolResult r = runTool(c.binary, c.program, dir.path, c.args);
      code = r.exitCode;
      shown = r.err;
    }
    EXPECT_EQ(code, c.exitCode) << c.name << "\n" << shown;
    EXPECT_NE(shown.find(c.message), std::string::npos) << c.name << "\n" << shown;
    EXPECT_EQ(readFile(dir.file("out.tre")), "earlier\n") << c.name;
  }
}
