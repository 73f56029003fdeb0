/*
 * Scores the trees of a file one after another against one input held in memory and writes a row
 * for each. runScoreTrees parses the trees, then takes the gene-tree path when genesFile is set
 * and the quartet path otherwise. Both paths prepare father arrays and leaf species for all trees
 * and load their input before printing the header, so input refused on the way ends the process
 * with no row written. The trees are then scored in a plain loop with the threads sharing the work
 * inside one tree, which keeps the rows in file order.
 */
#include "companions/score_trees.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <vector>

#include "base/cores.h"
#include "base/exit_codes.h"
#include "companions/tool_common.h"
#include "genetrees/gene_score.h"
#include "genetrees/gene_set.h"
#include "io/name_tree.h"

void addQuartetIds(quartetBlocks *quartets, const int sp[4]) {
  // A block is opened only when a quartet is about to go into it, so none is ever empty. A full
  // one holds 4 * 65536 = 262144 ids, and reserving that at once means the insert below never
  // reallocates.
  if (quartets->blocks.empty() || quartets->blocks.back().size() == 4 * kQuartetBlock) {
    quartets->blocks.emplace_back();
    quartets->blocks.back().reserve(4 * kQuartetBlock);
  }
  quartets->blocks.back().insert(quartets->blocks.back().end(), sp, sp + 4);
  quartets->count++;
}

void scoreQuartetBlocks(const quartetBlocks &quartets, const quartetJudge *judge,
                        const speciesRanks *ranks, int threads, scoreCounts *counts) {
  size_t blocks = quartets.blocks.size();
  // At least one run, even for no blocks or a thread count below 1, and otherwise no more runs
  // than blocks, so none is idle: 8 threads and 3 blocks give 3 runs.
  size_t runs = std::max<size_t>(1, std::min<size_t>((size_t)std::max(threads, 1), blocks));
  // Each run adds to its own entry, so the threads share no counter and need no lock.
  std::vector<scoreCounts> parts(runs, scoreCounts{0, 0, 0, 0, 0, 0});
  runOnThreads((int)runs, [&](int k) {
    int r[4];
    // One run's end is the next run's start by the same formula, so every block is counted exactly
    // once. With 10 blocks and 4 runs the bounds are 0, 2, 5, 7 and 10.
    for (size_t b = blocks * (size_t)k / runs; b < blocks * ((size_t)k + 1) / runs; b++) {
      const std::vector<int> &ids = quartets.blocks[b];
      for (size_t at = 0; at < ids.size(); at += 4)
        scoreQuartet(judge, ranks, &ids[at], &parts[(size_t)k], r);
    }
  });
  *counts = scoreCounts{0, 0, 0, 0, 0, 0};
  for (const scoreCounts &part : parts) {
    counts->quartets += part.quartets;
    counts->satisfied += part.satisfied;
    counts->contradicted += part.contradicted;
    counts->unresolved += part.unresolved;
    counts->missing += part.missing;
    counts->repeated += part.repeated;
  }
}

std::string scoreRowsHeader(bool contracted) {
  return std::string(
             "tree\tquartets\tsatisfied\tcontradicted\tunresolved\tmissing\trepeated\t"
             "satisfied_fraction\tnormalized_score") +
         (contracted ? "\tcontracted\n" : "\n");
}

std::string scoreRowText(const scoreRow &row, const long long *contracted) {
  std::string text = std::to_string(row.number);
  for (wideCount n :
       {row.quartets, row.satisfied, row.contradicted, row.unresolved, row.missing, row.repeated})
    text += "\t" + wideDecimal(n);
  char share[64];
  snprintf(share, sizeof share, "\t%.6f", (double)row.satisfied / (double)row.quartets);
  text += share;
  // Missing and repeated quartets stay out of this divisor. With 10 quartets, 6 satisfied, 2
  // contradicted and none unresolved, the first share is 0.600000 and the second 6 / 8 = 0.750000.
  wideCount onTree = row.satisfied + row.contradicted + row.unresolved;
  if (onTree == 0)
    text += "\tNA";
  else {
    snprintf(share, sizeof share, "\t%.6f", (double)row.satisfied / (double)onTree);
    text += share;
  }
  // The null test here must agree with the flag given to scoreRowsHeader, or the rows and the
  // header differ in their number of columns.
  if (contracted != nullptr) text += "\t" + std::to_string(*contracted);
  return text + "\n";
}

