// The gene-tree run: arguments, the gene trees and their ids, the levels, and
// the named tree and map written whole or not at all.
#include "reconstruction/genes_run.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/cores.h"
#include "base/exit_codes.h"
#include "base/fatal.h"
#include "base/help_version.h"
#include "base/progress_line.h"
#include "genetrees/bootstrap_support.h"
#include "genetrees/branch_posterior.h"
#include "genetrees/gene_score.h"
#include "genetrees/gene_set.h"
#include "genetrees/support_output.h"
#include "genetrees/weak_branches.h"
#include "io/atomic_output_files.h"
#include "io/file_names.h"
#include "io/individual_map.h"
#include "io/input_files.h"
#include "io/name_map.h"
#include "io/name_tree.h"
#include "reconstruction/driver.h"
#include "reconstruction/find_cut.h"
#include "reconstruction/gene_levels.h"
#include "reconstruction/gene_replicates.h"
#include "reconstruction/gene_search.h"
#include "reconstruction/ratio_search.h"
#include "reconstruction/search_ahead.h"
#include "tree/nodes.h"
#include "tree/outgroup.h"
#include "tree/run_report.h"

// Every key of the gene-tree run, in the order its usage shows them.  A key
// added to the run is one more entry here (and its reading in readGeneArgs);
// any argument that is no entry's key is refused with the usage.
const runKey kGeneRunKeys[] = {
    {"genes=", "<gene tree file>", "", true, "the gene trees to read, in Newick form (required)"},
    {"otre=", "<output tree name>", "(def ZELTtree.dat)", false,
     "the tree file to write, with the taxon names (default ZELTtree.dat)"},
    {"map=", "<map file to write>", "", false, "also write the ids given to the taxa"},
    {"usemap=", "<map file with the ids>", "", false,
     "take the ids from this map file (default: in order of first appearance)"},
    {"support=", "<support tree file to write>", "", false,
     "also write the tree with each branch's local posterior and length"},
    {"table=", "<support table to write>", "", false,
     "also write the table of what the gene trees say about each branch"},
    {"lambda=", "<prior>", "(def 0.5)", false,
     "the rate of the prior on branch lengths is 2 lambda (default 0.5)"},
    {"threads=", "<count>", "(def: the cores the process may use)", false,
     "threads that count each level, 1 to 1024 (default: the cores it may use)"},
    {"individuals=", "<species of each individual>", "", false,
     "read the leaves as individuals of the species this file gives them"},
    {"contract=", "<support>", "", false,
     "contract every gene-tree branch whose support label is below this, in the labels' scale"},
    {"root=", "<taxon>[,<taxon>...]", "", false,
     "root the tree, the support tree and the table at this outgroup"},
    {"replicates=", "<count>", "", false,
     "also run this many bootstrap replicates, 1 to 100000, each on the gene trees drawn again"},
    {"seed=", "<unsigned>", "(def 1)", false,
     "the seed of the replicates' draws and of search=deep's random trees, 0 to "
     "18446744073709551615 (default 1)"},
    {"bootstrap=", "<bootstrap tree file to write>", "", false,
     "write the tree with each branch's share of replicates that have it, in percent"},
    {"bstrees=", "<replicate trees file to write>", "", false,
     "write every replicate's tree, one a line, in replicate order"},
    {"bsgenes=", "<file listing each gene's bootstrap tree file>", "", false,
     "replicate i takes the i-th bootstrap tree of every gene instead"},
    {"resample=", "genes", "", false,
     "with bsgenes=, replicate i takes the i-th trees of genes drawn with replacement"},
    {"search=", "design|local|deep", "(def local)", false,
     "design: the recursive cut's tree; local: then climb by subtree moves while the score "
     "rises; deep: also the best tree made of the gene trees' clusters, and climb from it"},
    {"start=", "<tree file>", "", false,
     "with search=local or deep: climb from this tree (of the run's taxa) instead"},
    {"report=", "<report file to write>", "", false,
     "also write one HTML page of the run: what went in, the support tree drawn and the branch "
     "table"},
    {nullptr, nullptr, nullptr, false, nullptr},
};

namespace {

struct geneArgs {
  const char *genes;        // the gene tree file
  const char *otre;         // the tree file to write
  const char *map;          // the map file to write; null when none is
  const char *usemap;       // the map file the ids come from; null when none is
  const char *support;      // the support tree file to write; null when none is
  const char *table;        // the support table to write; null when none is
  const char *individuals;  // the species of the gene trees' individuals; null when none is
  double lambda;            // the prior's rate is 2 lambda
  int threads;              // threads that count the levels

  const char *contract;               // contract=, as given; null when not given
  double contractBelow;               // its value
  const char *root;                   // root=, as given; null when not given
  std::vector<std::string> outgroup;  // its taxa

  long long replicates;   // replicates to run; 0 for none
  uint64_t seed;          // the seed of their draws
  const char *bootstrap;  // the bootstrap tree file to write; null when none is
  const char *bstrees;    // the replicate trees file to write; null when none is
  const char *bsgenes;    // the list of the genes' bootstrap tree files; null when none is
  bool resampleGenes;     // with bsgenes: draw the genes too

