// tavrin-score as a process: its counts against a scorer that walks the tree's
// father chains, on random trees (ids or names) and random quartet files, an
// exact output on small trees, and its refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "companions/random_trees.h"
#include "companions/tool_run.h"
#include "io/quartets.h"

namespace {

// Each test writes its input files into a fresh scratch directory, runs the tool there through
// runScore with relative file names, and compares exit code, standard output and standard error
// exactly. The random test keeps a tree in memory, prints it as Newick, classifies each quartet
// with classByWalks before writing it, and turns the tallies into the expected text with
// scoreOutput. The other two tests hold their expected text as literals, so they also pin the
// wording and number format independently of that helper.
toolResult runScore(const scratchDir &dir, const std::vector<std::string> &args) {
  return runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir.path, args);
}

// The standard output of a run with these counts.
std::string scoreOutput(long long satisfied, long long contradicted, long long unresolved,
                        long long missing, long long repeated) {
  // The two ratios differ only in their divisor: the fraction is over every quartet, the
  // normalized score over those whose four species are distinct and all on the tree. With counts
  // 2, 2, 1, 2, 1, n is 8 and onTree is 5, giving 0.250000 and 0.400000. Callers must count at
  // least one quartet, since n is a divisor.
  long long n = satisfied + contradicted + unresolved + missing + repeated;
  long long onTree = satisfied + contradicted + unresolved;
  char fraction[32], normalized[32];
  snprintf(fraction, sizeof fraction, "%.6f", (double)satisfied / (double)n);
  // NA stands for a score with no quartet to judge, as when all are missing or repeated. Zero
  // satisfied among quartets that are on the tree is still a number, 0.000000.
  if (onTree == 0)
    snprintf(normalized, sizeof normalized, "NA");
  else
    snprintf(normalized, sizeof normalized, "%.6f", (double)satisfied / (double)onTree);
  return "quartets: " + std::to_string(n) + "\nsatisfied: " + std::to_string(satisfied) +
         "\ncontradicted: " + std::to_string(contradicted) +
         "\nunresolved: " + std::to_string(unresolved) +
         "\nmissing species: " + std::to_string(missing) +
         "\nrepeated species: " + std::to_string(repeated) + "\nsatisfied fraction: " + fraction +
         "\nnormalized score: " + normalized + "\n";
}

// ---- random trees and the scorer that walks them ------------------------

// A random tree with species ids on its leaves.
struct labelledTree {
  // Node numbers index both c.father and idOfNode, so the two vectors must have the same length;
  // node 0 is the root.
  chainTree c;
  std::vector<int> idOfNode;  // the species of a leaf; -1 at a node with sons
};

// Up to five sons a node, now and then a node with a single son.
const treeKind kScoredKind = {"polytomies and unary nodes", 5, true, false};

// Newick text of the subtree of `node`, with random white space, comments,
// branch lengths and internal labels; leaves carry label(id).
template <class L>
std::string newickOf(const labelledTree &t, int node, const std::vector<std::vector<int>> &sons,
                     std::mt19937 &gen, L label) {
  // Every call advances the generator, so adding or removing a call changes all later draws of the
  // test. Three of the eight choices are empty, and the others may go wherever newickOf calls
  // this: after an opening bracket, after a comma and after a son.
  auto blank = [&] {
    const char *blanks[] = {"", "", "", " ", "\n", "\t", " [a comment] ", "\r\n"};
    return std::string(blanks[gen() % 8]);
  };
  std::string text;
  // Having no sons is what makes a node a leaf here. A node with one son takes the other branch
  // and prints as (x) without a comma, so unary nodes survive into the file.
  if (sons[(size_t)node].empty()) {
    text = label(t.idOfNode[(size_t)node]);
  } else {
    text = "(" + blank();
    for (size_t k = 0; k < sons[(size_t)node].size(); k++) {
      if (k > 0) text += "," + blank();
      text += newickOf(t, sons[(size_t)node][k], sons, gen, label) + blank();
    }
    text += ")";
    // Support values and names of clades, which the score ignores.
    const char *internal[] = {"", "", "95", "7", "0.87", "'clade 3'"};
    // The root comes through here as well, so the whole text can end like ")95:12.5;".
    text += internal[gen() % 6];
  }
  if (gen() % 3 == 0) text += ":" + std::to_string(gen() % 100) + ".5";
  return text;
}