namespace {

// A tree of the file as the messages name it: "tree 3 of trees.tre (line 5)".
std::string treeName(const char *file, long number, long line) {
  return "tree " + std::to_string(number) + " of " + file + " (line " + std::to_string(line) + ")";
}

// Every tree of the file `path`, in file order; a tree that does not parse, or
// a file without one, ends the process with exit code 8.
void readTrees(const char *path, std::vector<nameTree> *trees) {
  std::string text, error;
  readWholeFile(path, "file of trees", &text);
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  for (;;) {
    nameTree tree;
    int status = readNameTree(&in, &tree, &error);
    // 0 marks the end of the text and a negative status a parse error. The failing tree has not
    // been appended yet, so its number is the size plus one.
    if (status == 0) break;
    if (status < 0)
      toolFail(EXIT_BAD_INPUT, "tree %zu of %s: %s", trees->size() + 1, path, error.c_str());
    trees->push_back(std::move(tree));
  }
  if (trees->empty()) toolFail(EXIT_BAD_INPUT, "%s holds no tree", path);
}

int threadsOf(const scoreParms *parms) {
  // A thread count of 0 or less means all usable cores.
  return parms->threads > 0 ? parms->threads : usableCores();
}

// Each tree's father array and the species of its leaves by rank, checked
// first; then the quartets, read once and kept as ids; then a row per tree.
void scoreTreesAgainstQuartets(const scoreParms *parms, const std::vector<nameTree> &trees) {
  nameMap map;
  readScoreMap(parms, &map);
  std::vector<std::vector<int>> fathers(trees.size()), idsOfRank(trees.size());
  for (size_t t = 0; t < trees.size(); t++) {
    std::string name = treeName(parms->treesFile, (long)t + 1, trees[t].line), error;
    // The map is passed on only when map= was given; a null pointer tells treeSpeciesIds that
    // there is none.
    if (!treeSpeciesIds(trees[t], parms->mapFile != nullptr ? &map : nullptr, name.c_str(),
                        parms->mapFile, &idsOfRank[t], &error))
      toolFail(EXIT_BAD_INPUT, "%s", error.c_str());
    fathers[t] = nameTreeFathers(trees[t]);
  }

  quartetBlocks quartets = {{}, 0};
  FILE *file = openScoreQuartets(parms->qrtFile);
  int sp[4];
  while (nextScoreQuartet(file, parms->qrtFile, sp)) addQuartetIds(&quartets, sp);
  // This check also guards the back() below, which needs at least one block.
  if (quartets.count == 0) toolFail(EXIT_BAD_INPUT, "%s holds no quartet", parms->qrtFile);
  // The last block was reserved at full size, so a file of one quartet would otherwise keep room
  // for 262144 ids to hold 4.
  quartets.blocks.back().shrink_to_fit();

  int threads = threadsOf(parms);
  fputs(scoreRowsHeader(false).c_str(), stdout);
  for (size_t t = 0; t < trees.size(); t++) {
    speciesRanks ranks;
    buildSpeciesRanks(idsOfRank[t], &ranks);
    quartetJudge judge;
    // The call stands outside the assert because a build with NDEBUG drops the assert's
    // expression, and the judge must be built there too.
    bool built = buildQuartetJudge(fathers[t].data(), (int)fathers[t].size(), &judge);
    assert(built);
    (void)built;
    scoreCounts counts;
    scoreQuartetBlocks(quartets, &judge, &ranks, threads, &counts);
    scoreRow row = {(long)t + 1,
                    (wideCount)counts.quartets,
                    (wideCount)counts.satisfied,
                    (wideCount)counts.contradicted,
                    (wideCount)counts.unresolved,
                    (wideCount)counts.missing,
                    (wideCount)counts.repeated};
    fputs(scoreRowText(row, nullptr).c_str(), stdout);
  }
}

// The gene trees read once; each tree's father array and the species of its
// nodes, checked first (with their warnings); then a row per tree, each
// counted on the threads given.
void scoreTreesAgainstGenes(const scoreParms *parms, const std::vector<nameTree> &trees) {
  nameMap map;
  readScoreMap(parms, &map);
  geneSet set;
  readScoreGenes(parms, &map, &set);
  std::vector<std::vector<int>> fathers(trees.size()), species(trees.size());
  for (size_t t = 0; t < trees.size(); t++) {
    std::string name = treeName(parms->treesFile, (long)t + 1, trees[t].line);
    geneTreeSpecies(parms, name.c_str(), trees[t], set, &species[t]);
    fathers[t] = nameTreeFathers(trees[t]);
  }

  std::vector<std::vector<int>> geneSpecies;
  std::vector<geneTreeView> views;
  // The views depend on the gene trees alone, so one set built before the loop serves every tree.
  makeGeneTreeViews(set, &geneSpecies, &views);
  int threads = threadsOf(parms);
  // One number for the whole set, repeated on each row. Null without contract=, which drops the
  // column from the header and the rows alike.
  const long long *contracted = parms->contract != nullptr ? &set.contracted : nullptr;
  fputs(scoreRowsHeader(contracted != nullptr).c_str(), stdout);
  for (size_t t = 0; t < trees.size(); t++) {
    geneScore score;
    scoreGeneTrees(fathers[t].data(), species[t].data(), (int)fathers[t].size(), views.data(),
                   views.size(), threads, &score);
    // Repeated is fixed at 0 here, so that the columns match those of the quartet path.
    scoreRow row = {(long)t + 1,
                    score.quartets,
                    score.satisfied,
                    score.contradicted,
                    score.unresolved,
                    score.missing,
                    0};
    fputs(scoreRowText(row, contracted).c_str(), stdout);
  }
}

}  // namespace

int runScoreTrees(const scoreParms *parms) {
  std::vector<nameTree> trees;
  readTrees(parms->treesFile, &trees);
  if (parms->genesFile != nullptr)
    scoreTreesAgainstGenes(parms, trees);
  else
    scoreTreesAgainstQuartets(parms, trees);
  return 0;
}
