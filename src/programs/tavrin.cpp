// The tavrin command.  Its arguments choose the run: gene trees in (genes=,
// reconstruction/genes_run.h), the fast mode (mode=fast, fast/fast_run.h) or
// the default run, which reads a quartet file, reconstructs one tree over all
// its species and writes it in Newick form.  The output file is opened only
// after the reconstruction has returned, so a run that ends early never
// touches it.
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "base/resource_guards.h"
#include "fast/fast_run.h"
#include "io/atomic_output_files.h"
#include "io/quartets.h"
#include "reconstruction/driver.h"
#include "reconstruction/find_cut.h"
#include "reconstruction/genes_run.h"
#include "reconstruction/ratio_search.h"
#include "tree/printers.h"

int main(int argc, char **argv) {
  guardResources("tavrin");
  char *qrtFile = nullptr;
  char *outFile = nullptr;
  printf("%s", kBanner);
  if (wantsGeneRun(argc, argv)) {
    if (wantsFastRun(argc, argv)) {
      printf("ERROR !!!!!  Invalid input: mode= takes a quartet file (qrtt=), not gene trees");
      fastUsage(argc, argv);
    }
    return runGeneTrees(argc, argv);
  }
  parseParms(argc, argv, &qrtFile, &outFile);
  if (wantsFastRun(argc, argv))
    return runFastMode(argc, argv, qrtFile, outFile != nullptr ? outFile : kDefaultTreeFile);
  setSearchThreads(readRunThreads(argc, argv));
  const char *treeFile = outFile != nullptr ? outFile : kDefaultTreeFile;
  printf("quartet file is %s, \n", qrtFile);

  qrtNode *quartets = nullptr;
  eleNode *elements = nullptr;
  int maxEle = -1;
  int64_t qrtCount = readQuartets(qrtFile, &quartets, &elements, &maxEle);
  int eleCount = 0;
  for (eleNode *e = elements; e != nullptr; e = e->next) eleCount++;
  printf("\n\nNumber of quartets read: %lld, max ele %d\n\n\n", (long long)qrtCount, maxEle);

  time_t now = time(nullptr);
  printf("Started working at  %s\n", asctime(localtime(&now)));
  int nodeCounter = 0;
  treeNode *root = find_cut(elements, eleCount, quartets, qrtCount, maxEle, &nodeCounter);

  treeOutput out;
  openTreeOutput(treeFile, &out);
  now = time(nullptr);
  printf("Ended working at  %s\n", asctime(localtime(&now)));
  print_tree2file(root, out.file);
  fputs(";\n", out.file);
  closeTreeOutput(&out);
  return 0;
}