// The class of a,b|c,d straight from its rules: missing, repeated, then the
// pairing whose two paths share no node (a with b satisfied, a with c or d
// contradicted), and unresolved when the paths of every pairing meet.  Returns
// 0 satisfied, 1 contradicted, 2 unresolved, 3 missing, 4 repeated.
int classByWalks(const labelledTree &t, const std::map<int, int> &nodeOfId, const int sp[4]) {
  // The species are looked up in token order, and node keeps that order, so that pairing 0 below
  // means the first two species against the last two.
  int node[4];
  for (int k = 0; k < 4; k++) {
    auto found = nodeOfId.find(sp[k]);
    // Returning from inside the loop puts missing ahead of repeated: with 9 on no leaf, 9,9|1,2 is
    // class 3, although it also repeats a species.
    if (found == nodeOfId.end()) return 3;
    node[k] = found->second;
  }
  if (std::set<int>(sp, sp + 4).size() < 4) return 4;
  // The four nodes are distinct leaves by now. A result of 0 is the token's own pairing, a
  // positive one is either of the other two, and a negative one means that no pairing has disjoint
  // paths, as for three leaves meeting at a polytomy with a fourth outside it.
  int pairing = pairingByPaths(t.c, node);
  return pairing == 0 ? 0 : pairing > 0 ? 1 : 2;
}

}  // namespace

