/*
 * Scores a species tree by how many quartets agree with it, and can write a support tree, a branch
 * table and a report. runScore reads the tree, roots it if asked, and takes one of two routes:
 * quartet tokens are streamed from a file and judged one at a time, or a whole gene set is read
 * and scored through views of its trees. Both routes list species ids by leaf rank, the order of
 * the leaves among the tree's nodes. They meet again in writeSupport and printScore, files first
 * and score last.
 */
#include "companions/score.h"

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "base/cores.h"
#include "base/exit_codes.h"
#include "base/help_version.h"
#include "companions/quartet_support.h"
#include "companions/tool_common.h"
#include "genetrees/branch_posterior.h"
#include "genetrees/gene_score.h"
#include "genetrees/gene_set.h"
#include "genetrees/support_output.h"
#include "genetrees/tree_branches.h"
#include "genetrees/weak_branches.h"
#include "io/atomic_output_files.h"
#include "io/file_names.h"
#include "io/individual_map.h"
#include "io/input_files.h"
#include "io/quartets.h"
#include "tree/outgroup.h"
#include "tree/run_report.h"

// Ends the process at the first argument it refuses, so later code can rely on what holds on
// return: exactly one of treeFile and treesFile is set, exactly one of qrtFile and genesFile, and
// individualsFile and contract come only with genesFile.
void parseScoreParms(int argc, char **argv, scoreParms *parms) {
  // A key's place in this list is the index of its value in values[]: trees is the twelfth key, so
  // values[11]. The lists of indexes further down depend on the same order.
  const char *const keys[] = {"tree",  "qrtt",   "genes",   "map",         "support",
                              "table", "lambda", "threads", "individuals", "contract",
                              "root",  "trees",  "report",  nullptr};
  const char *values[13];
  readToolArgs(argc, argv, keys, values);
  parms->treeFile = values[0];
  parms->treesFile = values[11];
  parms->qrtFile = values[1];
  parms->genesFile = values[2];
  parms->mapFile = values[3];
  parms->supportFile = values[4];
  parms->tableFile = values[5];
  parms->reportFile = values[12];
  parms->argc = argc;
  parms->argv = argv;
  parms->individualsFile = values[8];
  // Both defaults stand unless lambda= or threads= replaces them below. A thread count of 0 means
  // not given, and the gene-tree route then asks usableCores.
  parms->lambda = 0.5;
  parms->threads = 0;
  if (parms->treesFile != nullptr) {
    if (parms->treeFile != nullptr) toolUsageError("give tree= or trees=, not both");
    if (parms->treesFile[0] == '\0') toolUsageError("trees= needs the name of the file of trees");
    // The support tree, its table, its report and its root describe one tree.
    const char *single[] = {"support", "table", "root", "report"};
    // The places of the four names above in keys, in the same order: support at 4, table at 5,
    // root at 10, report at 12. Moving a key means changing this list too.
    const int singleAt[] = {4, 5, 10, 12};
    for (int k = 0; k < 4; k++)
      if (values[singleAt[k]] != nullptr)
        toolUsageError("%s= is for one tree: give tree=, not trees=", single[k]);
  } else if (parms->treeFile == nullptr || parms->treeFile[0] == '\0') {
    toolUsageError("tree= needs the name of the tree file");
  }
  if (parms->qrtFile != nullptr && parms->genesFile != nullptr)
    toolUsageError("give qrtt= or genes=, not both");
  if (parms->genesFile != nullptr) {
    if (parms->genesFile[0] == '\0') toolUsageError("genes= needs the name of the gene tree file");
  } else if (parms->qrtFile == nullptr || parms->qrtFile[0] == '\0') {
    toolUsageError("qrtt= needs the name of the quartet file (or genes= that of a gene tree file)");
  }
  const char *names[] = {"map", "support", "table"};
  // Relies on map, support and table standing side by side in keys, at 3, 4 and 5.
  for (int k = 0; k < 3; k++)
    if (values[3 + k] != nullptr && values[3 + k][0] == '\0')
      toolUsageError("%s= needs the name of the %s file", names[k], names[k]);
  if (parms->reportFile != nullptr && parms->reportFile[0] == '\0')
    toolUsageError("report= needs the name of the report file");
  if (parms->individualsFile != nullptr) {
    if (parms->individualsFile[0] == '\0')
      toolUsageError("individuals= needs the name of the individuals file");
    if (parms->genesFile == nullptr) toolUsageError("individuals= is only for genes=");
  }
  if (values[6] != nullptr && !readLambda(values[6], &parms->lambda))
    toolUsageError("lambda=%s is not a positive number", values[6]);
  if (values[7] != nullptr && !readThreadCount(values[7], &parms->threads))
    toolUsageError("threads=%s is not a whole number from 1 to %d", values[7], kMaxThreads);
  // The text is kept beside the number: a null text means no contraction, and the messages show
  // the threshold as it was typed.
  parms->contract = values[9];
  parms->contractBelow = 0;
  if (parms->contract != nullptr) {
    if (parms->genesFile == nullptr) toolUsageError("contract= is only for genes=");
    if (!readSupportValue(parms->contract, &parms->contractBelow))
      toolUsageError("contract=%s is not a number", parms->contract);
  }
  parms->root = values[10];
  std::string why;
  // Only the list of names is checked here. Whether it fits the tree shows in runScore, once the
  // tree has been read.
  if (parms->root != nullptr && !readOutgroupNames(parms->root, &parms->outgroup, &why))
    toolUsageError("%s", why.c_str());
  // An output written over an input, or over the other output, would lose it.
  const char *inputs[] = {parms->treeFile,  parms->treesFile, parms->qrtFile,
                          parms->genesFile, parms->mapFile,   parms->individualsFile};
  const char *outputs[] = {parms->supportFile, parms->tableFile, parms->reportFile};
  const char *outputKeys[] = {"support", "table", "report"};
  for (const char *out : outputs)
    for (const char *in : inputs)
      if (out != nullptr && in != nullptr && namesOneFile(out, in))
        toolUsageError("an output file is also an input file: %s", out);
  // Starting b after a compares each pair once, (0,1), (0,2) and (1,2), and no file with itself.
  for (int a = 0; a < 3; a++)
    for (int b = a + 1; b < 3; b++)
      if (outputs[a] != nullptr && outputs[b] != nullptr && namesOneFile(outputs[a], outputs[b]))
        toolUsageError("%s= and %s= name one file: %s", outputKeys[a], outputKeys[b], outputs[b]);
}