  searchStage search;  // search= (kSearchLocal without it)
  const char *start;   // start=, the tree the climbs start from; null when not given
  const char *report;  // the report page to write; null when none is
};

// The most replicates one run takes.
constexpr long long kMostReplicates = 100000;

// Prints what is wrong and the usage, and ends the process with exit code 2.
[[noreturn]] void geneUsage(const char *program, const std::string &what) {
  fatal(EXIT_USAGE, "ERROR !!!!!  Invalid input: %s\nUsage: %s %s\n", what.c_str(), program,
        keysUsage(kGeneRunKeys).c_str());
}

// The replicates' keys: replicates= turns them on, and every other one of
// them needs it; what they find must go to some file.
void readReplicateArgs(const char *program, const char *replicates, const char *seed,
                       const char *resample, geneArgs *args) {
  if (replicates != nullptr) {
    char *end = nullptr;
    errno = 0;
    long long value = strtoll(replicates, &end, 10);
    if (replicates[0] < '0' || replicates[0] > '9' || *end != '\0' || errno != 0 || value < 1 ||
        value > kMostReplicates)
      geneUsage(program, std::string("replicates=") + replicates +
                             " is not a whole number from 1 to " + std::to_string(kMostReplicates));
    args->replicates = value;
  }
  if (seed != nullptr && !readSeed(seed, &args->seed))
    geneUsage(program, std::string("seed=") + seed + " is not a whole number from 0 to " +
                           std::to_string(UINT64_MAX));
  if (resample != nullptr && strcmp(resample, "genes") != 0)
    geneUsage(program, std::string("resample=") + resample + " is not genes (the one value)");
  args->resampleGenes = resample != nullptr;
  const char *values[] = {seed, args->bootstrap, args->bstrees, args->bsgenes, resample};
  const char *keys[] = {"seed", "bootstrap", "bstrees", "bsgenes", "resample"};
  for (int k = 0; k < 5; k++) {
    if (values[k] == nullptr) continue;
    if (k >= 1 && k <= 3 && values[k][0] == '\0')
      geneUsage(program, std::string(keys[k]) + "= needs the name of a file");
    // seed= also seeds the random trees of search=deep.
    if (k == 0 && args->search == kSearchDeep) continue;
    if (args->replicates == 0) geneUsage(program, std::string(keys[k]) + "= needs replicates=");
  }
  if (resample != nullptr && args->bsgenes == nullptr)
    geneUsage(program,
              "resample=genes goes with bsgenes= (without it the replicates draw the gene trees)");
  if (args->replicates > 0 && args->bootstrap == nullptr && args->bstrees == nullptr &&
      args->table == nullptr)
    geneUsage(program, "replicates= needs bootstrap=, bstrees= or table= to write what they find");
}

void readGeneArgs(int argc, char **argv, geneArgs *args) {
  *args = {nullptr, nullptr, nullptr, nullptr,      nullptr, nullptr, nullptr, 0.5,
           0,       nullptr, 0,       nullptr,      {},      0,       1,       nullptr,
           nullptr, nullptr, false,   kSearchLocal, nullptr, nullptr};
  const char *program = programName(argc, argv);
  if (const char *unknown = unknownArgument(argc, argv, kGeneRunKeys))
    geneUsage(program, std::string(unknown) + " is not a key of the gene-tree run");
  const char *threads = nullptr;
  const char *lambda = nullptr;
  const char *replicates = nullptr, *seed = nullptr, *resample = nullptr;
  for (int i = 1; i < argc; i++) {
    if (strncmp(argv[i], "replicates=", 11) == 0) replicates = argv[i] + 11;
    if (strncmp(argv[i], "seed=", 5) == 0) seed = argv[i] + 5;
    if (strncmp(argv[i], "resample=", 9) == 0) resample = argv[i] + 9;
    if (strncmp(argv[i], "bootstrap=", 10) == 0) args->bootstrap = argv[i] + 10;
    if (strncmp(argv[i], "bstrees=", 8) == 0) args->bstrees = argv[i] + 8;
    if (strncmp(argv[i], "bsgenes=", 8) == 0) args->bsgenes = argv[i] + 8;
    if (strncmp(argv[i], "threads=", 8) == 0) threads = argv[i] + 8;
    if (strncmp(argv[i], "genes=", 6) == 0) args->genes = argv[i] + 6;
    if (strncmp(argv[i], "otre=", 5) == 0) args->otre = argv[i] + 5;
    if (strncmp(argv[i], "map=", 4) == 0) args->map = argv[i] + 4;
    if (strncmp(argv[i], "usemap=", 7) == 0) args->usemap = argv[i] + 7;
    if (strncmp(argv[i], "support=", 8) == 0) args->support = argv[i] + 8;
    if (strncmp(argv[i], "table=", 6) == 0) args->table = argv[i] + 6;
    if (strncmp(argv[i], "lambda=", 7) == 0) lambda = argv[i] + 7;
    if (strncmp(argv[i], "individuals=", 12) == 0) args->individuals = argv[i] + 12;
    if (strncmp(argv[i], "contract=", 9) == 0) args->contract = argv[i] + 9;
    if (strncmp(argv[i], "root=", 5) == 0) args->root = argv[i] + 5;
    if (strncmp(argv[i], "start=", 6) == 0) args->start = argv[i] + 6;
    if (strncmp(argv[i], "report=", 7) == 0) args->report = argv[i] + 7;
  }
  const char *searchText = nullptr;
  if (!readSearchKey(argc, argv, &args->search, &searchText))
    geneUsage(program, std::string("search=") + searchText + " is not design, local or deep");
  if (args->search == kSearchNone) args->search = kSearchLocal;
  if (args->start != nullptr && args->start[0] == '\0')
    geneUsage(program, "start= needs the name of a tree file");
  if (args->start != nullptr && args->search == kSearchDesign)
    geneUsage(program, "start= needs search=local or search=deep");
  if (args->genes == nullptr || args->genes[0] == '\0')
    geneUsage(program, "genes= needs the name of the gene tree file");
  if (args->otre == nullptr) args->otre = kDefaultTreeFile;
  args->threads = usableCores();
  if (threads != nullptr && !readThreadCount(threads, &args->threads))
    geneUsage(program, std::string("threads=") + threads + " is not a whole number from 1 to " +
                           std::to_string(kMaxThreads));
  if (lambda != nullptr && !readLambda(lambda, &args->lambda))
    geneUsage(program, std::string("lambda=") + lambda + " is not a positive number");
  if (args->map != nullptr && args->map[0] == '\0')
    geneUsage(program, "map= needs the name of the map file to write");
  if (args->support != nullptr && args->support[0] == '\0')
    geneUsage(program, "support= needs the name of the support tree file to write");
  if (args->table != nullptr && args->table[0] == '\0')
    geneUsage(program, "table= needs the name of the table file to write");
  if (args->report != nullptr && args->report[0] == '\0')
    geneUsage(program, "report= needs the name of the report file to write");
  if (args->usemap != nullptr && args->usemap[0] == '\0')
    geneUsage(program, "usemap= needs the name of the map file with the ids");
  if (args->individuals != nullptr && args->individuals[0] == '\0')
    geneUsage(program, "individuals= needs the name of the individuals file");
  if (args->contract != nullptr && !readSupportValue(args->contract, &args->contractBelow))
    geneUsage(program, std::string("contract=") + args->contract + " is not a number");
  std::string why;
  if (args->root != nullptr && !readOutgroupNames(args->root, &args->outgroup, &why))
    geneUsage(program, why);
  readReplicateArgs(program, replicates, seed, resample, args);
  // A file written over an input, or over the other output, would lose it.
  const char *inputs[] = {args->genes, args->usemap, args->individuals, args->bsgenes, args->start};
  const char *outputs[] = {args->otre,      args->map,     args->support, args->table,
                           args->bootstrap, args->bstrees, args->report};
  const char *keys[] = {"otre", "map", "support", "table", "bootstrap", "bstrees", "report"};
  for (const char *out : outputs)
    for (const char *in : inputs)
      if (out != nullptr && in != nullptr && namesOneFile(out, in))
        geneUsage(program, std::string("an output file is also an input file: ") + out);
  for (int a = 0; a < 7; a++)
    for (int b = a + 1; b < 7; b++)
      if (outputs[a] != nullptr && outputs[b] != nullptr && namesOneFile(outputs[a], outputs[b]))
        geneUsage(program,
                  std::string(keys[a]) + "= and " + keys[b] + "= name one file: " + outputs[b]);
}

// The whole file, or the run ends with exit code 8.
void readInput(const char *path, const char *what, std::string *text) {
  bool opened;
  int error = readWholeInput(path, text, &opened);
  if (error != 0)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: cannot %s the %s %s (%s)\n", opened ? "read" : "open",
          what, path, strerror(error));
}