// Random trees with polytomies and unary nodes, their leaves labelled with
// species ids (close together, or spread over the whole id range so that the
// ids are looked up by hashing) or with names and a map file; random quartet
// files with ids of no leaf, ids beyond every leaf, repeated ids, and tokens
// written in the odd forms the quartet reader accepts.
TEST(tavrinScore, CountsAsTheWalksOfTheTreeDo) {
  // The fixed seed makes a failure repeatable with the same build; the run number in the trace
  // tells which tree failed.
  std::mt19937 gen(31);
  for (int run = 0; run < 12; run++) {
    // Odd runs use names, runs 2, 6 and 10 spread ids, and runs 0, 4 and 8 close ids. Names and
    // spread ids never coincide, so the map can take ids just above the largest leaf without
    // leaving the range.
    bool names = run % 2 == 1, spread = run % 4 == 2;
    int leaves = 4 + (int)(gen() % 200);
    SCOPED_TRACE("run " + std::to_string(run) + ", " + std::to_string(leaves) + " leaves" +
                 (names ? ", names" : "") + (spread ? ", spread ids" : ""));
    labelledTree t = {chainsOf(randomTree(&gen, leaves, kScoredKind)), {}};
    t.idOfNode.assign(t.c.father.size(), -1);
    std::vector<std::vector<int>> sons(t.c.father.size());
    // The loop starts at 1 because the root has no father to be listed under.
    for (size_t i = 1; i < t.c.father.size(); i++) sons[(size_t)t.c.father[i]].push_back((int)i);

    // Distinct ids for the leaves.
    std::set<int> ids;
    // The set drops duplicate draws, hence a loop on its size rather than a fixed number of draws.
    // Close ids come from 3/2 as many values as there are leaves, so the loop can finish and still
    // leave gaps: 4 leaves draw from 0 to 5, and two of those ids label no leaf.
    while ((int)ids.size() < leaves)
      ids.insert(spread ? (int)(gen() % ((unsigned)kMaxSpeciesId + 1))
                        : (int)(gen() % (unsigned)(leaves * 3 / 2)));
    // A random draw would hardly ever hit the top of the range, so the largest permitted id is put
    // on a leaf on purpose.
    if (spread) {
      ids.erase(ids.begin());
      ids.insert(kMaxSpeciesId);
    }
    std::vector<int> leafIds(ids.begin(), ids.end());
    // The set yields its ids in ascending order; without the shuffle, ids would rise with the node
    // numbers.
    std::shuffle(leafIds.begin(), leafIds.end(), gen);
    std::map<int, int> nodeOfId;
    size_t next = 0;
    for (size_t i = 0; i < t.c.father.size(); i++)
      if (sons[i].empty()) {
        // Each childless node takes the next unused id, which relies on the tree having exactly as
        // many leaves as there are ids. nodeOfId is the inverse that classByWalks searches.
        t.idOfNode[i] = leafIds[next++];
        nodeOfId[t.idOfNode[i]] = (int)i;
      }
    int largest = *ids.rbegin();

    scratchDir dir;
    std::vector<std::string> args = {"tree=t.tre", "qrtt=q.qrt"};
    std::string tree;
    if (names) {
      // Plain names, names that need quotes, and a map that also holds
      // species of no leaf, in no particular order.
      auto name = [](int id) {
        // The id inside each name keeps names distinct. By remainder modulo 3, 6 becomes Taxon_6,
        // 7 becomes Homo sapiens 7, and 8 becomes it's (8), which holds an apostrophe and
        // brackets.
        return id % 3 == 0   ? "Taxon_" + std::to_string(id)
               : id % 3 == 1 ? "Homo sapiens " + std::to_string(id)
                             : "it's (" + std::to_string(id) + ")";
      };
      // Newick writes an apostrophe inside a quoted label twice, so id 8 prints as 'it''s (8)'.
      // The map file below gets the plain name, and the tool has to match the two. Ids divisible
      // by 3 stay unquoted.
      auto quoted = [&](int id) {
        std::string n = name(id), q = "'";
        for (char c : n) q += c == '\'' ? std::string("''") : std::string(1, c);
        return id % 3 == 0 ? n : q + "'";
      };
      tree = newickOf(t, 0, sons, gen, quoted) + ";\n";
      std::vector<int> mapped = leafIds;
      // These extra ids are on no leaf, so quartets that use them must still count as missing even
      // though the map knows them.
      for (int k = 0; k < 20; k++)
        if (ids.count(largest + 1 + k) == 0) mapped.push_back(largest + 1 + k);
      std::shuffle(mapped.begin(), mapped.end(), gen);
      std::string map;
      for (int id : mapped) map += std::to_string(id) + "\t" + name(id) + "\n";
      writeFile(dir.file("m.map"), map);
      args.push_back("map=m.map");
    } else {
      // Leading zeros now and then.
      tree = newickOf(t, 0, sons, gen,
                      [&](int id) { return (gen() % 10 == 0 ? "00" : "") + std::to_string(id); }) +
             ";\n";
    }
    writeFile(dir.file("t.tre"), tree);

    std::vector<int> absent;  // ids of no leaf: within the leaves' range and beyond it
    for (int id = 0; !spread && id <= largest && absent.size() < 50; id++)
      if (ids.count(id) == 0) absent.push_back(id);
    // When the largest leaf id is already the top of the range, the next one would be refused by
    // the reader instead of being counted as missing.
    if (largest < kMaxSpeciesId) absent.push_back(largest + 1);
    absent.push_back((int)(gen() % ((unsigned)kMaxSpeciesId + 1)));
    absent.push_back(kMaxSpeciesId);
    // The last two candidates may be leaf ids, and in spread runs the top id is one. They are
    // marked with -1, which no species id can be, and then removed; the list may end up empty, so
    // the draw below checks for that.
    for (int &id : absent)
      if (ids.count(id) != 0) id = -1;
    absent.erase(std::remove(absent.begin(), absent.end(), -1), absent.end());

    // The index is the return value of classByWalks, and the same order is passed to scoreOutput.
    long long counts[5] = {0, 0, 0, 0, 0};
    std::string quartets;
    const char *gaps[] = {"\n", "\n", " ", "\t", "\r\n", "  \n\n"};
    // These are glued to the fourth id. The tool is expected to count 1,2|3,4x just as 1,2|3,4,
    // whereas a wrong separator between the ids is refused, as the last test shows.
    const char *tails[] = {"x", ",7", "|9", ";"};
    for (int q = 0; q < 2000; q++) {
      int sp[4];
      for (int k = 0; k < 4; k++) {
        // One draw in 40 takes an id of no leaf and another copies an earlier species of the same
        // token; the first position has none to copy and keeps its leaf. Independent leaf draws
        // can also coincide, which adds repeats on small trees.
        unsigned draw = gen() % 40;
        sp[k] = draw == 0 && !absent.empty() ? absent[gen() % absent.size()]
                                             : leafIds[gen() % leafIds.size()];
        if (draw == 1 && k > 0) sp[k] = sp[gen() % (unsigned)k];
      }
      // The class is taken from the numbers, before the signs, zeros and tails that must not
      // change it.
      counts[classByWalks(t, nodeOfId, sp)]++;
      std::string token;
      for (int k = 0; k < 4; k++) {
        // Indexing the literal gives a comma before the second id, the bar before the third and a
        // comma before the fourth.
        if (k > 0) token += ",|,"[k - 1];
        // An id such as 17 is now and then written +17 or 00017, and must be read as the same
        // species.
        unsigned form = gen() % 40;
        token += (form == 0 ? "+" : form == 1 ? "000" : "") + std::to_string(sp[k]);
      }
      if (gen() % 40 == 0) token += tails[gen() % 4];
      quartets += (q > 0 ? gaps[gen() % 6] : "") + token;
    }
    // The end: a line end or not, and now and then a cut token, which ends
    // the input when nothing follows it.
    unsigned end = gen() % 3;
    if (end == 0) quartets += "\n";
    // The leading blank keeps the cut token from joining the last whole one. It is not added to
    // counts, so the tool must drop it silently. When end is 2, the last token is closed only by
    // the end of the file.
    if (end == 1) quartets += " 1,2|3";
    writeFile(dir.file("q.qrt"), quartets);

    toolResult r = runScore(dir, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, scoreOutput(counts[0], counts[1], counts[2], counts[3], counts[4]))
        << "tree: " << tree;
    // These two checks keep the comparison from passing on trivial input, such as a run where no
    // quartet is satisfied.
    EXPECT_GT(counts[0], 0);
    EXPECT_GT(counts[1] + counts[2], 0);
  }
}