// Fills idOfRank in node order, so idOfRank[k] is the species of the k-th leaf. With a null map
// each label must itself be a species id, and mapFile is not looked at and may be null; otherwise
// the label is a name to look up. On false, *error is set and idOfRank holds only the leaves
// before the bad one.
bool treeSpeciesIds(const nameTree &tree, const nameMap *map, const char *treeFile,
                    const char *mapFile, std::vector<int> *idOfRank, std::string *error) {
  idOfRank->clear();
  std::unordered_set<int> seen;
  for (const nameNode &node : tree.nodes) {
    if (node.sons != 0) continue;
    int id = 0;
    if (map == nullptr) {
      if (!readSpeciesId(node.label, &id)) {
        *error = std::string(treeFile) + ": leaf '" + node.label +
                 "' is not a species id (give map= for names)";
        return false;
      }
    } else {
      auto found = map->idOfName.find(node.label);
      if (found == map->idOfName.end()) {
        *error =
            std::string(treeFile) + ": leaf '" + node.label + "' is not in the map file " + mapFile;
        return false;
      }
      id = found->second;
    }
    // insert reports false for an id already there. The rank lookup built from these ids keeps one
    // leaf per species, so a second leaf would displace the first.
    if (!seen.insert(id).second) {
      *error = std::string(treeFile) + ": species " + std::to_string(id) + " labels two leaves";
      return false;
    }
    idOfRank->push_back(id);
  }
  return true;
}

// Lets a table indexed by id take up to four entries per leaf plus 1,048,576. For 100 leaves that
// is 1,048,976 entries, so a largest id of 1,048,975 still gets a table and 1,048,976 does not.
bool speciesTableFits(long long largestId, long long leaves) {
  return largestId + 1 <= 4 * leaves + (1LL << 20);
}

// Inverts idOfRank, from species id to leaf rank, into the table or the hash map but not both;
// without leaves both stay empty. The ids must be distinct and not negative, as they index the
// table. Ids {7, 2, 5} give a table of 8 entries with table[7] = 0, table[2] = 1, table[5] = 2 and
// -1 elsewhere.
void buildSpeciesRanks(const std::vector<int> &idOfRank, speciesRanks *ranks) {
  int largest = -1;
  for (int id : idOfRank)
    if (id > largest) largest = id;
  ranks->largestId = largest;
  ranks->table.clear();
  ranks->sparse.clear();
  int leaves = (int)idOfRank.size();
  if (leaves == 0) return;
  if (speciesTableFits(largest, leaves)) {
    // The -1 marks an id that no leaf carries; scoreQuartet takes a negative rank as a missing
    // species.
    ranks->table.assign((size_t)largest + 1, -1);
    for (int rank = 0; rank < leaves; rank++) ranks->table[(size_t)idOfRank[(size_t)rank]] = rank;
  } else {
    ranks->sparse.reserve((size_t)leaves);
    for (int rank = 0; rank < leaves; rank++) ranks->sparse[idOfRank[(size_t)rank]] = rank;
  }
}

