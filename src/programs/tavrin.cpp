// The tavrin command.  Its arguments choose the run: gene trees in (genes=,
// reconstruction/genes_run.h), the fast mode on a quartet file (mode=fast,
// fast/fast_run.h), or the default run on a quartet file
// (reconstruction/quartet_run.h).  --help and --version are answered first,
// except by the default run.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/exit_codes.h"
#include "base/fatal.h"
#include "base/help_version.h"
#include "base/ranks.h"
#include "base/resource_guards.h"
#include "fast/fast_run.h"
#include "reconstruction/driver.h"
#include "reconstruction/genes_run.h"
#include "reconstruction/quartet_run.h"

namespace {

// What --help prints: every run with every key, from the runs' own lists of
// keys, so that a key added to a run shows here by itself.
std::string helpText() {
  return "Usage: tavrin qrtt=<quartets-file> [<key>=<value> ...]\n"
         "       tavrin qrtt=<quartets-file> mode=fast [<key>=<value> ...]\n"
         "       tavrin genes=<gene tree file> [<key>=<value> ...]\n"
         "       tavrin --help | --version\n"
         "Builds the species tree that agrees with as many quartets as it can, from a\n"
         "quartet file or from gene trees, and writes it in Newick form.  Its root is\n"
         "arbitrary (read the tree as unrooted) unless root= puts it at an outgroup.\n"
         "A key given twice counts the last time.  The default run ignores arguments\n"
         "it does not know; the fast mode and the gene-tree run refuse them with the\n"
         "usage (exit code 2).\n"
         "\n"
         "The default run, from a quartet file:\n" +
         keysHelp(kQuartetRunKeys) +
         "\n"
         "The fast mode, the same method for tens of thousands of species:\n" +
         keysHelp(kFastRunKeys) +
         "\n"
         "The gene-tree run, from the quartets of gene trees (genes= without qrtt=):\n" +
         keysHelp(kGeneRunKeys) +
         "\n"
         "Exit codes: 0 done, 2 usage, 8 bad input, 9 an output file cannot be written.\n"
         "See tavrin(1).\n";
}

// Whether the arguments name the default run: a quartet file, not the fast
// mode.  That run ignores every argument it does not know, --help and
// --version among them, as it always has.
bool wantsDefaultRun(int argc, char **argv) {
  bool quartets = false;
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], "qrtt=", 5) == 0) quartets = true;
  return quartets && !wantsFastRun(argc, argv);
}

}  // namespace

int main(int argc, char **argv) {
  guardResources("tavrin");
  if (!wantsDefaultRun(argc, argv)) answerHelpOrVersion(argc, argv, "tavrin", helpText().c_str());
  char *qrtFile = nullptr;
  char *outFile = nullptr;
  bool genes = wantsGeneRun(argc, argv), fast = wantsFastRun(argc, argv);
  // Under mpirun the fast mode runs on every rank; only rank 0 prints, and
  // another rank's own error goes to standard error with its number.
  static char rankPrefix[64];
  if (fast && !genes) startRanks(&argc, &argv);
  if (rankIndex() > 0) {
    if (freopen("/dev/null", "w", stdout) == nullptr) return EXIT_OUTPUT_FILE;
    snprintf(rankPrefix, sizeof rankPrefix, "tavrin rank %d: ", rankIndex());
    setFatalStream(stderr, rankPrefix);
  }
  printf("%s", kBanner);
  // The gene-tree run and the fast mode say every error on standard error
  // too; the default run keeps to standard output, as it always has.
  if ((genes || fast) && rankIndex() == 0) setFatalCopy(stderr);
  if (genes) {
    if (fast) fastUsage(argc, argv, "mode= takes a quartet file (qrtt=), not gene trees");
    return runGeneTrees(argc, argv);
  }
  parseParms(argc, argv, &qrtFile, &outFile);
  const char *treeFile = outFile != nullptr ? outFile : kDefaultTreeFile;
  if (fast) return runFastMode(argc, argv, qrtFile, treeFile);
  quartetRunMoreTrees = defaultRunSeedTrees;
  return runQuartetFile(argc, argv, qrtFile, treeFile);
}
