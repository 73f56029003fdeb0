// tavrin-quartets: turns gene trees whose leaves carry taxon names into a
// quartet file for tavrin and a map file that ties the species ids to the
// names.  Every tree is read and checked first; only then are both files
// written, so a refused run writes nothing.

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "companions/gene_quartets.h"
#include "general/name_map.h"
#include "general/name_tree.h"
#include "companions/quartet_judge.h"
#include "companions/tool_common.h"
#include "general/exit_codes.h"
#include "general/file_names.h"
#include "general/quartets.h"
#include "reconstruction/tree_output.h"

namespace {

const char kUsage[] =
    "Usage: tavrin-quartets genes=<gene tree file> qrtt=<quartet file> map=<map file>\n"
    "                       [usemap=<map file>] [sample=<count> [seed=<unsigned integer> (def "
    "1)]]\n"
    "  genes   Newick gene trees with taxon names, each ending in ';'\n"
    "  qrtt    the quartet file to write, one a,b|c,d per line\n"
    "  map     the map file to write, one id<TAB>name line per taxon\n"
    "  usemap  take the ids from this map file instead of numbering taxa 0.. in order of first "
    "appearance\n"
    "  sample  write this many random 4-sets per tree instead of every quartet a tree resolves\n";

struct quartetsArgs {
  const char *genes;   // the gene tree file
  const char *qrtt;    // the quartet file to write
  const char *map;     // the map file to write; null when none is
  const char *usemap;  // the map file to take the ids from; null when none is
  long long sample;    // 4-sets drawn per tree; 0 for every resolved quartet
  uint64_t seed;
};

// A whole decimal number up to `high`, nothing else.
bool readWhole(const char *text, unsigned long long high, unsigned long long *value) {
  if (*text < '0' || *text > '9') return false;
  char *end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || v > high) return false;
  *value = v;
  return true;
}

void readArgs(int argc, char **argv, quartetsArgs *args) {
  static const char *const keys[] = {"genes", "qrtt", "map", "usemap", "sample", "seed", nullptr};
  const char *values[6];
  readToolArgs(argc, argv, keys, values);
  args->genes = values[0];
  args->qrtt = values[1];
  args->map = values[2];
  args->usemap = values[3];
  const char *sample = values[4], *seed = values[5];

  if (args->genes == nullptr || args->genes[0] == '\0')
    toolUsageError("genes= needs the name of the gene tree file");
  if (args->qrtt == nullptr || args->qrtt[0] == '\0')
    toolUsageError("qrtt= needs the name of the quartet file to write");
  if (args->usemap != nullptr && args->usemap[0] == '\0')
    toolUsageError("usemap= needs the name of the map file to take the ids from");
  if (args->map == nullptr && args->usemap == nullptr)
    toolUsageError("map= needs the name of the map file to write, unless usemap= is given");
  if (args->map != nullptr && args->map[0] == '\0')
    toolUsageError("map= needs the name of the map file to write");

  unsigned long long number = 0;
  args->sample = 0;
  if (sample != nullptr) {
    if (!readWhole(sample, kMaxSampleCount, &number) || number == 0)
      toolUsageError("sample=%s is not a whole number from 1 to %lld", sample, kMaxSampleCount);
    args->sample = (long long)number;
  }
  args->seed = 1;
  if (seed != nullptr) {
    if (sample == nullptr) toolUsageError("seed= is only for sample=");
    if (!readWhole(seed, UINT64_MAX, &number))
      toolUsageError("seed=%s is not a whole number from 0 to 18446744073709551615", seed);
    args->seed = number;
  }

  // A file written over an input, or over the other output, would lose it.
  struct named {
    const char *key, *file;
  };
  const named outputs[] = {{"qrtt", args->qrtt}, {"map", args->map}};
  const named inputs[] = {{"genes", args->genes}, {"usemap", args->usemap}};
  for (const named &out : outputs)
    for (const named &in : inputs)
      if (out.file != nullptr && in.file != nullptr && namesOneFile(out.file, in.file))
        toolUsageError("%s= and %s= name one file: %s", out.key, in.key, out.file);
  if (args->map != nullptr && namesOneFile(args->qrtt, args->map))
    toolUsageError("qrtt= and map= name one file: %s", args->qrtt);
}