// Adds one to quartets and to exactly one of the other five counts. Returns the tree's pairing (0,
// 1, 2, or -1 for unresolved), or -2 when the token does not name four different leaves. The ranks
// in r are for the caller, and can be relied on only when the result is not -2.
int scoreQuartet(const quartetJudge *judge, const speciesRanks *ranks, const int sp[4],
                 scoreCounts *counts, int r[4]) {
  counts->quartets++;
  for (int k = 0; k < 4; k++) {
    r[k] = rankOfSpecies(ranks, sp[k]);
    // Missing wins over repeated, because this return comes first: 4,4|9,5 counts as missing when
    // 9 is not on the tree.
    if (r[k] < 0) {
      counts->missing++;
      return -2;
    }
  }
  // Distinct species have distinct leaves, so a repeated rank is a repeated id.
  if (r[0] == r[1] || r[0] == r[2] || r[0] == r[3] || r[1] == r[2] || r[1] == r[3] ||
      r[2] == r[3]) {
    counts->repeated++;
    return -2;
  }
  // Needs four distinct ranks, which the tests above ensure. Pairing 0 is the token's own,
  // r[0],r[1]|r[2],r[3]; 1 and 2 are the other two ways to pair the leaves, so there the tree
  // contradicts the token.
  int pairing = quartetPairing(judge, r);
  if (pairing == 0)
    counts->satisfied++;
  else if (pairing > 0)
    counts->contradicted++;
  else
    counts->unresolved++;
  return pairing;
}

