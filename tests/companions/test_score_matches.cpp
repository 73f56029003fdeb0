// tavrin-score genes=: a tree none of whose leaves is a taxon of the gene
// trees is refused, naming a few of each; one of whose leaves fewer than half
// are gets a warning and is scored; and with map= the tree's leaves must be
// the map's ids, which the message about a leaf that is no id says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companions/tool_run.h"
#include "test_util.h"

namespace {

const char kGenes[] = "((a,b),(c,d));\n((a,c),(b,e));\n((a,b),(c,(d,e)));\n";
const char kMap[] = "0\ta\n1\tb\n2\tc\n3\td\n4\te\n";

TEST(tavrinScoreMatches, RefusesATreeWithoutATaxonAndWarnsBelowHalf) {
  struct row {
    const char *what;
    const char *tree;
    bool map;
    int exitCode;
    std::string err;  // the whole of standard error
  };
  const row rows[] = {
      {"no name matches", "((x,y),(z,w));", false, 8,
       "tavrin-score: no leaf of t.tre is a taxon of g.tre: the tree's leaves are 'x', 'y', "
       "'z', ... (4 in all), the gene trees' taxa 'a', 'b', 'c', ... (5 in all)\n"},
      {"ids without map=", "((0,1),2);", false, 8,
       "tavrin-score: no leaf of t.tre is a taxon of g.tre: the tree's leaves are '0', '1', '2' "
       "(3 in all), the gene trees' taxa 'a', 'b', 'c', ... (5 in all); if the tree's leaves "
       "are ids, give map= with the ids of the gene trees' taxa\n"},
      {"no id matches with map=", "((7,8),(9,10));", true, 8,
       "tavrin-score: no leaf of t.tre is the id of a taxon of g.tre: the tree's leaves are "
       "'7', '8', '9', ... (4 in all), the gene trees' taxa 0 ('a'), 1 ('b'), 2 ('c'), ... (5 "
       "in all); with genes=, map= gives the ids of the gene trees' taxa, which the tree's "
       "leaves must be\n"},
      {"names with map=", "(('Amber fox',b),(c,d));", true, 8,
       "tavrin-score: t.tre: leaf 'Amber fox' is not a species id: with genes=, map= gives the "
       "ids of the gene trees' taxa, and the tree's leaves must be those ids (without map=, the "
       "leaves are matched to the gene trees' names)\n"},
      {"two of five names", "((a,x),(y,z),b);", false, 0,
       "tavrin-score: warning: only 2 of the 5 leaves of t.tre match a taxon of g.tre; the "
       "others are left out of the score\n"},
      {"two of five ids with map=", "((0,7),(8,9),1);", true, 0,
       "tavrin-score: warning: only 2 of the 5 leaves of t.tre match the id of a taxon of g.tre; "
       "the others are left out of the score\n"},
      {"half is enough", "((a,x),(y,b));", false, 0, ""},
      {"every name", "((a,b),(c,(d,e)));", false, 0, ""},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    scratchDir dir;
    writeFile(dir.file("t.tre"), c.tree);
    writeFile(dir.file("g.tre"), kGenes);
    writeFile(dir.file("m.map"), kMap);
    writeFile(dir.file("s.tre"), "earlier\n");
    std::vector<std::string> args = {"tree=t.tre", "genes=g.tre", "support=s.tre"};
    if (c.map) args.push_back("map=m.map");
    toolResult r = runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir.path, args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.err, c.err);
    if (c.exitCode != 0) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(readFile(dir.file("s.tre")), "earlier\n");
    } else {
      EXPECT_EQ(r.out.rfind("quartets: 7\n", 0), 0u) << r.out;
      EXPECT_NE(readFile(dir.file("s.tre")), "earlier\n");
    }
  }
}

}  // namespace
