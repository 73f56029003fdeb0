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
  treeNode *root = find_cut(elements, eleCount, quartets, qrtCount, maxEle, &nodeCounter);

  quartetSearchOutcome outcome;
  if (level != kSearchNone) {
    taxonTree design;
    nodeTreeFathers(root, taxonOfSpecies.data(), &design.father, &design.taxonOfNode);
    searchPastDesign(index, qrtCount, design, {}, level, threads, &outcome);
    fputs(outcome.lines.c_str(), stdout);
  }

  treeOutput out;
  openTreeOutput(treeFile, &out);
  now = time(nullptr);
  printf("Ended working at  %s\n", asctime(localtime(&now)));
  if (outcome.kept != kSearchDesign) {
    fputs(searchTreeText(outcome.tree, speciesOfTaxon).c_str(), out.file);
  } else {
    print_tree2file(root, out.file);
    fputs(";\n", out.file);
  }
  closeTreeOutput(&out);
  return 0;
}
