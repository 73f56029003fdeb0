// The gene-tree run: arguments, the gene trees and their ids, the levels, and
// the named tree and map written whole or not at all.
#include "reconstruction/genes_run.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/cores.h"
#include "base/exit_codes.h"
#include "base/fatal.h"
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
#include "reconstruction/ratio_search.h"
#include "tree/outgroup.h"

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
};

// Prints what is wrong and the usage, and ends the process with exit code 2.
[[noreturn]] void geneUsage(const char *program, const std::string &what) {
  fatal(EXIT_USAGE, "ERROR !!!!!  Invalid input: %s\nUsage: %s %s\n", what.c_str(), program,
        keysUsage(kGeneRunKeys).c_str());
}

void readGeneArgs(int argc, char **argv, geneArgs *args) {
  *args = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
           0.5,     0,       nullptr, 0,       nullptr, {}};
  const char *program = programName(argc, argv);
  if (const char *unknown = unknownArgument(argc, argv, kGeneRunKeys))
    geneUsage(program, std::string(unknown) + " is not a key of the gene-tree run");
  const char *threads = nullptr;
  const char *lambda = nullptr;
  for (int i = 1; i < argc; i++) {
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
  }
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
  if (args->usemap != nullptr && args->usemap[0] == '\0')
    geneUsage(program, "usemap= needs the name of the map file with the ids");
  if (args->individuals != nullptr && args->individuals[0] == '\0')
    geneUsage(program, "individuals= needs the name of the individuals file");
  if (args->contract != nullptr && !readSupportValue(args->contract, &args->contractBelow))
    geneUsage(program, std::string("contract=") + args->contract + " is not a number");
  std::string why;
  if (args->root != nullptr && !readOutgroupNames(args->root, &args->outgroup, &why))
    geneUsage(program, why);
  // A file written over an input, or over the other output, would lose it.
  const char *inputs[] = {args->genes, args->usemap, args->individuals};
  const char *outputs[] = {args->otre, args->map, args->support, args->table};
  const char *keys[] = {"otre", "map", "support", "table"};
  for (const char *out : outputs)
    for (const char *in : inputs)
      if (out != nullptr && in != nullptr && namesOneFile(out, in))
        geneUsage(program, std::string("an output file is also an input file: ") + out);
  for (int a = 0; a < 4; a++)
    for (int b = a + 1; b < 4; b++)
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

// The run's tree with taxon names as leaf labels, quoted where Newick needs
// it, in the order print_tree2file writes the ids.
void appendNamedTree(const treeNode *node, const nameMap &ids, std::string *out) {
  for (; node != nullptr; node = node->brother) {
    if (node->val >= 0) {
      *out += newickLabel(ids.names[(size_t)ids.entryOfId.at(node->val)]);
    } else if (node->son != nullptr) {
      *out += '(';
      appendNamedTree(node->son, ids, out);
      *out += ')';
    }
    if (node->brother != nullptr) *out += ',';
  }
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
  geneArgs args;
  readGeneArgs(argc, argv, &args);
  setSearchThreads(args.threads);
  printf("gene tree file is %s\n", args.genes);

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

  // Every tree as the level counts read it.
  std::vector<std::vector<int>> species;
  std::vector<geneTreeView> views;
  int maxEle = makeGeneTreeViews(set, &species, &views);
  if (maxEle < 0) maxEle = 0;
  std::vector<int> order;
  quartetFileOrder(set, &order);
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

  printf("\n\ntrees: %lld\ntaxa: %lld\n", (long long)set.trees.size(), set.taxa);
  if (set.individuals > set.taxa) printf("individuals: %lld\n", set.individuals);
  printf("resolved quartets: %s\n", wideDecimal(set.resolved).c_str());
  if (args.contract != nullptr)
    printf("gene-tree branches contracted (support below %s): %lld\n", args.contract,
           set.contracted);
  if ((long long)order.size() < set.taxa)
    printf("taxa in no resolved quartet, left out of the tree: %lld\n",
           set.taxa - (long long)order.size());
  printf("\n\n");
  time_t now = time(nullptr);
  printf("Started working at  %s\n", asctime(localtime(&now)));

  geneForest forest = {views.data(), views.size(), maxEle, args.threads};
  int nodeCounter = 0;
  int64_t Q = 0;
  treeNode *root = reconstructFromGenes(order.data(), (int)order.size(), &forest, &Q, &nodeCounter);

  std::string tree;
  appendNamedTree(root, set.map, &tree);
  tree += ";\n";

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
  std::string supportText, tableText;
  if (args.support != nullptr || args.table != nullptr)
    geneSupportTexts(named, treeSpecies.data(), views.data(), views.size(), args.threads,
                     args.lambda, args.root != nullptr,
                     args.support != nullptr ? &supportText : nullptr,
                     args.table != nullptr ? &tableText : nullptr);

  // Every file is written out before any replaces its earlier file.
  const char *names[] = {args.otre, args.map, args.support, args.table};
  const char *whats[] = {"output tree file", "map file", "support tree file", "table file"};
  std::string mapText;
  if (args.map != nullptr) writeNameMap(set.map, &mapText);
  const std::string *texts[] = {&tree, &mapText, &supportText, &tableText};
  treeOutput outs[4];
  for (int k = 0; k < 4; k++)
    if (names[k] != nullptr) openOutputFile(names[k], whats[k], &outs[k]);
  now = time(nullptr);
  printf("Ended working at  %s\n", asctime(localtime(&now)));
  for (int k = 0; k < 4; k++)
    if (names[k] != nullptr) {
      fwrite(texts[k]->data(), 1, texts[k]->size(), outs[k].file);
      finishOutputFile(&outs[k]);
    }
  for (int k = 0; k < 4; k++)
    if (names[k] != nullptr) commitOutputFile(&outs[k]);
  printf("quartets satisfied: %s of %s\nnormalized quartet score: %.6f\n",
         wideDecimal(score.satisfied).c_str(), wideDecimal(score.quartets).c_str(),
         (double)score.satisfied / (double)score.quartets);
  return 0;
}