// The genes' bootstrap trees that bsgenes= lists, the first `replicates` of
// each gene's file, gene after gene; *genes is the number of genes.  Their
// taxa take the main trees' ids (`set`'s map, its individuals and contract=
// as the main trees have them) and must be taxa the main trees hold
// (inTrees[id]).  A missing or unreadable file, a tree that does not read, a
// taxon of no main tree and a file of fewer trees than replicates end the
// run with exit code 8, before anything is written.  A file written over by
// an output is a usage error.
void readGeneBootstrapTrees(const geneArgs &args, const geneReadOptions &mainOptions,
                            const geneSet &set, const std::vector<char> &inTrees,
                            std::vector<geneTree> *trees, long long *genes) {
  std::string list;
  readInput(args.bsgenes, "gene bootstrap list", &list);
  geneReadOptions options = mainOptions;
  options.given = &set.map;
  options.givenFile = args.genes;
  const char *outputs[] = {args.otre,      args.map,     args.support, args.table,
                           args.bootstrap, args.bstrees, args.report};
  *genes = 0;
  long line = 0;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string path = list.substr(at, end - at);
    at = end + 1;
    line++;
    // A line's blanks at either end (and a line end's carriage return) are no
    // part of its path; a line of blanks names no file.
    size_t first = path.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    path = path.substr(first, path.find_last_not_of(" \t\r") + 1 - first);
    for (const char *out : outputs)
      if (out != nullptr && namesOneFile(out, path.c_str()))
        fatal(EXIT_USAGE,
              "ERROR !!!!!  Invalid input: an output file is also an input file: %s (line %ld of "
              "%s)\n",
              out, line, args.bsgenes);
    std::string text, error;
    bool opened;
    int failed = readWholeInput(path.c_str(), &text, &opened);
    if (failed != 0)
      fatal(EXIT_BAD_INPUT,
            "ERROR ERROR ERROR: cannot %s the gene bootstrap file %s (line %ld of %s): %s\n",
            opened ? "read" : "open", path.c_str(), line, args.bsgenes, strerror(failed));
    geneSet gene;
    if (!readGeneSet(path.c_str(), text, options, &gene, &error))
      fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: %s\n", error.c_str());
    if ((long long)gene.trees.size() < args.replicates)
      fatal(EXIT_BAD_INPUT,
            "ERROR ERROR ERROR: the gene bootstrap file %s (line %ld of %s) holds %zu trees, "
            "fewer than the %lld replicates\n",
            path.c_str(), line, args.bsgenes, gene.trees.size(), args.replicates);
    for (long long t = 0; t < args.replicates; t++) {
      geneTree &tree = gene.trees[(size_t)t];
      for (int id : tree.idOfRank)
        if ((size_t)id >= inTrees.size() || !inTrees[(size_t)id])
          fatal(EXIT_BAD_INPUT,
                "ERROR ERROR ERROR: %s: tree %lld (line %ld): taxon '%s' is in none of the gene "
                "trees of %s\n",
                path.c_str(), t + 1, tree.line,
                set.map.names[(size_t)set.map.entryOfId.at(id)].c_str(), args.genes);
      trees->push_back(std::move(tree));
    }
    ++*genes;
  }
  if (*genes == 0)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: the gene bootstrap list %s names no file\n",
          args.bsgenes);
}

