#include "tree/sim.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "general/alloc.h"
#include "general/exit_codes.h"
#include "general/fatal.h"
#include "general/file_names.h"
#include "general/rand_int.h"
#include "reconstruction/tree_output.h"
#include "tree/printers.h"
#include "tree/sampling.h"

namespace {

const char kSimUsage[] =
    "Usage: tavrin-sim species=<count> quartets=<count> qrtt=<quartet file> otre=<tree file>\n"
    "                  [wrong=<fraction> (def 0)] [mode=balanced|random (def random)]\n"
    "                  [seed=<unsigned integer> (def: the unseeded generator)]\n"
    "  species   species in the model tree, ids 0..count-1, 4 to 1000000000\n"
    "  quartets  quartets to draw from it, 1 to 1000000000000\n"
    "  wrong     share of the quartets given a wrong topology, 0 to 1\n";

[[noreturn]] void usageError(const char *format, const char *detail) {
  printf("tavrin-sim: ");
  printf(format, detail);
  fatal(EXIT_USAGE, "\n%s", kSimUsage);
}

// A whole decimal number from `low` to `high`, nothing else.
bool readWhole(const char *text, long long low, long long high, long long *value) {
  if (*text < '0' || *text > '9') return false;
  char *end = nullptr;
  errno = 0;
  long long v = strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

}  // namespace

void parseSimParms(int argc, char **argv, simParms *parms) {
  const char *species = nullptr, *quartets = nullptr, *wrong = nullptr, *mode = nullptr,
             *seed = nullptr;
  parms->qrtFile = nullptr;
  parms->treeFile = nullptr;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    const char *value = strchr(arg, '=');
    if (value == nullptr) usageError("an argument is not key=value: %s", arg);
    size_t keyLength = (size_t)(value - arg);
    value++;
    auto is = [&](const char *key) {
      return keyLength == strlen(key) && strncmp(arg, key, keyLength) == 0;
    };
    if (is("species"))
      species = value;
    else if (is("quartets"))
      quartets = value;
    else if (is("wrong"))
      wrong = value;
    else if (is("mode"))
      mode = value;
    else if (is("seed"))
      seed = value;
    else if (is("qrtt"))
      parms->qrtFile = value;
    else if (is("otre"))
      parms->treeFile = value;
    else
      usageError("unknown argument: %s", arg);
  }
  long long number = 0;
  if (species == nullptr) usageError("%s", "species= is missing");
  if (!readWhole(species, 4, kMaxSimSpecies, &number))
    usageError("species=%s is not a whole number from 4 to 1000000000", species);
  parms->species = (int)number;
  if (quartets == nullptr) usageError("%s", "quartets= is missing");
  if (!readWhole(quartets, 1, kMaxSimQuartets, &number))
    usageError("quartets=%s is not a whole number from 1 to 1000000000000", quartets);
  parms->quartets = number;
  if (parms->qrtFile == nullptr || parms->qrtFile[0] == '\0')
    usageError("%s", "qrtt= needs the name of the quartet file to write");
  if (parms->treeFile == nullptr || parms->treeFile[0] == '\0')
    usageError("%s", "otre= needs the name of the tree file to write");

  parms->wrong = 0;
  if (wrong != nullptr) {
    char *end = nullptr;
    errno = 0;
    double share = strtod(wrong, &end);
    if (*wrong == '\0' || *end != '\0' || errno != 0 || !(share >= 0 && share <= 1))
      usageError("wrong=%s is not a number from 0 to 1", wrong);
    parms->wrong = share;
  }

  parms->mode = 1;
  if (mode != nullptr) {
    if (strcmp(mode, "balanced") == 0)
      parms->mode = 0;
    else if (strcmp(mode, "random") != 0)
      usageError("mode=%s is neither balanced nor random", mode);
  }

  parms->seeded = seed != nullptr;
  parms->seed = 0;
  if (seed != nullptr) {
    if (!readWhole(seed, 0, UINT_MAX, &number))
      usageError("seed=%s is not a whole number from 0 to 4294967295", seed);
    parms->seed = (unsigned)number;
  }

  // One file written over the other would lose the first.
  if (namesOneFile(parms->qrtFile, parms->treeFile))
    usageError("qrtt= and otre= name one file: %s", parms->qrtFile);
}

long long simWrongCount(long long quartets, double wrong) {
  return (long long)floor((double)quartets * wrong + 0.5);
}

int runSim(const simParms *parms) {
  if (parms->seeded) srand(parms->seed);
  int n = parms->species;
  treeNode **leaves = (treeNode **)my_calloc((size_t)n, sizeof(treeNode *));
  int nodeCounter = 0;
  treeNode *root = make_tree(0, n - 1, parms->mode, &nodeCounter, leaves);

  treeOutput treeOut, qrtOut;
  openOutputFile(parms->treeFile, "model tree file", &treeOut);
  openOutputFile(parms->qrtFile, "quartet file", &qrtOut);
  print_tree2file(root, treeOut.file);
  fputs(";\n", treeOut.file);

  long long m = parms->quartets;
  long long wrongLeft = simWrongCount(m, parms->wrong);
  long long wrongCount = wrongLeft;
  for (long long t = 0; t < m; t++) {
    long q[4];
    while (genRandomQuartet(n - 1, q, leaves) == 0) {
    }
    // Selection sampling: wrong with chance (wrong ones left) / (quartets
    // left), so that exactly wrongCount are wrong.
    double u = (double)rand() / ((double)RAND_MAX + 1.0);
    if ((double)(m - t) * u < (double)wrongLeft) {
      wrongLeft--;
      // q[0] pairs with q[2] or with q[3] instead of q[1].
      long partner = q[2 + randInt(2)];
      long other = partner == q[2] ? q[3] : q[2];
      fprintf(qrtOut.file, "%ld,%ld|%ld,%ld\n", q[0], partner, q[1], other);
    } else {
      fprintf(qrtOut.file, "%ld,%ld|%ld,%ld\n", q[0], q[1], q[2], q[3]);
    }
    if (m >= kSimProgressStep && (t + 1) % kSimProgressStep == 0 && t + 1 < m)
      fprintf(stderr, "tavrin-sim: %lld of %lld quartets\n", t + 1, m);
  }

  finishOutputFile(&treeOut);
  finishOutputFile(&qrtOut);
  commitOutputFile(&qrtOut);
  commitOutputFile(&treeOut);
  printf("tavrin-sim: a %s model tree over %d species in %s, %lld quartets (%lld wrong) in %s\n",
         parms->mode == 0 ? "balanced" : "random", n, parms->treeFile, m, wrongCount,
         parms->qrtFile);
  return 0;
}