// A name as a message shows it: a tab, line end or NUL inside spelled out.
std::string shownName(const std::string &name) {
  std::string shown;
  for (char c : name) {
    if (c == '\t')
      shown += "\\t";
    else if (c == '\n')
      shown += "\\n";
    else if (c == '\r')
      shown += "\\r";
    else if (c == '\0')
      shown += "\\0";
    else
      shown += c;
  }
  return shown;
}

// What the first pass learns.
struct geneTally {
  long long trees;
  long long taxa;        // distinct taxa over all trees
  wideCount resolved;    // over all trees, saturating
  wideCount unresolved;  // over all trees, saturating
  nameMap found;         // without usemap=: the taxa in order of first appearance, ids 0..
  std::vector<long long> lastTree;  // a taxon's entry -> the last tree naming it, from 1
};

// The father array of a tree.
void fatherArray(const nameTree &tree, std::vector<int> *father) {
  father->resize(tree.nodes.size());
  for (size_t i = 0; i < tree.nodes.size(); i++) (*father)[i] = tree.nodes[i].father;
}

// The species id of each leaf of a tree, in rank order.
void leafIds(const nameTree &tree, const nameMap &ids, std::vector<int> *idOfRank) {
  idOfRank->clear();
  for (const nameNode &node : tree.nodes)
    if (node.sons == 0) idOfRank->push_back(ids.idOfName.at(node.label));
}

// The first pass: reads every tree, checks its taxa, numbers new ones (without
// usemap=) and counts the quartets each tree resolves.
void readGeneTrees(const quartetsArgs &args, const std::string &text, const nameMap *given,
                   geneTally *tally) {
  const char *file = args.genes;
  tally->trees = 0;
  tally->taxa = 0;
  tally->resolved = 0;
  tally->unresolved = 0;
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  nameTree tree;
  std::string error;
  std::vector<int> father;
  for (;;) {
    int got = readNameTree(&in, &tree, &error);
    if (got < 0)
      toolFail(EXIT_BAD_INPUT, "%s: tree %lld: %s", file, tally->trees + 1, error.c_str());
    if (got == 0) break;
    long long t = ++tally->trees;
    for (const nameNode &node : tree.nodes) {
      if (node.sons > 0) continue;
      const std::string &name = node.label;
      if (!mapNameFits(name))
        toolFail(
            EXIT_BAD_INPUT,
            "%s: tree %lld (line %ld): taxon '%s' holds a tab, a line end or a NUL, which a map "
            "file cannot hold",
            file, t, tree.line, shownName(name).c_str());
      long long entry;
      if (given != nullptr) {
        auto at = given->idOfName.find(name);
        if (at == given->idOfName.end())
          toolFail(EXIT_BAD_INPUT, "%s: tree %lld (line %ld): taxon '%s' is not in %s", file, t,
                   tree.line, name.c_str(), args.usemap);
        entry = given->entryOfId.at(at->second);
      } else {
        auto at = tally->found.idOfName.find(name);
        if (at != tally->found.idOfName.end()) {
          entry = at->second;
        } else {
          entry = (long long)tally->found.ids.size();
          std::string unused;
          if (!addMapEntry(&tally->found, entry, name, &unused))
            toolFail(EXIT_BAD_INPUT, "%s: more than %d taxa", file, kMaxSpeciesId + 1);
        }
      }
      if ((size_t)entry >= tally->lastTree.size()) tally->lastTree.resize((size_t)entry + 1, 0);
      long long &last = tally->lastTree[(size_t)entry];
      if (last == t)
        toolFail(EXIT_BAD_INPUT, "%s: tree %lld (line %ld) names taxon '%s' twice", file, t,
                 tree.line, name.c_str());
      if (last == 0) tally->taxa++;
      last = t;
    }
    if (tree.leaves < 4) continue;
    fatherArray(tree, &father);
    wideCount resolved, unresolved;
    countTreeQuartets(father.data(), (int)father.size(), &resolved, &unresolved);
    tally->resolved = addSaturating(tally->resolved, resolved);
    tally->unresolved = addSaturating(tally->unresolved, unresolved);
  }
  if (tally->trees == 0) toolFail(EXIT_BAD_INPUT, "%s holds no tree", file);
}