// The star tree of the species of the trees that replicate's picks name, in
// id order: what a replicate whose trees resolve no quartet shows.
std::string starOfPicks(const genePool &pool, const std::vector<int> &picks, const nameMap &names) {
  std::vector<char> seen((size_t)pool.maxEle + 1, 0);
  for (int pick : picks)
    for (int id : pool.trees[(size_t)pick].idOfRank) seen[(size_t)id] = 1;
  std::string star = "(";
  for (size_t id = 0; id < seen.size(); id++)
    if (seen[id]) {
      if (star.size() > 1) star += ',';
      star += newickLabel(names.names[(size_t)names.entryOfId.at((int)id)]);
    }
  return star + ");\n";
}

// Replicate r's trees: every gene tree drawn again, or the r-th bootstrap
// tree of every gene (of genes drawn again with resample=genes).
void replicatePicks(const geneArgs &args, long long genes, size_t poolSize, long long r,
                    std::vector<int> *picks) {
  if (args.bsgenes == nullptr) {
    drawWithReplacement(args.seed, r, poolSize, picks);
    return;
  }
  if (args.resampleGenes) {
    drawWithReplacement(args.seed, r, (size_t)genes, picks);
  } else {
    picks->resize((size_t)genes);
    for (long long g = 0; g < genes; g++) (*picks)[(size_t)g] = (int)g;
  }
  for (int &pick : *picks) pick = (int)((long long)pick * args.replicates + r);
}

// Runs every replicate, side by side on up to `threads` threads (each
// replicate's levels counted on the threads left over), and leaves their
// trees in *trees in replicate order.  The trees do not depend on the thread
// count.  A replicate that finds no usable cut, or whose trees resolve more
// quartets than one run can weigh, ends the run with exit code 8 when
// failuresEnd, and otherwise leaves its tree empty.  Shows the
// replicates done on standard error when it is a terminal.
void runReplicates(const geneArgs &args, long long count, bool failuresEnd, const genePool &pool,
                   long long genes, const nameMap &names, int maxEle, int levelSize,
                   std::vector<std::string> *trees) {
  std::vector<replicateTree> results((size_t)count);
  // What one replicate's top level holds: its two count matrices and the
  // search's count rows (a column and two 64-bit counts a pair at most).
  double perReplicate = (double)levelSize * (double)levelSize * 36.0 + 1e6;
  double fit = (double)aheadMemoryBudget() / perReplicate;
  int workers = args.threads < count ? args.threads : (int)count;
  if (fit < workers) workers = fit < 1 ? 1 : (int)fit;
  int inner = args.threads / workers > 0 ? args.threads / workers : 1;
  // A replicate that runs alone may run its cuts ahead on every thread.
  int ahead = workers == 1 ? args.threads : 1;

  std::atomic<long long> next(0), done(0);
  std::mutex shown;
  bool terminal = isatty(2) != 0, showing = false;
  auto started = std::chrono::steady_clock::now();
  double lastShown = 0;
  runOnThreads(workers, [&](int) {
    std::vector<int> picks;
    for (long long r; (r = next++) < count;) {
      replicatePicks(args, genes, pool.trees.size(), r, &picks);
      randomState stream;
      seedRandomState(&stream, replicateStreamSeed(args.seed, r));
      reconstructReplicate(pool, picks, names, maxEle, &stream, inner, ahead, &results[(size_t)r]);
      if (results[(size_t)r].newick.empty() && results[(size_t)r].resolved == 0 &&
          results[(size_t)r].failedN == 0)
        results[(size_t)r].newick = starOfPicks(pool, picks, names);
      long long finished = ++done;
      if (!terminal) continue;
      std::lock_guard<std::mutex> hold(shown);
      double now =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (now >= 1.0 && (now - lastShown >= 0.25 || finished == count)) {
        fprintf(stderr, "\rtavrin genes=: %lld of %lld replicates done, %.0f s", finished, count,
                now);
        lastShown = now;
        showing = true;
      }
    }
  });
  if (showing) fputc('\n', stderr);
  trees->assign((size_t)count, std::string());
  for (long long r = 0; r < count; r++) {
    const replicateTree &result = results[(size_t)r];
    if (!failuresEnd && (result.failedN > 0 || result.resolved > (wideCount)kWideLevelQuartets))
      continue;
    if (result.failedN > 0)
      fatal(EXIT_BAD_INPUT,
            "ERROR ERROR ERROR: replicate %lld: no usable cut for a level of %d elements and "
            "%lld quartets\n",
            r + 1, result.failedN, (long long)result.failedQ);
    if (result.resolved > (wideCount)kWideLevelQuartets)
      fatal(EXIT_BAD_INPUT,
            "ERROR ERROR ERROR: replicate %lld: its gene trees resolve %s quartets, more than the "
            "%s one run can weigh\n",
            r + 1, wideDecimal(result.resolved).c_str(),
            wideDecimal((wideCount)kWideLevelQuartets).c_str());
    (*trees)[(size_t)r] = result.newick;
  }
}

