#include "reconstruction/quartet_run.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "io/atomic_output_files.h"
#include "io/quartets.h"
#include "reconstruction/driver.h"
#include "reconstruction/find_cut.h"
#include "reconstruction/ratio_search.h"
#include "tree/printers.h"

int runQuartetFile(int argc, char **argv, const char *qrtFile, const char *treeFile) {
  setSearchThreads(readRunThreads(argc, argv));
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
