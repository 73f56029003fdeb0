/*
 * Turns one quartet file into one tree file: the arguments are read first, then the quartets, then
 * find_cut builds a tree that later stages may replace. When a search level is set, the quartets
 * are copied into a quartetSearchIndex before find_cut runs, because that call uses up the list.
 * Species ids and the dense taxon numbers of the search are tied by two tables, speciesOfTaxon and
 * taxonOfSpecies, which have to stay inverse to each other. The outcome of the search then decides
 * which of two writers fills the output file.
 */
#include "reconstruction/quartet_run.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "base/fatal.h"
#include "io/atomic_output_files.h"
#include "io/quartets.h"
#include "reconstruction/driver.h"
#include "reconstruction/find_cut.h"
#include "reconstruction/quartet_search.h"
#include "reconstruction/ratio_search.h"
#include "tree/printers.h"

moreSearchTrees quartetRunMoreTrees = nullptr;

namespace {

// The trees of quartetRunMoreTrees, from the quartets as the index keeps
// them (the reconstruction has consumed the reader's list) over the species
// in the reader's order.
std::vector<taxonTree> moreTrees(const quartetSearchIndex &index,
                                 const std::vector<int> &speciesOfTaxon,
                                 const std::vector<int> &taxonOfSpecies, int64_t qrtCount,
                                 int maxEle, int threads) {
  std::vector<taxonTree> trees;
  if (quartetRunMoreTrees == nullptr || index.taxa > kDeepMostTaxa || index.quartet.empty())
    return trees;
  // Both vectors get their full size before any address is taken; growing one later would leave
  // the next pointers dangling. The lists live only until this function returns, and a taxonTree
  // holds plain numbers, so the result does not depend on them.
  std::vector<qrtNode> records(index.quartet.size());
  for (size_t q = 0; q < records.size(); q++) {
    for (int k = 0; k < 4; k++)
      records[q].sp[k] = speciesOfTaxon[(size_t)index.quartet[q][(size_t)k]];
    records[q].count = (uint32_t)index.count[q];
    records[q].next = q + 1 < records.size() ? &records[q + 1] : nullptr;
  }
  std::vector<eleNode> elements(speciesOfTaxon.size());
  for (size_t t = 0; t < elements.size(); t++) {
    elements[t].ele = speciesOfTaxon[t];
    elements[t].next = t + 1 < elements.size() ? &elements[t + 1] : nullptr;
  }
  // A non-empty index guarantees at least four taxa, so the first entry of each vector exists.
  quartetRunMoreTrees(&records[0], &elements[0], qrtCount, maxEle, taxonOfSpecies.data(), threads,
                      &trees);
  return trees;
}

}  // namespace

int runQuartetFile(int argc, char **argv, const char *qrtFile, const char *treeFile) {
  int threads = readRunThreads(argc, argv);
  setSearchThreads(threads);
  searchStage level;
  const char *levelText = nullptr;
  if (!readSearchKey(argc, argv, &level, &levelText))
    fatal(EXIT_USAGE,
          "ERROR !!!!!  Invalid input: search=%s is not one of design, local and deep"
          "\nUsage: %s  %s\n",
          levelText, programName(argc, argv), keysUsage(kQuartetRunKeys).c_str());
  printf("quartet file is %s, \n", qrtFile);

  qrtNode *quartets = nullptr;
  eleNode *elements = nullptr;
  int maxEle = -1;
  int64_t qrtCount = readQuartets(qrtFile, &quartets, &elements, &maxEle);
  int eleCount = 0;
  for (eleNode *e = elements; e != nullptr; e = e->next) eleCount++;
  printf("\n\nNumber of quartets read: %lld, max ele %d\n\n\n", (long long)qrtCount, maxEle);

  // With search=, the quartets are copied for the search before the
  // reconstruction consumes them; taxa are the species in list order.
  quartetSearchIndex index;
  std::vector<int> speciesOfTaxon, taxonOfSpecies;
  if (level != kSearchNone) {
    // Ids that do not occur keep -1. A list of species 7, 2, 5 gives speciesOfTaxon {7, 2, 5} and
    // taxonOfSpecies[7] = 0, [2] = 1, [5] = 2.
    taxonOfSpecies.assign((size_t)maxEle + 1, -1);
    for (eleNode *e = elements; e != nullptr; e = e->next) {
      taxonOfSpecies[(size_t)e->ele] = (int)speciesOfTaxon.size();
      speciesOfTaxon.push_back(e->ele);
    }
    makeQuartetSearchIndex(quartets, taxonOfSpecies.data(), maxEle, eleCount, &index);
  }

  time_t now = time(nullptr);
  printf("Started working at  %s\n", asctime(localtime(&now)));
  int nodeCounter = 0;
  // On a terminal, the species placed so far on standard error (nothing else
  // changes, and the line is ended before the run's next line).
  startTreeProgress("tavrin", eleCount);
  treeNode *root = find_cut(elements, eleCount, quartets, qrtCount, maxEle, &nodeCounter);
  stopTreeProgress();

  quartetSearchOutcome outcome;
  if (level != kSearchNone) {
    taxonTree design;
    nodeTreeFathers(root, taxonOfSpecies.data(), &design.father, &design.taxonOfNode);
    std::vector<taxonTree> others;
    if (level == kSearchDeep)
      others = moreTrees(index, speciesOfTaxon, taxonOfSpecies, qrtCount, maxEle, threads);
    searchPastDesign(index, qrtCount, design, others, level, threads, &outcome);
    fputs(outcome.lines.c_str(), stdout);
  }

  treeOutput out;
  openTreeOutput(treeFile, &out);
  now = time(nullptr);
  printf("Ended working at  %s\n", asctime(localtime(&now)));
  // Without search= the outcome still has its default, kSearchDesign, so the tree under root is
  // written. That branch adds the closing semicolon itself, while searchTreeText already ends with
  // one.
  if (outcome.kept != kSearchDesign) {
    fputs(searchTreeText(outcome.tree, speciesOfTaxon).c_str(), out.file);
  } else {
    print_tree2file(root, out.file);
    fputs(";\n", out.file);
  }
  closeTreeOutput(&out);
  return 0;
}