// The tree `file` holds (its first), with its taxa checked against the run's.
void readStartTree(const char *file, const std::vector<std::string> &taxa, nameTree *start) {
  std::string text, error;
  readInput(file, "start tree file", &text);
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  int status = readNameTree(&in, start, &error);
  if (status != 1)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: start=%s: %s\n", file,
          status == 0 ? "the file holds no tree" : error.c_str());
  std::map<std::string, int> seen;
  for (const std::string &name : taxa) seen[name] = 0;
  for (const nameNode &node : start->nodes) {
    if (node.sons != 0) continue;
    auto at = seen.find(node.label);
    if (at == seen.end())
      fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: start=%s: taxon '%s' is not in the run's tree\n",
            file, node.label.c_str());
    if (at->second++ > 0)
      fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: start=%s: taxon '%s' is named twice\n", file,
            node.label.c_str());
  }
  for (const auto &[name, count] : seen)
    if (count == 0)
      fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: start=%s: the tree lacks taxon '%s'\n", file,
            name.c_str());
}

// Runs search= from the design's tree (or start=) and returns the tree to
// write: the design's text itself when no stage beat it.  Leaves the stages
// and the kept one for the lines the run prints.
std::string searchedTree(const geneArgs &args, const std::string &design, const nameMap &map,
                         const std::vector<geneTreeView> &views, int maxEle,
                         const std::vector<std::string> &replicateTexts,
                         std::vector<geneSearchStage> *stages, size_t *kept) {
  nameTree designTree, startTree;
  std::string error;
  newickText in;
  startNewickText(design.data(), design.size(), &in);
  int status = readNameTree(&in, &designTree, &error);
  assert(status == 1);
  (void)status;
  geneSearchInput input;
  std::vector<int> taxonOfSpecies((size_t)maxEle + 1, -1);
  std::vector<std::string> names;
  for (const nameNode &node : designTree.nodes)
    if (node.sons == 0) {
      taxonOfSpecies[(size_t)map.idOfName.at(node.label)] = (int)names.size();
      names.push_back(node.label);
      input.labels.push_back(newickLabel(node.label));
    }
  input.taxa = (int)names.size();
  if (args.start != nullptr) readStartTree(args.start, names, &startTree);
  const nameTree &from = args.start != nullptr ? startTree : designTree;
  input.startFather = nameTreeFathers(from);
  for (const nameNode &node : from.nodes)
    input.startTaxon.push_back(node.sons == 0 ? taxonOfSpecies[(size_t)map.idOfName.at(node.label)]
                                              : -1);
  // The replicates' trees as gene trees on the same ids.
  std::vector<std::vector<int>> repFathers, repSpecies;
  for (const std::string &text : replicateTexts) {
    if (text.empty()) continue;
    nameTree rep;
    startNewickText(text.data(), text.size(), &in);
    if (readNameTree(&in, &rep, &error) != 1) continue;
    repFathers.push_back(nameTreeFathers(rep));
    std::vector<int> &species = repSpecies.emplace_back();
    for (const nameNode &node : rep.nodes) {
      int id = -1;
      if (node.sons == 0) {
        auto at = map.idOfName.find(node.label);
        if (at != map.idOfName.end() && at->second <= maxEle) id = at->second;
      }
      species.push_back(id);
    }
  }
  std::vector<geneTreeView> repViews;
  for (size_t r = 0; r < repFathers.size(); r++)
    repViews.push_back({repFathers[r].data(), repSpecies[r].data(), (int)repFathers[r].size()});
  input.views = views.data();
  input.viewCount = views.size();
  input.taxonOfSpecies = taxonOfSpecies.data();
  input.largestId = maxEle;
  input.replicates = repViews.data();
  input.replicateCount = repViews.size();
  input.threads = args.threads;
  input.progress = isatty(2) != 0;
  input.seed = args.seed;
  if (input.taxa < 4) {
    stages->clear();
    *kept = 0;
    return design;
  }
  searchGeneTrees(input, args.search, stages, kept);
  if (args.start != nullptr) (*stages)[0].name = "start";
  if (*kept == 0 && args.start == nullptr) return design;
  return (*stages)[*kept].newick;
}

