/*
 * Carries one run straight from arguments to exit code: the arguments become a quartetsArgs, the
 * input texts a geneSet, and the father array and rank-to-id list of each tree feed either the
 * writer of all resolved quartets or the random sampler. Both write through one quartetSink, whose
 * line count decides at the end whether the run has a result. Nothing here unwinds after a
 * refusal, because toolUsageError and toolFail end the process.
 */
#include "companions/quartets_tool.h"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "companions/gene_quartets.h"
#include "companions/quartet_judge.h"
#include "companions/tool_common.h"
#include "genetrees/gene_set.h"
#include "genetrees/weak_branches.h"
#include "io/atomic_output_files.h"
#include "io/file_names.h"
#include "io/individual_map.h"
#include "io/name_map.h"
#include "io/quartets.h"

namespace {

const char kUsage[] =
    "Usage: tavrin-quartets genes=<gene tree file> qrtt=<quartet file> map=<map file>\n"
    "                       [usemap=<map file>] [sample=<count> [seed=<unsigned integer> (def "
    "1)]]\n"
    "                       [individuals=<file>] [contract=<support>]\n"
    "  genes   Newick gene trees with taxon names, each ending in ';'\n"
    "  qrtt    the quartet file to write, one a,b|c,d per line\n"
    "  map     the map file to write, one id<TAB>name line per taxon\n"
    "  usemap  take the ids from this map file instead of numbering taxa 0.. in order of first "
    "appearance\n"
    "  sample  write this many random 4-sets per tree instead of every quartet a tree resolves\n"
    "  individuals  the species of each individual named in the gene trees: 'individual "
    "species'\n"
    "               or 'species:ind1,ind2,...' lines; the quartets are then over species, one "
    "line\n"
    "               for every choice of four individuals of four species\n"
    "  contract contract every gene-tree branch whose support label is below this value (in the "
    "labels' own scale) first\n";

// After readArgs, genes and qrtt are neither null nor empty, and at least one of map and usemap is
// given.
struct quartetsArgs {
  const char *genes;        // the gene tree file
  const char *qrtt;         // the quartet file to write
  const char *map;          // the map file to write; null when none is
  const char *usemap;       // the map file to take the ids from; null when none is
  const char *individuals;  // the individuals file; null when none is
  long long sample;         // 4-sets drawn per tree; 0 for every resolved quartet
  uint64_t seed;
  const char *contract;  // contract= as given; null when not given
  // Stays 0 without contract=, so whether to contract is read from the pointer above, not from
  // this number.
  double contractBelow;  // its value
};

// A whole decimal number up to `high`, nothing else.
bool readWhole(const char *text, unsigned long long high, unsigned long long *value) {
  // strtoull skips leading blanks and takes a sign, which would turn "-1" into
  // 18446744073709551615, so the first character must be a digit. Empty text fails here too.
  if (*text < '0' || *text > '9') return false;
  char *end = nullptr;
  // strtoull sets errno on overflow but does not clear it, so a value left by an earlier call
  // would refuse a good number.
  errno = 0;
  unsigned long long v = strtoull(text, &end, 10);
  // With high = 100, "100" passes, "101" fails on v > high and "10x" on its last character. *value
  // is left alone on failure.
  if (errno != 0 || *end != '\0' || v > high) return false;
  *value = v;
  return true;
}

void readArgs(int argc, char **argv, quartetsArgs *args) {
  // A key's place here is the index of its value below: seed is the sixth key, so values[5]. A new
  // key needs a larger values array and goes before the null.
  static const char *const keys[] = {"genes", "qrtt",        "map",      "usemap", "sample",
                                     "seed",  "individuals", "contract", nullptr};
  const char *values[8];
  readToolArgs(argc, argv, keys, values);
  args->genes = values[0];
  args->qrtt = values[1];
  args->map = values[2];
  args->usemap = values[3];
  const char *sample = values[4], *seed = values[5];
  args->individuals = values[6];
  args->contract = values[7];
  args->contractBelow = 0;
  if (args->contract != nullptr && !readSupportValue(args->contract, &args->contractBelow))
    toolUsageError("contract=%s is not a number", args->contract);

  if (args->genes == nullptr || args->genes[0] == '\0')
    toolUsageError("genes= needs the name of the gene tree file");
  if (args->qrtt == nullptr || args->qrtt[0] == '\0')
    toolUsageError("qrtt= needs the name of the quartet file to write");
  if (args->usemap != nullptr && args->usemap[0] == '\0')
    toolUsageError("usemap= needs the name of the map file to take the ids from");
  if (args->individuals != nullptr && args->individuals[0] == '\0')
    toolUsageError("individuals= needs the name of the individuals file");
  // Without usemap= the ids are numbered by this run, and only the map file would tell what they
  // stand for.
  if (args->map == nullptr && args->usemap == nullptr)
    toolUsageError("map= needs the name of the map file to write, unless usemap= is given");
  if (args->map != nullptr && args->map[0] == '\0')
    toolUsageError("map= needs the name of the map file to write");

  unsigned long long number = 0;
  args->sample = 0;
  if (sample != nullptr) {
    // Zero is refused apart because readWhole accepts it, while a sample of 0 means that every
    // resolved quartet is written.
    if (!readWhole(sample, kMaxSampleCount, &number) || number == 0)
      toolUsageError("sample=%s is not a whole number from 1 to %lld", sample, kMaxSampleCount);
    args->sample = (long long)number;
  }
  // A fixed default, so that runs without seed= start the generator alike.
  args->seed = 1;
  if (seed != nullptr) {
    if (sample == nullptr) toolUsageError("seed= is only for sample=");
    // No 64-bit value exceeds this limit, so a larger seed, such as 18446744073709551616, is
    // caught by the errno test in readWhole.
    if (!readWhole(seed, UINT64_MAX, &number))
      toolUsageError("seed=%s is not a whole number from 0 to 18446744073709551615", seed);
    args->seed = number;
  }

  // A file written over an input, or over the other output, would lose it.
  struct named {
    const char *key, *file;
  };
  const named outputs[] = {{"qrtt", args->qrtt}, {"map", args->map}};
  const named inputs[] = {
      {"genes", args->genes}, {"usemap", args->usemap}, {"individuals", args->individuals}};
  for (const named &out : outputs)
    for (const named &in : inputs)
      if (out.file != nullptr && in.file != nullptr && namesOneFile(out.file, in.file))
        toolUsageError("%s= and %s= name one file: %s", out.key, in.key, out.file);
  // The loops above compare outputs with inputs only, so the two outputs need a test of their own.
  if (args->map != nullptr && namesOneFile(args->qrtt, args->map))
    toolUsageError("qrtt= and map= name one file: %s", args->qrtt);
}

// Called with false before any output is opened, when the trees resolve nothing, and with true
// after the drawing, when no drawn 4-set gave a line.
[[noreturn]] void noQuartet(const char *file, bool sampled) {
  if (sampled)
    toolFail(EXIT_BAD_INPUT, "%s: every 4-set drawn from the gene trees is unresolved", file);
  toolFail(EXIT_BAD_INPUT,
           "%s: the gene trees give no quartet (each has fewer than 4 taxa or resolves none)",
           file);
}

}  // namespace