[[noreturn]] void noQuartet(const char *file, bool sampled) {
  if (sampled)
    toolFail(EXIT_BAD_INPUT, "%s: every 4-set drawn from the gene trees is unresolved", file);
  toolFail(EXIT_BAD_INPUT,
           "%s: the gene trees give no quartet (each has fewer than 4 taxa or resolves none)",
           file);
}

}  // namespace

int main(int argc, char **argv) {
  startTool("tavrin-quartets", kUsage);
  quartetsArgs args;
  readArgs(argc, argv, &args);

  std::string genesText;
  readWholeFile(args.genes, "gene tree file", &genesText);
  nameMap given;
  if (args.usemap != nullptr) {
    std::string mapText, error;
    readWholeFile(args.usemap, "map file", &mapText);
    if (!readNameMap(mapText.data(), mapText.size(), &given, &error))
      toolFail(EXIT_BAD_INPUT, "%s: %s", args.usemap, error.c_str());
  }
  const nameMap *givenIds = args.usemap != nullptr ? &given : nullptr;

  geneTally tally;
  readGeneTrees(args, genesText, givenIds, &tally);
  if (args.sample == 0 && tally.resolved > (wideCount)kMaxAllQuartets)
    toolFail(EXIT_BAD_INPUT,
             "%s: the gene trees resolve %s quartets, more than %lld; sample=<count> writes that "
             "many random 4-sets per tree instead",
             args.genes, wideDecimal(tally.resolved).c_str(), kMaxAllQuartets);
  if (tally.resolved == 0) noQuartet(args.genes, false);

  // The second pass reads the trees again and writes their quartets.
  treeOutput qrttOut, mapOut;
  openOutputFile(args.qrtt, "quartet file", &qrttOut);
  if (args.map != nullptr) openOutputFile(args.map, "map file", &mapOut);
  quartetSink sink;
  startQuartetSink(qrttOut.file, &sink);
  splitMix rng;
  seedSplitMix(args.seed, &rng);
  long long skipped = 0;
  const nameMap &ids = givenIds != nullptr ? given : tally.found;
  newickText in;
  startNewickText(genesText.data(), genesText.size(), &in);
  nameTree tree;
  std::string error;
  std::vector<int> father, idOfRank;
  quartetJudge judge;
  while (readNameTree(&in, &tree, &error) == 1) {
    if (tree.leaves < 4) continue;
    fatherArray(tree, &father);
    leafIds(tree, ids, &idOfRank);
    if (args.sample == 0) {
      writeResolvedQuartets(father.data(), (int)father.size(), idOfRank.data(), &sink);
    } else {
      bool built = buildQuartetJudge(father.data(), (int)father.size(), &judge);
      assert(built);
      (void)built;
      sampleTreeQuartets(&judge, idOfRank.data(), args.sample, &rng, &sink, &skipped);
    }
  }
  flushQuartetSink(&sink);
  // A sample may draw only 4-sets that polytomies leave unresolved; the
  // pending files are then removed on the way out.
  if (sink.lines == 0) noQuartet(args.genes, true);

  if (args.map != nullptr) {
    std::string mapText;
    writeNameMap(ids, &mapText);
    fwrite(mapText.data(), 1, mapText.size(), mapOut.file);
  }
  finishOutputFile(&qrttOut);
  if (args.map != nullptr) finishOutputFile(&mapOut);
  commitOutputFile(&qrttOut);
  if (args.map != nullptr) commitOutputFile(&mapOut);

  wideCount unresolved = args.sample == 0 ? tally.unresolved : (wideCount)skipped;
  printf("trees: %lld\ntaxa: %lld\nquartets written: %lld\nskipped, unresolved: %s\n", tally.trees,
         tally.taxa, sink.lines, wideDecimal(unresolved).c_str());
  return 0;
}