// The report page of the run: its facts as the run printed them, the
// support tree and the table.
void geneRunReport(int argc, char **argv, const geneArgs &args, const geneSet &set,
                   long long treeCount, long long inTree, long long genes,
                   const std::vector<geneSearchStage> &stages, size_t kept, const geneScore &score,
                   const std::vector<int> &percent, const std::string &startedAt, double seconds,
                   const std::string &supportText, const std::string &tableText,
                   std::string *html) {
  std::vector<reportFact> facts;
  auto fact = [&](const std::string &label, const std::string &value) {
    facts.push_back({label, value});
  };
  char text[256];
  fact("command line", reportCommandLine(argc, argv));
  fact("version", std::string("Tavrin ") + kTavrinVersion);
  fact("gene tree file", args.genes);
  if (args.individuals != nullptr) fact("individuals file", args.individuals);
  if (args.usemap != nullptr) fact("ids from the map file", args.usemap);
  fact("gene trees", std::to_string(treeCount));
  fact("taxa", std::to_string(set.taxa));
  if (set.individuals > set.taxa) fact("individuals", std::to_string(set.individuals));
  fact("resolved quartets", wideDecimal(set.resolved));
  if (args.contract != nullptr)
    fact(std::string("gene-tree branches contracted (support below ") + args.contract + ")",
         std::to_string(set.contracted));
  if (inTree < set.taxa)
    fact("taxa in no resolved quartet, left out of the tree", std::to_string(set.taxa - inTree));
  if (args.root != nullptr) fact("rooted at", args.root);
  if (args.replicates > 0) {
    if (args.bsgenes == nullptr)
      snprintf(text, sizeof text, "%lld, seed %llu, each on %lld gene trees drawn with replacement",
               args.replicates, (unsigned long long)args.seed, treeCount);
    else
      snprintf(text, sizeof text,
               "%lld, seed %llu, replicate i on the i-th bootstrap tree of %lld "
               "genes%s",
               args.replicates, (unsigned long long)args.seed, genes,
               args.resampleGenes ? " drawn with replacement" : "");
    fact("bootstrap replicates", text);
    int full = 0;
    for (int p : percent) full += p == 100;
    fact("branches in every replicate",
         std::to_string(full) + " of " + std::to_string(percent.size()));
  }
  if (!stages.empty()) fact("search kept", stages[kept].name);
  fact("quartets satisfied", wideDecimal(score.satisfied) + " of " + wideDecimal(score.quartets));
  snprintf(text, sizeof text, "%.6f", (double)score.satisfied / (double)score.quartets);
  fact("normalized quartet score", text);
  fact("threads", std::to_string(args.threads));
  snprintf(text, sizeof text, "%.2f s", seconds);
  fact("run time", text);
  fact("started", startedAt.substr(0, startedAt.find('\n')));

  std::string error;
  reportInput input;
  input.title = std::string("tavrin genes=") + args.genes;
  input.facts = std::move(facts);
  input.treeText = supportText;
  input.tableText = tableText;
  bool built = buildRunReport(input, html, &error);
  assert(built);
  (void)built;
}

}  // namespace

bool wantsGeneRun(int argc, char **argv) {
  bool genes = false;
  for (int i = 1; i < argc; i++) {
    if (strncmp(argv[i], "qrtt=", 5) == 0) return false;
    if (strncmp(argv[i], "genes=", 6) == 0) genes = true;
  }
  return genes;
}

