/*
 * Runs the tavrin-names program as a child process on small files in a scratch directory and
 * checks its exit code, output streams and files. One test turns ids into names and feeds the
 * result back to return to ids; the other goes through a table of bad command lines and inputs,
 * each of which must fail with a set message and leave an existing output file untouched. Both use
 * the same id-to-name map.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companions/names.h"
#include "companions/tool_run.h"
#include "test_util.h"

namespace {

// File names in args are relative to dir, so the tests can write tree=t for a file they put there.
toolResult runNamesTool(const std::string &dir, const std::vector<std::string> &args) {
  return runTool(TAVRIN_NAMES_BIN, "tavrin-names", dir, args);
}

// Without a newline, find gives npos and substr returns the whole text, so empty output gives an
// empty string.
std::string firstLine(const std::string &text) { return text.substr(0, text.find('\n')); }

// Homo sapiens needs quotes for its space, and it's also needs its quote doubled. Id 12 shows that
// a leaf is matched as a whole number, not as 1 followed by 2.
const char kMap[] = "1\tHomo sapiens\n2\tPan\n3\tit's\n4\tGorilla\n5\tPongo\n12\tP_abelii\n";

TEST(tavrinNames, RewritesBothWaysKeepingLengthsAndInternalLabels) {
  scratchDir dir;
  writeFile(dir.path + "/map", kMap);
  // Tavrin's own output, then a tree with lengths, supports and a comment,
  // spread over lines.
  writeFile(dir.path + "/ids.tre",
            "((1,2),((4,5),3));\n[c] ((1:0.5,12:1e-2)95:3,\n(2,3,4),5)root;\n");
  // With no out= the trees go to standard output.
  toolResult r = runNamesTool(dir.path, {"tree=ids.tre", "map=map", "to=names"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Only leaves are replaced: 95 and root label internal nodes and stay. Lengths keep their
  // spelling (1e-2), the comment is dropped, and each tree takes one line.
  const std::string named =
      "(('Homo sapiens',Pan),((Gorilla,Pongo),'it''s'));\n"
      "(('Homo sapiens':0.5,P_abelii:1e-2)95:3,(Pan,'it''s',Gorilla),Pongo)root;\n";
  EXPECT_EQ(r.out, named);

  // The quoted names must now be read back, 'it''s' to 3.
  writeFile(dir.path + "/named.tre", named);
  r = runNamesTool(dir.path, {"tree=named.tre", "map=map", "to=ids", "out=back.tre"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readFile(dir.path + "/back.tre"),
            "((1,2),((4,5),3));\n((1:0.5,12:1e-2)95:3,(2,3,4),5)root;\n");
}

TEST(tavrinNames, RefusesAndLeavesTheOutputAsItWas) {
  struct row {
    std::vector<std::string> args;
    const char *tree;
    // 2 is a bad command line, 8 an input that cannot be read or used, 9 an output that cannot be
    // opened.
    int exitCode;
    const char *firstLine;
  } rows[] = {
      {{"map=map", "to=names", "out=out"},
       "(1,2);",
       2,
       "tavrin-names: tree= needs the tree file to read"},
      {{"tree=t", "to=names", "out=out"},
       "(1,2);",
       2,
       "tavrin-names: map= needs the map file to read"},
      {{"tree=t", "map=map", "out=out"}, "(1,2);", 2, "tavrin-names: to= is missing"},
      {{"tree=t", "map=map", "to=name", "out=out"},
       "(1,2);",
       2,
       "tavrin-names: to=name is neither names nor ids"},
      {{"tree=t", "map=map", "to=names", "out=t"},
       "(1,2);",
       2,
       "tavrin-names: out= names an input file: t"},
      {{"tree=t", "map=map", "to=names", "out=./map"},
       "(1,2);",
       2,
       "tavrin-names: out= names an input file: ./map"},
      {{"tree=t", "map=map", "to=names", "out=out", "colour=red"},
       "(1,2);",
       2,
       "tavrin-names: unknown argument: colour=red"},
      {{"tree=t", "map=map", "to=names", "out"},
       "(1,2);",
       2,
       "tavrin-names: an argument is not key=value: out"},
      {{"tree=none", "map=map", "to=names", "out=out"},
       "(1,2);",
       8,
       "tavrin-names: cannot open the tree file none: No such file or directory"},
      {{"tree=t", "map=.", "to=names", "out=out"},
       "(1,2);",
       8,
       "tavrin-names: cannot read the map file .: Is a directory"},
      {{"tree=t", "map=badmap", "to=names", "out=out"},
       "(1,2);",
       8,
       "tavrin-names: badmap: line 2: expected <id><TAB><name>, found '2 Pan'"},
      {{"tree=t", "map=map", "to=names", "out=out"},
       "(1,2);\n((1,2),7);",
       8,
       "tavrin-names: t: tree 2 (line 2): species 7 is not in the map file"},
      {{"tree=t", "map=map", "to=names", "out=out"},
       "(1,x);",
       8,
       "tavrin-names: t: tree 1 (line 1): leaf 'x' is not a species id"},
      {{"tree=t", "map=map", "to=ids", "out=out"},
       "(Pan,'Homo  sapiens');",
       8,
       "tavrin-names: t: tree 1 (line 1): leaf 'Homo  sapiens' is not in the map file"},
      {{"tree=t", "map=map", "to=names", "out=out"},
       "(1,2);\n(1,2",
       8,
       "tavrin-names: t: line 2, column 5: expected ',' or ')', found the end of the text"},
      {{"tree=t", "map=map", "to=names", "out=out"},
       " [only a comment]\n",
       8,
       "tavrin-names: t holds no tree"},
      {{"tree=t", "map=map", "to=names", "out=none/out"},
       "(1,2);",
       9,
       "tavrin-names: ERROR ERROR ERROR: cannot open the output tree file none/out: No such file "
       "or directory"},
  };
  for (const row &r : rows) {
    // A new directory for each row keeps one case from affecting the next.
    scratchDir dir;
    writeFile(dir.path + "/map", kMap);
    writeFile(dir.path + "/badmap", "1\tHomo sapiens\n2 Pan\n");
    writeFile(dir.path + "/t", r.tree);
    // Old contents make it visible if the tool empties or rewrites the output before failing, as
    // when tree 1 converts and tree 2 has the unknown species 7.
    writeFile(dir.path + "/out", "earlier\n");
    std::vector<std::string> before = filesIn(dir.path);
    toolResult got = runNamesTool(dir.path, r.args);
    std::string shown = r.args.back() + " on " + r.tree;
    EXPECT_EQ(got.exitCode, r.exitCode) << shown;
    EXPECT_EQ(firstLine(got.err), r.firstLine) << shown;
    EXPECT_EQ(got.out, "") << shown;
    EXPECT_EQ(readFile(dir.path + "/out"), "earlier\n") << shown;
    // The same list of names means no partial or temporary file was left behind.
    EXPECT_EQ(filesIn(dir.path), before) << shown;
  }
}

}  // namespace