namespace {

// Reads the one tree of the file `path` into *tree.
void readOneTree(const char *path, nameTree *tree) {
  std::string text, error;
  readWholeFile(path, "tree file", &text);
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  // The status is negative for text that cannot be read, 0 at the end of the input and positive
  // for a tree.
  int status = readNameTree(&in, tree, &error);
  if (status < 0) toolFail(EXIT_BAD_INPUT, "%s: %s", path, error.c_str());
  if (status == 0) toolFail(EXIT_BAD_INPUT, "%s holds no tree", path);
  // Reading on is the way to learn that nothing follows the tree. Only status 0 passes: a second
  // tree is refused, and so is unreadable text after the first.
  nameTree second;
  status = readNameTree(&in, &second, &error);
  if (status < 0) toolFail(EXIT_BAD_INPUT, "%s: %s", path, error.c_str());
  if (status > 0)
    toolFail(EXIT_BAD_INPUT, "%s holds more than one tree (the second starts on line %ld)", path,
             second.line);
}

// Scores every quartet of the file `path`, refusing it as tavrin would refuse
// it; adds every quartet to *support too when that is not null.
void scoreQuartetFile(const char *path, const quartetJudge *judge, const speciesRanks *ranks,
                      scoreCounts *counts, quartetSupport *support) {
  // There is no fclose in this function, because nextScoreQuartet closes the file when it reaches
  // the end.
  FILE *file = openScoreQuartets(path);
  int sp[4], r[4];
  while (nextScoreQuartet(file, path, sp)) {
    int pairing = scoreQuartet(judge, ranks, sp, counts, r);
    // A pairing of -1 is around no branch, and after -2 the array r need not hold four distinct
    // ranks, so neither reaches the support record.
    if (support != nullptr && pairing >= 0) addSupportQuartet(support, r, pairing);
  }
  // Tokens with missing or repeated species count here as well, so a file of nothing else still
  // passes. The test also keeps printScore from dividing by zero.
  if (counts->quartets == 0) toolFail(EXIT_BAD_INPUT, "%s holds no quartet", path);
}

// The counts as both routes print them.
void printScore(wideCount quartets, wideCount satisfied, wideCount contradicted,
                wideCount unresolved, wideCount missing, wideCount repeated) {
  printf("quartets: %s\n", wideDecimal(quartets).c_str());
  printf("satisfied: %s\n", wideDecimal(satisfied).c_str());
  printf("contradicted: %s\n", wideDecimal(contradicted).c_str());
  printf("unresolved: %s\n", wideDecimal(unresolved).c_str());
  printf("missing species: %s\n", wideDecimal(missing).c_str());
  printf("repeated species: %s\n", wideDecimal(repeated).c_str());
  // Divides by every quartet, those off the tree included, so quartets must not be 0.
  printf("satisfied fraction: %.6f\n", (double)satisfied / (double)quartets);
  // The normalized score leaves out quartets with a missing or repeated species. With 10 quartets,
  // 6 satisfied, 2 contradicted and 2 missing, the fraction above is 0.600000 and the normalized
  // score 0.750000. When no quartet lies on the tree there is nothing to divide by, hence NA.
  wideCount onTree = satisfied + contradicted + unresolved;
  if (onTree == 0)
    printf("normalized score: NA\n");
  else
    printf("normalized score: %.6f\n", (double)satisfied / (double)onTree);
}

// Writes the support tree, the table and the report that were asked for
// (texts filled by the caller), all whole or none.
void writeSupport(const scoreParms *parms, const std::string &treeText,
                  const std::string &tableText, const std::string &reportText) {
  // The three arrays run in parallel: entry k of each is the name, the description and the text of
  // one file, and a null name skips that file throughout.
  const char *names[] = {parms->supportFile, parms->tableFile, parms->reportFile};
  const char *whats[] = {"support tree file", "table file", "report file"};
  const std::string *texts[] = {&treeText, &tableText, &reportText};
  treeOutput outs[3];
  // Three passes rather than one: every wanted file is open before the first is written, and all
  // are finished before the first is committed. A failure on the table thus comes before a new
  // support tree is put in place.
  for (int k = 0; k < 3; k++)
    if (names[k] != nullptr) openOutputFile(names[k], whats[k], &outs[k]);
  for (int k = 0; k < 3; k++)
    if (names[k] != nullptr) {
      fwrite(texts[k]->data(), 1, texts[k]->size(), outs[k].file);
      finishOutputFile(&outs[k]);
    }
  for (int k = 0; k < 3; k++)
    if (names[k] != nullptr) commitOutputFile(&outs[k]);
}

// The texts to make: null for a file not asked for.  The report needs the
// support tree and the table both.
std::string *wanted(const scoreParms *parms, const char *file, std::string *text) {
  // With report= alone both texts are made, but writeSupport goes by the file names and writes
  // only the report.
  return file != nullptr || parms->reportFile != nullptr ? text : nullptr;
}

// The counts as a report shows them, "<count>" each, and the normalized
// score as printed.
void addScoreFacts(wideCount quartets, wideCount satisfied, wideCount contradicted,
                   wideCount unresolved, wideCount missing, const wideCount *repeated,
                   std::vector<reportFact> *facts) {
  facts->push_back({"quartets", wideDecimal(quartets)});
  facts->push_back({"satisfied", wideDecimal(satisfied)});
  facts->push_back({"contradicted", wideDecimal(contradicted)});
  facts->push_back({"unresolved", wideDecimal(unresolved)});
  facts->push_back({"missing species", wideDecimal(missing)});
  // Null on the gene-tree route, which keeps no such count; the fact is then left out instead of
  // shown as 0.
  if (repeated != nullptr) facts->push_back({"repeated species", wideDecimal(*repeated)});
  wideCount onTree = satisfied + contradicted + unresolved;
  // The ratio lies between 0 and 1, so it takes eight characters, as in 0.750000, and the buffer
  // has room to spare.
  char text[64];
  if (onTree == 0)
    snprintf(text, sizeof text, "NA");
  else
    snprintf(text, sizeof text, "%.6f", (double)satisfied / (double)onTree);
  facts->push_back({"normalized quartet score", text});
}

// The report page of the run: the command line, the facts the route gathered
// after the input files, the time, and the support tree and table.
void scoreReport(const scoreParms *parms, std::vector<reportFact> facts,
                 const std::string &treeText, const std::string &tableText, double seconds,
                 std::string *html) {
  // treeFile is not null here, because parseScoreParms refuses report= together with trees=.
  std::vector<reportFact> all = {
      {"command line", reportCommandLine(parms->argc, parms->argv)},
      {"version", std::string("Tavrin ") + kTavrinVersion},
      {"tree file", parms->treeFile},
  };
  if (parms->qrtFile != nullptr) all.push_back({"quartet file", parms->qrtFile});
  if (parms->genesFile != nullptr) all.push_back({"gene tree file", parms->genesFile});
  if (parms->mapFile != nullptr) all.push_back({"map file", parms->mapFile});
  if (parms->individualsFile != nullptr)
    all.push_back({"individuals file", parms->individualsFile});
  if (parms->root != nullptr) all.push_back({"rooted at", parms->root});
  // facts was passed by value, so its strings can be moved out without touching the caller's list.
  for (reportFact &fact : facts) all.push_back(std::move(fact));
  char text[64];
  snprintf(text, sizeof text, "%.2f s", seconds);
  all.push_back({"run time", text});
  std::string error;
  reportInput input;
  input.title = std::string("tavrin-score tree=") + parms->treeFile;
  input.facts = std::move(all);
  input.treeText = treeText;
  input.tableText = tableText;
  // Kept outside the assert so that a build with NDEBUG still makes the page.
  bool built = buildRunReport(input, html, &error);
  assert(built);
  (void)built;
}

// Seconds since `start`.
double secondsSince(std::chrono::steady_clock::time_point start) {
  // A steady clock does not jump when the system time is set, so the difference cannot come out
  // negative.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The quartet-file route.
void scoreAgainstQuartets(const scoreParms *parms, const nameTree &tree,
                          std::chrono::steady_clock::time_point started) {
  nameMap map;
  readScoreMap(parms, &map);
  std::vector<int> idOfRank;
  std::string error;
  // Without map= the local map is empty, and the null pointer says that the labels are ids.
  // Passing the empty map would refuse every leaf as not in the map file.
  if (!treeSpeciesIds(tree, parms->mapFile != nullptr ? &map : nullptr, parms->treeFile,
                      parms->mapFile, &idOfRank, &error))
    toolFail(EXIT_BAD_INPUT, "%s", error.c_str());
  speciesRanks ranks;
  // A rank found here goes straight to the judge, so both must count leaves in the same order.
  // Both are made from the nodes of the same tree, in which rooting, if any, is already done.
  buildSpeciesRanks(idOfRank, &ranks);

  std::vector<int> father = nameTreeFathers(tree);
  quartetJudge judge;
  bool built = buildQuartetJudge(father.data(), (int)father.size(), &judge);
  assert(built);
  (void)built;

  // Gathering support costs a stored key for each token around a branch, so it is done only when
  // some file needs it. Otherwise scoreQuartetFile gets a null pointer and only counts.
  bool wantSupport =
      parms->supportFile != nullptr || parms->tableFile != nullptr || parms->reportFile != nullptr;
  treeBranches branches;
  quartetSupport support;
  if (wantSupport) {
    findTreeBranches(father.data(), (int)father.size(), &branches);
    // The record borrows branches and judge, so both must stay in place and unchanged until
    // finishQuartetSupport.
    startQuartetSupport(&branches, &judge, &support);
  }
  scoreCounts counts = {0, 0, 0, 0, 0, 0};
  scoreQuartetFile(parms->qrtFile, &judge, &ranks, &counts, wantSupport ? &support : nullptr);
  if (wantSupport) {
    std::vector<branchCounts> branchTotals;
    // Turns the gathered keys into totals per branch and releases them, so it has to wait until
    // the whole quartet file has been read.
    finishQuartetSupport(&support, &branchTotals);
    std::string treeText, tableText, reportText;
    supportTexts(tree, branches, branchTotals, parms->lambda, parms->root != nullptr,
                 wanted(parms, parms->supportFile, &treeText),
                 wanted(parms, parms->tableFile, &tableText));
    if (parms->reportFile != nullptr) {
      std::vector<reportFact> facts;
      // addScoreFacts takes this count by pointer, which needs a wideCount variable to point to.
      wideCount repeated = (wideCount)counts.repeated;
      addScoreFacts((wideCount)counts.quartets, (wideCount)counts.satisfied,
                    (wideCount)counts.contradicted, (wideCount)counts.unresolved,
                    (wideCount)counts.missing, &repeated, &facts);
      // The time is taken while the report is being made, so it leaves out writing the files.
      scoreReport(parms, std::move(facts), treeText, tableText, secondsSince(started), &reportText);
    }
    writeSupport(parms, treeText, tableText, reportText);
  }
  // Comes after writeSupport, so a run that fails on one of its files prints no score.
  printScore((wideCount)counts.quartets, (wideCount)counts.satisfied,
             (wideCount)counts.contradicted, (wideCount)counts.unresolved,
             (wideCount)counts.missing, (wideCount)counts.repeated);
}

// At most three items of a list, then ", ..." when there are more, and the
// count: "'a', 'b', 'c', ... (7 in all)".
std::string someOf(const std::vector<std::string> &items) {
  std::string text;
  // The separator goes before every item but the first. An empty list gives no items, just " (0 in
  // all)".
  for (size_t k = 0; k < items.size() && k < 3; k++) text += (k > 0 ? ", " : "") + items[k];
  if (items.size() > 3) text += ", ...";
  return text + " (" + std::to_string(items.size()) + " in all)";
}

// How many of the tree's leaves (their species ids by rank in idOfRank) are
// taxa of the gene trees: none ends the run, naming a few leaves and a few
// taxa; fewer than half is worth a warning on standard error.
void checkLeafMatches(const scoreParms *parms, const char *treeName, const nameTree &tree,
                      const geneSet &set, const std::vector<int> &idOfRank) {
  // Sets, so a leaf counts as matched once, however many gene trees hold its species.
  std::unordered_set<int> leafIds(idOfRank.begin(), idOfRank.end()), matched;
  std::vector<int> taxonIds;  // the gene trees' taxa, in order of first appearance
  std::unordered_set<int> seen;
  for (const geneTree &gene : set.trees)
    for (int id : gene.idOfRank) {
      if (leafIds.count(id) != 0) matched.insert(id);
      if (seen.insert(id).second) taxonIds.push_back(id);
    }
  size_t leaves = idOfRank.size();
  // Doubling avoids the rounding of leaves / 2: of 9 leaves, 5 matches pass in silence and 4 bring
  // the warning.
  if (matched.size() * 2 >= leaves) return;
  bool byIds = parms->mapFile != nullptr;
  if (!matched.empty()) {
    fprintf(stderr,
            "tavrin-score: warning: only %zu of the %zu leaves of %s match %s of %s; the others "
            "are left out of the score\n",
            matched.size(), leaves, treeName, byIds ? "the id of a taxon" : "a taxon",
            parms->genesFile);
    return;
  }
  std::vector<std::string> leafLabels, taxa;
  // Turns false at the first label that is not a species id and stays false, since && then skips
  // the call.
  bool leavesLookLikeIds = true;
  for (const nameNode &node : tree.nodes)
    if (node.sons == 0) {
      leafLabels.push_back("'" + node.label + "'");
      int id;
      leavesLookLikeIds = leavesLookLikeIds && readSpeciesId(node.label, &id);
    }
  for (int id : taxonIds) {
    // Names are stored by entry, and an id need not equal its entry when a map file gave the ids,
    // so the id is first turned into its entry.
    const std::string &name = set.map.names[(size_t)set.map.entryOfId.at(id)];
    taxa.push_back(byIds ? std::to_string(id) + " ('" + name + "')" : "'" + name + "'");
  }
  // With map= the advice is always added. Without it, advice is given only when every leaf reads
  // as an id, a sign that map= was left out.
  const char *hint = "";
  if (byIds)
    hint =
        "; with genes=, map= gives the ids of the gene trees' taxa, which the tree's leaves "
        "must be";
  else if (leavesLookLikeIds)
    hint = "; if the tree's leaves are ids, give map= with the ids of the gene trees' taxa";
  toolFail(EXIT_BAD_INPUT,
           "no leaf of %s is %s of %s: the tree's leaves are %s, the gene trees' "
           "taxa %s%s",
           treeName, byIds ? "the id of a taxon" : "a taxon", parms->genesFile,
           someOf(leafLabels).c_str(), someOf(taxa).c_str(), hint);
}

// The gene-tree route.
void scoreAgainstGenes(const scoreParms *parms, const nameTree &tree,
                       std::chrono::steady_clock::time_point started) {
  nameMap map;
  readScoreMap(parms, &map);
  geneSet set;
  readScoreGenes(parms, &map, &set);
  std::vector<int> father = nameTreeFathers(tree), treeSpecies;
  // Gives one value per node, with -1 at inner nodes, so treeSpecies lines up with father in the
  // calls below.
  geneTreeSpecies(parms, parms->treeFile, tree, set, &treeSpecies);

  std::vector<std::vector<int>> species;
  std::vector<geneTreeView> views;
  makeGeneTreeViews(set, &species, &views);
  // A threads of 0 means that threads= was not given.
  int threads = parms->threads > 0 ? parms->threads : usableCores();
  geneScore score;
  scoreGeneTrees(father.data(), treeSpecies.data(), (int)father.size(), views.data(), views.size(),
                 threads, &score);
  if (parms->supportFile != nullptr || parms->tableFile != nullptr ||
      parms->reportFile != nullptr) {
    std::string treeText, tableText, reportText;
    // The score above is already complete; support comes from a second call over the same views,
    // not from the scoring itself as on the quartet-file route.
    geneSupportTexts(tree, treeSpecies.data(), views.data(), views.size(), threads, parms->lambda,
                     parms->root != nullptr, wanted(parms, parms->supportFile, &treeText),
                     wanted(parms, parms->tableFile, &tableText));
    if (parms->reportFile != nullptr) {
      std::vector<reportFact> facts = {{"gene trees", std::to_string(set.trees.size())},
                                       {"taxa", std::to_string(set.taxa)}};
      // One individual per species makes the counts equal, and the fact would say nothing new.
      if (set.individuals > set.taxa)
        facts.push_back({"individuals", std::to_string(set.individuals)});
      if (parms->contract != nullptr)
        facts.push_back(
            {std::string("gene-tree branches contracted (support below ") + parms->contract + ")",
             std::to_string(set.contracted)});
      // This route has no count of repeated species: the null leaves it out of the report, while
      // printScore below shows it as 0.
      addScoreFacts(score.quartets, score.satisfied, score.contradicted, score.unresolved,
                    score.missing, nullptr, &facts);
      facts.push_back({"threads", std::to_string(threads)});
      scoreReport(parms, std::move(facts), treeText, tableText, secondsSince(started), &reportText);
    }
    writeSupport(parms, treeText, tableText, reportText);
  }
  printScore(score.quartets, score.satisfied, score.contradicted, score.unresolved, score.missing,
             0);
  if (parms->contract != nullptr)
    printf("gene-tree branches contracted (support below %s): %lld\n", parms->contract,
           set.contracted);
}

}  // namespace

// Needs treeFile, so it is not for arguments given with trees=. Returns 0 for a complete run; a
// failure ends the process inside one of the calls.
int runScore(const scoreParms *parms) {
  // Started before the tree is read, so the run time in the report covers reading the input.
  auto started = std::chrono::steady_clock::now();
  nameTree tree;
  readOneTree(parms->treeFile, &tree);
  // The support tree and table follow the outgroup; the score reads the tree
  // as unrooted, so rooting it first changes no count.
  if (parms->root != nullptr) {
    // Built in a tree of its own, because rootAtOutgroup still reads the old one while it fills
    // the new.
    nameTree rooted;
    std::string error;
    if (!rootAtOutgroup(tree, parms->outgroup, &rooted, &error))
      toolFail(EXIT_BAD_INPUT, "%s: root=%s: %s", parms->treeFile, parms->root, error.c_str());
    // Replaced before either route numbers the leaves: ranks follow the node order, which rooting
    // may change, and the ids, the judge and the branches must all come from one order.
    tree = rooted;
  }
  if (parms->genesFile != nullptr)
    scoreAgainstGenes(parms, tree, started);
  else
    scoreAgainstQuartets(parms, tree, started);
  return 0;
}

// Returns an open file that the caller reads through nextScoreQuartet, which closes it at the end;
// a failure to open ends the process.
FILE *openScoreQuartets(const char *path) {
  FILE *file = openInputFile(path, nullptr);
  if (file == nullptr)
    toolFail(EXIT_BAD_INPUT, "cannot open the quartet file %s: %s", path, strerror(errno));
  // Has to come before the first read. The null lets the library supply the buffer, here of
  // 1,048,576 bytes, so a long file takes fewer system calls.
  setvbuf(file, nullptr, _IOFBF, 1 << 20);
  return file;
}

// Returns true with four ids from 0 to kMaxSpeciesId in sp. At the end of the input it closes the
// file and returns false, after which it must not be called again with that file; bad input ends
// the process.
bool nextScoreQuartet(FILE *file, const char *path, int sp[4]) {
  quartetToken token;
  int status = scanQuartetToken(file, sp, &token);
  // The messages show a token only up to a fixed length, and the dots tell that it was longer.
  const char *more = token.length > kShownTokenChars ? "..." : "";
  if (status == 1) {
    // The scanner can return ids outside the allowed range, so they are refused here, with a
    // message for each side that shows the token.
    for (int k = 0; k < 4; k++) {
      if (sp[k] < 0)
        toolFail(EXIT_BAD_INPUT, "%s: negative species id in quartet: %s%s", path, token.shown,
                 more);
      if (sp[k] > kMaxSpeciesId)
        toolFail(EXIT_BAD_INPUT, "%s: species id above %d in quartet: %s%s", path, kMaxSpeciesId,
                 token.shown, more);
    }
    return true;
  }
  // A read error looks like the end of the input to the token reader (a
  // directory opens but cannot be read).
  if (ferror(file)) {
    // Copied at once, since a later library call may change errno.
    int error = errno;
    toolFail(EXIT_BAD_INPUT, "cannot read the quartet file %s: %s", path, strerror(error));
  }
  // Tested after ferror, so that a failed read is reported as such and not as an invalid quartet.
  if (status < 0) toolFail(EXIT_BAD_INPUT, "%s: invalid quartet: %s%s", path, token.shown, more);
  fclose(file);
  return false;
}

void readScoreMap(const scoreParms *parms, nameMap *map) {
  // *map is left as it was without map=, so callers look at parms->mapFile, not at the map, to
  // learn whether ids were given.
  if (parms->mapFile == nullptr) return;
  std::string text, error;
  readWholeFile(parms->mapFile, "map file", &text);
  if (!readNameMap(text.data(), text.size(), map, &error))
    toolFail(EXIT_BAD_INPUT, "%s: %s", parms->mapFile, error.c_str());
}

void readScoreGenes(const scoreParms *parms, const nameMap *map, geneSet *set) {
  std::string text, error;
  readWholeFile(parms->genesFile, "gene tree file", &text);
  individualMap individuals;
  if (parms->individualsFile != nullptr) {
    std::string individualsText;
    readWholeFile(parms->individualsFile, "individuals file", &individualsText);
    if (!readIndividualMap(individualsText.data(), individualsText.size(), &individuals, &error))
      toolFail(EXIT_BAD_INPUT, "%s: %s", parms->individualsFile, error.c_str());
  }
  // The caller's map is passed on only when map= was given. Otherwise the null tells readGeneSet
  // to number the taxa itself, where an empty map would look like one that lacks every name.
  geneReadOptions options = {parms->mapFile != nullptr ? map : nullptr, parms->mapFile,
                             parms->individualsFile != nullptr ? &individuals : nullptr,
                             parms->individualsFile};
  options.contract = parms->contract != nullptr;
  options.contractBelow = parms->contractBelow;
  if (!readGeneSet(parms->genesFile, text, options, set, &error))
    toolFail(EXIT_BAD_INPUT, "%s", error.c_str());
  // The total over all trees decides: one tree that resolves a single quartet is enough, even if
  // the others have fewer than 4 taxa.
  if (set->resolved == 0)
    toolFail(EXIT_BAD_INPUT,
             "%s: the gene trees give no quartet (each has fewer than 4 taxa or resolves none)",
             parms->genesFile);
}

// The result is indexed by node, not by rank: a tree stored as root, leaf, inner node, leaf, leaf
// with species 3, 0 and 8 gives {-1, 3, -1, 0, 8}. treeName serves the messages.
void geneTreeSpecies(const scoreParms *parms, const char *treeName, const nameTree &tree,
                     const geneSet &set, std::vector<int> *treeSpecies) {
  // The species of every leaf: its id with map= (the tree's leaves are ids),
  // else the id of its name in the gene trees; a name no gene tree holds gets
  // an id of its own.
  std::vector<int> idOfRank;
  std::string error;
  if (parms->mapFile != nullptr) {
    // Checked ahead of treeSpeciesIds for the sake of the message: that function would advise
    // giving map=, which has been given already.
    for (const nameNode &node : tree.nodes) {
      int id;
      if (node.sons == 0 && !readSpeciesId(node.label, &id))
        toolFail(EXIT_BAD_INPUT,
                 "%s: leaf '%s' is not a species id: with genes=, map= gives the ids of the gene "
                 "trees' taxa, and the tree's leaves must be those ids (without map=, the leaves "
                 "are matched to the gene trees' names)",
                 treeName, node.label.c_str());
    }
    // The map is withheld on purpose: on this route it names the gene trees' taxa, and the tree's
    // labels are the ids themselves. After the loop above, what can still fail is a species on two
    // leaves.
    if (!treeSpeciesIds(tree, nullptr, treeName, nullptr, &idOfRank, &error))
      toolFail(EXIT_BAD_INPUT, "%s", error.c_str());
  } else {
    // Duplicates are caught by label, because a repeated unknown name would otherwise get two
    // fresh ids and pass as two species.
    std::unordered_set<std::string> seen;
    // Without map= the gene trees' taxa are numbered from 0 without gaps, so the number of names
    // is the first free id: with 5 taxa, ids 0 to 4, the first unknown leaf gets 5 and the next 6.
    int fresh = (int)set.map.names.size();
    for (const nameNode &node : tree.nodes) {
      if (node.sons != 0) continue;
      if (!seen.insert(node.label).second)
        toolFail(EXIT_BAD_INPUT, "%s: taxon '%s' labels two leaves", treeName, node.label.c_str());
      auto found = set.map.idOfName.find(node.label);
      idOfRank.push_back(found != set.map.idOfName.end() ? found->second : fresh++);
    }
  }
  // Fresh ids belong to no gene tree, so those leaves count as unmatched here.
  checkLeafMatches(parms, treeName, tree, set, idOfRank);
  treeSpecies->assign(tree.nodes.size(), -1);
  // Walks the nodes in the same order as the loops that filled idOfRank, so counting leaves again
  // gives each its own id.
  size_t rank = 0;
  for (size_t i = 0; i < tree.nodes.size(); i++)
    if (tree.nodes[i].sons == 0) (*treeSpecies)[i] = idOfRank[rank++];
}