int runGeneTrees(int argc, char **argv) {
  auto runStarted = std::chrono::steady_clock::now();
  geneArgs args;
  readGeneArgs(argc, argv, &args);
  setSearchThreads(args.threads);
  // With replicates, blocks of 64 KiB or more (the levels' matrices) go
  // straight to the system and back when released: otherwise the run's heap
  // and each replicate worker's keep the largest level's worth once done, and
  // the workers' heaps together hold as much again as the run itself.
  if (args.replicates > 0) mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  printf("gene tree file is %s\n", args.genes);

  // On a terminal, the gene trees read so far on standard error.
  // (A count of the process's, not of this frame's: the line may outlive a
  // run that an exception left, as in a fuzz driver.)
  static std::atomic<long long> treesRead;
  treesRead.store(0, std::memory_order_relaxed);
  startProgressLine([](double seconds) {
    long long trees = treesRead.load(std::memory_order_relaxed);
    char line[96];
    if (trees == 0)
      snprintf(line, sizeof line, "tavrin genes=: reading the gene trees, %.0f s", seconds);
    else
      snprintf(line, sizeof line, "tavrin genes=: %lld gene trees read, %.0f s", trees, seconds);
    return std::string(line);
  });
  std::string text;
  readInput(args.genes, "gene tree file", &text);
  nameMap given;
  if (args.usemap != nullptr) {
    std::string mapText, error;
    readInput(args.usemap, "map file", &mapText);
    if (!readNameMap(mapText.data(), mapText.size(), &given, &error))
      fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: %s: %s\n", args.usemap, error.c_str());
  }
  individualMap individuals;
  if (args.individuals != nullptr) {
    std::string individualsText, error;
    readInput(args.individuals, "individuals file", &individualsText);
    if (!readIndividualMap(individualsText.data(), individualsText.size(), &individuals, &error))
      fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: %s: %s\n", args.individuals, error.c_str());
  }
  geneSet set;
  std::string error;
  geneReadOptions options = {args.usemap != nullptr ? &given : nullptr, args.usemap,
                             args.individuals != nullptr ? &individuals : nullptr,
                             args.individuals};
  options.contract = args.contract != nullptr;
  options.contractBelow = args.contractBelow;
  options.treesRead = &treesRead;
  if (!readGeneSet(args.genes, text, options, &set, &error))
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: %s\n", error.c_str());
  if (set.resolved == 0)
    fatal(EXIT_BAD_INPUT,
          "ERROR ERROR ERROR: %s: the gene trees give no quartet (each has fewer than 4 taxa or "
          "resolves none)\n",
          args.genes);
  // The first level counts every resolved quartet and each deeper level a
  // part of them; beyond kWideLevelQuartets even the 128-bit weights of the
  // search could wrap.
  if (set.resolved > (wideCount)kWideLevelQuartets)
    fatal(EXIT_BAD_INPUT,
          "ERROR ERROR ERROR: %s: the gene trees resolve %s quartets, more than the %s one run can "
          "weigh\n",
          args.genes, wideDecimal(set.resolved).c_str(),
          wideDecimal((wideCount)kWideLevelQuartets).c_str());
  text.clear();
  text.shrink_to_fit();

  // Every tree as the level counts read it.  With replicates that draw the
  // gene trees again, the trees go into the pool the replicates share.
  std::vector<int> order;
  quartetFileOrder(set, &order);
  long long treeCount = (long long)set.trees.size();
  std::vector<std::vector<int>> species;
  std::vector<geneTreeView> ownViews;
  genePool pool;
  long long genes = 0;
  bool drawsGeneTrees =
      (args.replicates > 0 || args.search == kSearchDeep) && args.bsgenes == nullptr;
  int maxEle;
  if (drawsGeneTrees) {
    makeGenePool(std::move(set.trees), &pool);
    maxEle = pool.maxEle;
  } else {
    maxEle = makeGeneTreeViews(set, &species, &ownViews);
  }
  const std::vector<geneTreeView> &views = drawsGeneTrees ? pool.views : ownViews;
  if (maxEle < 0) maxEle = 0;
  // An outgroup taxon the tree cannot hold is told before the levels run.
  if (args.root != nullptr) {
    std::vector<char> inTree((size_t)maxEle + 1, 0);
    for (int id : order) inTree[(size_t)id] = 1;
    for (const std::string &name : args.outgroup) {
      auto at = set.map.idOfName.find(name);
      if (at == set.map.idOfName.end() || at->second > maxEle || !inTree[(size_t)at->second])
        fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: root=%s: taxon '%s' is not in the tree\n",
              args.root, name.c_str());
    }
  }
  if (args.bsgenes != nullptr) {
    std::vector<char> inTrees((size_t)maxEle + 1, 0);
    for (const geneTree &gene : set.trees)
      for (int id : gene.idOfRank) inTrees[(size_t)id] = 1;
    std::vector<geneTree> bootstrapTrees;
    readGeneBootstrapTrees(args, options, set, inTrees, &bootstrapTrees, &genes);
    makeGenePool(std::move(bootstrapTrees), &pool);
  }

  stopProgressLine();
  printf("\n\ntrees: %lld\ntaxa: %lld\n", treeCount, set.taxa);
  if (set.individuals > set.taxa) printf("individuals: %lld\n", set.individuals);
  printf("resolved quartets: %s\n", wideDecimal(set.resolved).c_str());
  if (args.contract != nullptr)
    printf("gene-tree branches contracted (support below %s): %lld\n", args.contract,
           set.contracted);
  if ((long long)order.size() < set.taxa)
    printf("taxa in no resolved quartet, left out of the tree: %lld\n",
           set.taxa - (long long)order.size());
  if (args.replicates > 0) {
    if (args.bsgenes == nullptr)
      printf("replicates: %lld, seed %llu, each on %lld gene trees drawn with replacement\n",
             args.replicates, (unsigned long long)args.seed, treeCount);
    else
      printf(
          "replicates: %lld, seed %llu, replicate i on the i-th bootstrap tree of %lld genes%s\n",
          args.replicates, (unsigned long long)args.seed, genes,
          args.resampleGenes ? " drawn with replacement" : "");
  }
  printf("\n\n");
  time_t now = time(nullptr);
  std::string startedAt = asctime(localtime(&now));
  printf("Started working at  %s\n", startedAt.c_str());

  geneForest forest = {views.data(), views.size(), maxEle, args.threads};
  int nodeCounter = 0;
  int64_t Q = 0;
  startTreeProgress("tavrin genes=", (int)order.size());
  treeNode *root = reconstructFromGenes(order.data(), (int)order.size(), &forest, &Q, &nodeCounter);
  stopTreeProgress();

  std::string tree;
  appendNamedTree(root, set.map, &tree);
  tree += ";\n";
  freeTree(root);

  long long totalLeaves = 0;
  for (const geneTreeView &view : views)
    for (int v = 0; v < view.count; v++) totalLeaves += view.species[v] >= 0;
  // The replicates come before the search, whose deep stage takes their
  // trees' clusters (or those of a few replicates of its own).
  std::vector<std::string> replicateTexts;
  if (args.replicates > 0)
    runReplicates(args, args.replicates, true, pool, genes, set.map, maxEle, (int)order.size(),
                  &replicateTexts);
  else if (args.search == kSearchDeep)
    runReplicates(args, effortFor(totalLeaves, (int)order.size()).replicates, false, pool, genes,
                  set.map, maxEle, (int)order.size(), &replicateTexts);
  std::vector<geneSearchStage> stages;
  size_t kept = 0;
  if (args.search != kSearchDesign)
    tree = searchedTree(args, tree, set.map, views, maxEle, replicateTexts, &stages, &kept);

  // The tree against the gene trees: the score always, the support when asked.
  nameTree named;
  newickText in;
  startNewickText(tree.data(), tree.size(), &in);
  int status = readNameTree(&in, &named, &error);
  assert(status == 1);
  (void)status;
  if (args.root != nullptr) {
    nameTree rooted;
    if (!rootAtOutgroup(named, args.outgroup, &rooted, &error))
      fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: root=%s: %s\n", args.root, error.c_str());
    named = rooted;
    tree.clear();
    writeNameTree(named, &tree);
    tree += '\n';
  }
  std::vector<int> father = nameTreeFathers(named), treeSpecies(named.nodes.size(), -1);
  for (size_t i = 0; i < named.nodes.size(); i++)
    if (named.nodes[i].sons == 0) treeSpecies[i] = set.map.idOfName.at(named.nodes[i].label);
  geneScore score;
  scoreGeneTrees(father.data(), treeSpecies.data(), (int)father.size(), views.data(), views.size(),
                 args.threads, &score);

  // The replicates, and how often each branch comes back in their trees.
  std::string bootstrapText, bstreesText;
  std::vector<int> percent;
  if (args.replicates > 0) {
    std::vector<nameTree> replicateTrees(replicateTexts.size());
    for (size_t r = 0; r < replicateTexts.size(); r++) {
      bstreesText += replicateTexts[r];
      startNewickText(replicateTexts[r].data(), replicateTexts[r].size(), &in);
      status = readNameTree(&in, &replicateTrees[r], &error);
      assert(status == 1);
    }
    treeBranches branches;
    findTreeBranches(father.data(), (int)father.size(), &branches);
    std::vector<int> returns;
    countBranchReturns(named, branches, replicateTrees, &returns);
    percent.resize(returns.size());
    for (size_t b = 0; b < returns.size(); b++)
      percent[b] = bootstrapPercent(returns[b], args.replicates);
    if (args.bootstrap != nullptr) appendBootstrapTree(named, branches, percent, &bootstrapText);
  }

  // The report draws the support tree and lays out the table, so it needs
  // both texts whether or not they are written.
  std::string supportText, tableText;
  bool report = args.report != nullptr;
  if (args.support != nullptr || args.table != nullptr || report)
    geneSupportTexts(named, treeSpecies.data(), views.data(), views.size(), args.threads,
                     args.lambda, args.root != nullptr,
                     args.support != nullptr || report ? &supportText : nullptr,
                     args.table != nullptr || report ? &tableText : nullptr,
                     args.replicates > 0 ? &percent : nullptr);
  std::string reportText;
  if (report) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - runStarted).count();
    geneRunReport(argc, argv, args, set, treeCount, (long long)order.size(), genes, stages, kept,
                  score, percent, startedAt, seconds, supportText, tableText, &reportText);
  }

  // Every file is written out before any replaces its earlier file.
  const int files = 7;
  const char *names[files] = {args.otre,      args.map,     args.support, args.table,
                              args.bootstrap, args.bstrees, args.report};
  const char *whats[files] = {"output tree file",    "map file",
                              "support tree file",   "table file",
                              "bootstrap tree file", "replicate trees file",
                              "report file"};
  std::string mapText;
  if (args.map != nullptr) writeNameMap(set.map, &mapText);
  const std::string *texts[files] = {&tree,          &mapText,     &supportText, &tableText,
                                     &bootstrapText, &bstreesText, &reportText};
  treeOutput outs[files];
  for (int k = 0; k < files; k++)
    if (names[k] != nullptr) openOutputFile(names[k], whats[k], &outs[k]);
  for (size_t i = 0; i < stages.size(); i++) {
    const geneSearchStage &stage = stages[i];
    // The kept tree's score is the run's; the others differ by their gains.
    wideCount satisfied =
        (wideCount)((quartetTally)score.satisfied - stages[kept].gain + stage.gain);
    printf("search %s: normalized quartet score %.6f", stage.name,
           (double)satisfied / (double)score.quartets);
    // The quartet runs' forms: local's moves and rounds, deep's clusters,
    // splits and moves.
    if (strcmp(stage.name, "local") == 0)
      printf(", moves %lld, rounds %lld", stage.moves, stage.rounds);
    if (strcmp(stage.name, "deep") == 0)
      printf(", clusters %lld, splits %lld, moves %lld", stage.clusters, stage.splits, stage.moves);
    printf("\n");
  }
  if (!stages.empty()) printf("search kept: %s\n", stages[kept].name);
  now = time(nullptr);
  printf("Ended working at  %s\n", asctime(localtime(&now)));
  for (int k = 0; k < files; k++)
    if (names[k] != nullptr) {
      fwrite(texts[k]->data(), 1, texts[k]->size(), outs[k].file);
      finishOutputFile(&outs[k]);
    }
  for (int k = 0; k < files; k++)
    if (names[k] != nullptr) commitOutputFile(&outs[k]);
  printf("quartets satisfied: %s of %s\nnormalized quartet score: %.6f\n",
         wideDecimal(score.satisfied).c_str(), wideDecimal(score.quartets).c_str(),
         (double)score.satisfied / (double)score.quartets);
  if (args.replicates > 0) {
    int full = 0;
    for (int p : percent) full += p == 100;
    printf("bootstrap: %lld replicates; branches in every replicate: %d of %zu\n", args.replicates,
           full, percent.size());
  }
  return 0;
}