int runQuartetsTool(int argc, char **argv) {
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
  // Null, rather than an empty map, tells readGeneSet that no ids were given and that it has to
  // number the taxa.
  const nameMap *givenIds = args.usemap != nullptr ? &given : nullptr;
  individualMap individuals;
  std::string error;
  if (args.individuals != nullptr) {
    std::string text;
    readWholeFile(args.individuals, "individuals file", &text);
    if (!readIndividualMap(text.data(), text.size(), &individuals, &error))
      toolFail(EXIT_BAD_INPUT, "%s: %s", args.individuals, error.c_str());
  }

  geneSet set;
  // Two pairs, each a map and the file name for its messages; both halves of a pair are null when
  // the key was not given.
  geneReadOptions options = {givenIds, args.usemap,
                             args.individuals != nullptr ? &individuals : nullptr,
                             args.individuals};
  options.contract = args.contract != nullptr;
  options.contractBelow = args.contractBelow;
  if (!readGeneSet(args.genes, genesText, options, &set, &error))
    toolFail(EXIT_BAD_INPUT, "%s", error.c_str());
  // The limit is for writing every quartet. A sample is bounded by its count instead: sample=1000
  // over 50 trees draws at most 50,000 4-sets.
  if (args.sample == 0 && set.resolved > (wideCount)kMaxAllQuartets)
    toolFail(EXIT_BAD_INPUT,
             "%s: the gene trees resolve %s quartets, more than %lld; sample=<count> writes that "
             "many random 4-sets per tree instead",
             args.genes, wideDecimal(set.resolved).c_str(), kMaxAllQuartets);
  // Tested in both modes, since no sample can yield a line when nothing is resolved.
  if (set.resolved == 0) noQuartet(args.genes, false);

  // Only now are the files opened, and the quartets written tree by tree.
  treeOutput qrttOut, mapOut;
  openOutputFile(args.qrtt, "quartet file", &qrttOut);
  if (args.map != nullptr) openOutputFile(args.map, "map file", &mapOut);
  quartetSink sink;
  startQuartetSink(qrttOut.file, &sink);
  splitMix rng;
  // Seeded once for the whole run: the trees draw from one stream in turn, so adding or moving a
  // tree can change what later trees draw.
  seedSplitMix(args.seed, &rng);
  long long skipped = 0;
  quartetJudge judge;
  for (const geneTree &gene : set.trees) {
    int count = (int)gene.father.size();
    // The test is on leaves, one id each; father also counts inner nodes and can reach 4 with only
    // three leaves.
    if (gene.idOfRank.size() < 4) continue;
    if (args.sample == 0) {
      writeResolvedQuartets(gene.father.data(), count, gene.idOfRank.data(), &sink);
    } else {
      // Only sampling needs a judge, to look up each drawn 4-set. The call stays outside the
      // assert so that a build with NDEBUG still makes it.
      bool built = buildQuartetJudge(gene.father.data(), count, &judge);
      assert(built);
      (void)built;
      sampleTreeQuartets(&judge, gene.idOfRank.data(), args.sample, &rng, &sink, &skipped);
    }
  }
  flushQuartetSink(&sink);
  // A sample may draw only 4-sets that polytomies leave unresolved; the
  // pending files are then removed on the way out.
  if (sink.lines == 0) noQuartet(args.genes, true);

  if (args.map != nullptr) {
    std::string mapText;
    writeNameMap(set.map, &mapText);
    fwrite(mapText.data(), 1, mapText.size(), mapOut.file);
  }
  // Both files are finished before either is committed, so a failure on the map file comes before
  // the quartet file is put in place.
  finishOutputFile(&qrttOut);
  if (args.map != nullptr) finishOutputFile(&mapOut);
  commitOutputFile(&qrttOut);
  if (args.map != nullptr) commitOutputFile(&mapOut);

  // A full run reports all unresolved 4-sets of the trees, a sampled run only those it drew.
  wideCount unresolved = args.sample == 0 ? set.unresolved : (wideCount)skipped;
  printf("trees: %lld\ntaxa: %lld\n", (long long)set.trees.size(), set.taxa);
  // With one individual per species the two counts agree and the line is left out, even when
  // individuals= was given.
  if (set.individuals > set.taxa) printf("individuals: %lld\n", set.individuals);
  printf("quartets written: %lld\nskipped, unresolved: %s\n", sink.lines,
         wideDecimal(unresolved).c_str());
  if (args.contract != nullptr)
    printf("gene-tree branches contracted (support below %s): %lld\n", args.contract,
           set.contracted);
  return 0;
}