// Every class once or twice, on trees small enough to check by hand.
TEST(tavrinScore, PrintsTheCountsOfSmallTrees) {
  struct small {
    const char *what;
    std::string tree, quartets, map;  // no map file when empty
    std::string out;
  };
  // In the names case species 4 is in the map but on no leaf, so one of four quartets is missing,
  // two are satisfied and one contradicted: 2/4 and 2/3. Its second quartet is the first with
  // sides and species swapped, and still satisfied. The star resolves nothing, so its score is
  // 0.000000, while three leaves leave no quartet on the tree and print NA.
  const small cases[] = {
      {"ids", "((0,1),((2,3),(4,5,6)));",
       // satisfied, contradicted, unresolved (4 5 6 meet at the polytomy),
       // missing, repeated, missing before repeated, satisfied, contradicted
       "0,1|2,3\n0,2|1,3\n4,5|6,0\n0,1|2,9\n0,0|1,2\n9,9|1,2\n2,3|0,4\n3,4|2,5\n", "",
       "quartets: 8\nsatisfied: 2\ncontradicted: 2\nunresolved: 1\nmissing species: 2\n"
       "repeated species: 1\nsatisfied fraction: 0.250000\nnormalized score: 0.400000\n"},
      // Support values, lengths and a comment; quoted names.
      {"names", "[rooted] (('Homo sapiens':0.1,Pan:0.2)100:1,(Gorilla,Pongo)87);\n",
       "0,1|2,3 2,3|1,0 0,2|1,3 0,1|2,4\n",
       "0\tHomo sapiens\n1\tPan\n2\tGorilla\n3\tPongo\n4\tHylobates\n",
       "quartets: 4\nsatisfied: 2\ncontradicted: 1\nunresolved: 0\nmissing species: 1\n"
       "repeated species: 0\nsatisfied fraction: 0.500000\nnormalized score: 0.666667\n"},
      {"three leaves", "(5,(6,7));", "5,6|7,5\n5,6|7,8\n", "",
       "quartets: 2\nsatisfied: 0\ncontradicted: 0\nunresolved: 0\nmissing species: 1\n"
       "repeated species: 1\nsatisfied fraction: 0.000000\nnormalized score: NA\n"},
      {"a star", "(1,2,3,4,5);", "1,2|3,4\n5,4|3,2", "",
       "quartets: 2\nsatisfied: 0\ncontradicted: 0\nunresolved: 2\nmissing species: 0\n"
       "repeated species: 0\nsatisfied fraction: 0.000000\nnormalized score: 0.000000\n"},
  };
  for (const small &c : cases) {
    SCOPED_TRACE(c.what);
    scratchDir dir;
    writeFile(dir.file("t.tre"), c.tree);
    writeFile(dir.file("q.qrt"), c.quartets);
    std::vector<std::string> args = {"tree=t.tre", "qrtt=q.qrt"};
    if (!c.map.empty()) {
      writeFile(dir.file("m.map"), c.map);
      args.push_back("map=m.map");
    }
    toolResult r = runScore(dir, args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// Each case spoils one thing and leaves the rest usable, so the message must come from that fault.
// Bad arguments exit with 2 and print the usage; unreadable or invalid files exit with 8 and a
// single line. Standard output stays empty in both.
TEST(tavrinScore, RefusesBadArgumentsAndBadInput) {
  // The semicolon where the bar belongs makes this token invalid, and its 5,004 characters exceed
  // what the message quotes: the expected text is the first kShownTokenChars characters followed
  // by dots.
  const std::string longToken = "1,2;" + std::string(5000, '7');
  struct refusal {
    const char *what;
    std::vector<std::string> args;  // empty: tree=t.tre qrtt=q.qrt map=m.map
    std::string tree, quartets, map;
    int exitCode;
    std::string firstLine;  // after "tavrin-score: "
  };
  const std::string tree = "((1,2),(3,4));", quartets = "1,2|3,4\n", map = "1\tA\n2\tB\n";
  const std::vector<std::string> ids = {"tree=t.tre", "qrtt=q.qrt"};
  // Lines and columns in the messages count from 1. In the malformed tree the semicolon is the
  // sixth character of its second line; in the garbage case the text has 16 characters, so its end
  // is column 17. The id 2147483640 is one above the largest accepted. For a name used twice the
  // species reported is the first to recur in reading order: B, which is 2, before A.
  const refusal cases[] = {
      // Arguments.
      {"no tree", {"qrtt=q.qrt"}, tree, quartets, "", 2, "tree= needs the name of the tree file"},
      {"empty tree",
       {"tree=", "qrtt=q.qrt"},
       tree,
       quartets,
       "",
       2,
       "tree= needs the name of the tree file"},
      {"no quartets",
       {"tree=t.tre"},
       tree,
       quartets,
       "",
       2,
       "qrtt= needs the name of the quartet file (or genes= that of a gene tree file)"},
      {"empty map",
       {"tree=t.tre", "qrtt=q.qrt", "map="},
       tree,
       quartets,
       "",
       2,
       "map= needs the name of the map file"},
      {"unknown key",
       {"tree=t.tre", "qrtt=q.qrt", "otre=x"},
       tree,
       quartets,
       "",
       2,
       "unknown argument: otre=x"},
      {"no '='",
       {"tree=t.tre", "q.qrt"},
       tree,
       quartets,
       "",
       2,
       "an argument is not key=value: q.qrt"},
      // The tree file.
      {"no tree file",
       {"tree=none.tre", "qrtt=q.qrt"},
       tree,
       quartets,
       "",
       8,
       "cannot open the tree file none.tre: No such file or directory"},
      {"a directory",
       {"tree=.", "qrtt=q.qrt"},
       tree,
       quartets,
       "",
       8,
       "cannot read the tree file .: Is a directory"},
      {"malformed tree", ids, "((1,2),\n(3,4);", quartets, "", 8,
       "t.tre: line 2, column 6: expected ',' or ')', found ';'"},
      {"blank tree file", ids, " [nothing]\n", quartets, "", 8, "t.tre holds no tree"},
      {"two trees", ids, "((1,2),(3,4));\n\n (1,2);\n", quartets, "", 8,
       "t.tre holds more than one tree (the second starts on line 3)"},
      {"garbage after the tree", ids, "((1,2),(3,4)); x", quartets, "", 8,
       "t.tre: line 1, column 17: expected ';' after the tree, found the end of the text"},
      // Its leaves.
      {"a name without a map", ids, "((1,2),(3,x));", quartets, "", 8,
       "t.tre: leaf 'x' is not a species id (give map= for names)"},
      {"a signed id", ids, "((1,2),(3,+4));", quartets, "", 8,
       "t.tre: leaf '+4' is not a species id (give map= for names)"},
      {"an id beyond the range", ids, "((1,2),(3,2147483640));", quartets, "", 8,
       "t.tre: leaf '2147483640' is not a species id (give map= for names)"},
      {"an id beyond every integer", ids, "((1,2),(3,99999999999999999999));", quartets, "", 8,
       "t.tre: leaf '99999999999999999999' is not a species id (give map= for names)"},
      {"one id twice", ids, "((1,2),(3,001));", quartets, "", 8,
       "t.tre: species 1 labels two leaves"},
      {"a name not in the map",
       {},
       "((A,B),(C,D));",
       quartets,
       map,
       8,
       "t.tre: leaf 'C' is not in the map file m.map"},
      {"one name twice",
       {},
       "((A,B),(B,A));",
       quartets,
       map,
       8,
       "t.tre: species 2 labels two leaves"},
      {"a bad map",
       {},
       "((A,B),(C,D));",
       quartets,
       "1\tA\n2 B\n",
       8,
       "m.map: line 2: expected <id><TAB><name>, found '2 B'"},
      {"no map file",
       {"tree=t.tre", "qrtt=q.qrt", "map=none.map"},
       tree,
       quartets,
       "",
       8,
       "cannot open the map file none.map: No such file or directory"},
      // The quartet file.
      {"no quartet file",
       {"tree=t.tre", "qrtt=none.qrt"},
       tree,
       quartets,
       "",
       8,
       "cannot open the quartet file none.qrt: No such file or directory"},
      {"a directory of quartets",
       {"tree=t.tre", "qrtt=."},
       tree,
       quartets,
       "",
       8,
       "cannot read the quartet file .: Is a directory"},
      {"a bad token", ids, tree, "1,2|3,4\n1,2;3,4\n", "", 8, "q.qrt: invalid quartet: 1,2;3,4"},
      {"a long bad token", ids, tree, longToken + "\n", "", 8,
       "q.qrt: invalid quartet: " + longToken.substr(0, kShownTokenChars) + "..."},
      {"a negative id", ids, tree, "1,2|3,4 1,-2|3,4\n", "", 8,
       "q.qrt: negative species id in quartet: 1,-2|3,4"},
      {"an id beyond the range", ids, tree, "1,2|3,2147483640\n", "", 8,
       "q.qrt: species id above 2147483639 in quartet: 1,2|3,2147483640"},
      {"no quartet", ids, tree, " \n\n", "", 8, "q.qrt holds no quartet"},
      {"only a cut token", ids, tree, "1,2|3", "", 8, "q.qrt holds no quartet"},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.what);
    scratchDir dir;
    writeFile(dir.file("t.tre"), c.tree);
    writeFile(dir.file("q.qrt"), c.quartets);
    // An empty map text means that no file is written, so cases without a map cannot pick one up
    // by accident.
    if (!c.map.empty()) writeFile(dir.file("m.map"), c.map);
    std::vector<std::string> args = c.args;
    // Empty arguments select the run with a map; cases without names pass ids instead.
    if (args.empty()) args = {"tree=t.tre", "qrtt=q.qrt", "map=m.map"};
    toolResult r = runScore(dir, args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, "");
    // Only the first line is compared here, because usage errors go on with the help text, which
    // is checked from its first line end onward.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "tavrin-score: " + c.firstLine);
    if (c.exitCode == 2)
      EXPECT_EQ(r.err.substr(r.err.find('\n')),
                "\n\nUsage: tavrin-score tree=<tree file> (qrtt=<quartet file> | genes=<gene tree "
                "file>)\n"
                "                    [map=<map file>] [support=<tree file>] [table=<tsv file>]\n"
                "                    [lambda=<prior> (def 0.5)] [threads=<count>] "
                "[individuals=<file>]\n"
                "                    [contract=<support>] [root=<taxon>[,<taxon>...]] "
                "[report=<html file>]\n"
                "       tavrin-score trees=<file of trees> (qrtt=<quartet file> | genes=<gene "
                "tree file>)\n"
                "                    [map=<map file>] [threads=<count>] [individuals=<file>]\n"
                "                    [contract=<support>]\n"
                "  tree     one Newick tree; leaves labelled with species ids, or with names when "
                "map= is given with qrtt=\n"
                "  trees    Newick trees, one a line, labelled as for tree=: prints a header and a "
                "tab-separated row of counts per tree (tree quartets satisfied contradicted "
                "unresolved missing repeated satisfied_fraction normalized_score, and contracted "
                "with contract=)\n"
                "  qrtt     quartets a,b|c,d as tavrin reads them\n"
                "  genes    Newick gene trees with taxon names; every quartet they resolve is "
                "counted\n"
                "  map      id<TAB>name lines: with qrtt=, ids for the tree's names; with genes=, "
                "ids for the gene trees' names (the tree's leaves are then ids)\n"
                "  support  write the tree with each internal branch's local posterior as its "
                "label and its length in coalescent units\n"
                "  table    write a row per internal branch: the smaller side's taxa, the quartet "
                "counts around it, the posteriors and the length\n"
                "  report   write one HTML page of the run: its files and counts, the support "
                "tree drawn and the table, sortable, each row showing its branch (with qrtt=, the "
                "support comes from the quartet file)\n"
                "  lambda   the prior on a branch's length is exponential with rate 2*lambda\n"
                "  threads  threads that count the gene trees, or with trees= the quartets too "
                "(def: the cores the process may use)\n"
                "  individuals  with genes=: the species of each individual in the gene trees "
                "('individual species' or 'species:ind1,ind2,...' lines); every 4-set of "
                "individuals of four species counts\n"
                "  contract with genes=: contract every gene-tree branch whose support label is "
                "below this value (in the labels' own scale) first\n"
                "  root     root the support tree at this outgroup (leaf labels of the tree, "
                "separated by ','); the table lists the clade below each branch\n");
    else
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}
