// The score of a tree and its branch support in one pass over a quartet file,
// as tavrin-score will run them, for timing before they are wired in there.
//   support_run <tree file> <quartet file> score|support [table file]
// `score` only scores (what tavrin-score does today); `support` also collects
// the support of every branch.  Prints the score counts and, with support,
// the sums over the branches; the table file gets one line per branch: its
// lower end's leaf range, x0, x1, x2 and m.  Leaves are species ids.  Bad
// input ends with exit code 8 and no care for the message.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "companions/quartet_judge.h"
#include "companions/quartet_support.h"
#include "companions/score.h"
#include "general/gene_set.h"
#include "general/name_tree.h"
#include "general/quartets.h"
#include "general/tree_branches.h"

namespace {

[[noreturn]] void fail(const char *what, const char *detail) {
  fprintf(stderr, "support_run: %s %s\n", what, detail);
  exit(8);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4 || argc > 5 || (strcmp(argv[3], "score") != 0 && strcmp(argv[3], "support") != 0)) {
    fprintf(stderr, "usage: %s <tree file> <quartet file> score|support [table file]\n", argv[0]);
    return 2;
  }
  bool withSupport = strcmp(argv[3], "support") == 0;

  std::string text, error;
  {
    FILE *file = fopen(argv[1], "r");
    if (file == nullptr) fail("cannot open", argv[1]);
    char buffer[1 << 16];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    fclose(file);
  }
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  nameTree tree;
  if (readNameTree(&in, &tree, &error) != 1) fail("no tree in", argv[1]);
  std::vector<int> idOfRank;
  if (!treeSpeciesIds(tree, nullptr, argv[1], nullptr, &idOfRank, &error)) fail(error.c_str(), "");
  speciesRanks ranks;
  buildSpeciesRanks(idOfRank, &ranks);
  std::vector<int> father(tree.nodes.size());
  for (size_t i = 0; i < father.size(); i++) father[i] = tree.nodes[i].father;
  quartetJudge judge;
  if (!buildQuartetJudge(father.data(), (int)father.size(), &judge)) fail("bad tree", argv[1]);
  treeBranches branches;
  quartetSupport support;
  if (withSupport) {
    findTreeBranches(father.data(), (int)father.size(), &branches);
    startQuartetSupport(&branches, &judge, &support);
  }

  FILE *file = fopen(argv[2], "r");
  if (file == nullptr) fail("cannot open", argv[2]);
  setvbuf(file, nullptr, _IOFBF, 1 << 20);
  quartetToken token;
  int sp[4];
  scoreCounts counts = {0, 0, 0, 0, 0, 0};
  while (scanQuartetToken(file, sp, &token) == 1) {
    // scoreQuartet's classes, with the ranks and the pairing kept.
    counts.quartets++;
    int r[4];
    bool missing = false;
    for (int k = 0; k < 4 && !missing; k++) {
      r[k] = sp[k] < 0 ? -1 : rankOfSpecies(&ranks, sp[k]);
      missing = r[k] < 0;
    }
    if (missing) {
      counts.missing++;
      continue;
    }
    if (r[0] == r[1] || r[0] == r[2] || r[0] == r[3] || r[1] == r[2] || r[1] == r[3] ||
        r[2] == r[3]) {
      counts.repeated++;
      continue;
    }
    int pairing = quartetPairing(&judge, r);
    if (pairing == 0)
      counts.satisfied++;
    else if (pairing > 0)
      counts.contradicted++;
    else
      counts.unresolved++;
    if (withSupport) addSupportQuartet(&support, r, pairing);
  }
  fclose(file);
  printf(
      "quartets: %lld\nsatisfied: %lld\ncontradicted: %lld\nunresolved: %lld\n"
      "missing species: %lld\nrepeated species: %lld\n",
      counts.quartets, counts.satisfied, counts.contradicted, counts.unresolved, counts.missing,
      counts.repeated);
  if (!withSupport) return 0;

  std::vector<branchCounts> perBranch;
  finishQuartetSupport(&support, &perBranch);
  wideCount x[3] = {0, 0, 0}, m = 0;
  for (const branchCounts &c : perBranch) {
    for (int i = 0; i < 3; i++) x[i] += c.x[i];
    m += c.m;
  }
  printf("branches: %zu\naround a branch: %s %s %s\ndistinct 4-sets around a branch: %s\n",
         perBranch.size(), wideDecimal(x[0]).c_str(), wideDecimal(x[1]).c_str(),
         wideDecimal(x[2]).c_str(), wideDecimal(m).c_str());
  if (argc == 5) {
    FILE *out = fopen(argv[4], "w");
    if (out == nullptr) fail("cannot write", argv[4]);
    for (size_t b = 0; b < perBranch.size(); b++)
      fprintf(out, "%d-%d\t%s\t%s\t%s\t%s\n", branches.branches[b].lo, branches.branches[b].hi,
              wideDecimal(perBranch[b].x[0]).c_str(), wideDecimal(perBranch[b].x[1]).c_str(),
              wideDecimal(perBranch[b].x[2]).c_str(), wideDecimal(perBranch[b].m).c_str());
    fclose(out);
  }
  return 0;
}
