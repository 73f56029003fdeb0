// The tavrin command.  Its arguments choose the run: gene trees in (genes=,
// reconstruction/genes_run.h), the fast mode on a quartet file (mode=fast,
// fast/fast_run.h), or the default run on a quartet file
// (reconstruction/quartet_run.h).
#include <cstdio>

#include "base/resource_guards.h"
#include "fast/fast_run.h"
#include "reconstruction/driver.h"
#include "reconstruction/genes_run.h"
#include "reconstruction/quartet_run.h"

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
  const char *treeFile = outFile != nullptr ? outFile : kDefaultTreeFile;
  if (wantsFastRun(argc, argv)) return runFastMode(argc, argv, qrtFile, treeFile);
  return runQuartetFile(argc, argv, qrtFile, treeFile);
}
