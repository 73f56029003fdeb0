// A quartet with one taxon in each of four parts is met once from any of its
// parts, so walking the records of the smallest part's taxa finds every one
// once.  A node's weight counts a,b|c,d when one pair lies in two different
// directions and the other pair together in the third: each of the three
// directions then holds one or two of the four, so the smaller of the two
// listed directions finds it, twice when it holds the together pair, and the
// count is taken at the first of them only.
#include "reconstruction/quartet_search.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/cores.h"

namespace {

// A thread's marks: colour[t] is valid while stamp[t] is the call's stamp.
struct colourMarks {
  std::vector<uint32_t> stamp;
  std::vector<int8_t> colour;
  // Raising this number makes every earlier mark stale at once, so a call pays for the taxa it
  // colours and not for clearing all of them.
  uint32_t now = 0;
};

// Starts a new colouring on the calling thread and returns its scratch, which grows when more taxa
// are asked for and is otherwise reused. A second call on the same thread ends the validity of the
// first one's marks, so a caller must finish with its colours before anything else here asks for
// them.
colourMarks &threadMarks(int taxa) {
  thread_local colourMarks marks;
  if ((int)marks.stamp.size() < taxa) {
    marks.stamp.assign((size_t)taxa, 0);
    marks.colour.assign((size_t)taxa, 0);
    marks.now = 0;
  }
  // After 2^32 - 1 colourings the number wraps to 0, the stamp of a taxon not yet marked. The
  // stamps are then cleared and counting restarts at 1, or unmarked taxa would appear coloured.
  if (++marks.now == 0) {
    std::fill(marks.stamp.begin(), marks.stamp.end(), 0);
    marks.now = 1;
  }
  return marks;
}

// Colour 0 therefore stands for every taxon that the caller did not list, and the rest needs no
// list of its own.
inline int colourOf(const colourMarks &marks, int t) {
  return marks.stamp[(size_t)t] == marks.now ? marks.colour[(size_t)t] : 0;
}

// Tallies the quartets with one taxon in each of the three listed parts and one in the rest, by
// the part that shares a pair with part 0's taxon: x[0] for part 1, x[1] for part 2, x[2] for the
// rest. The parts must be disjoint, since a taxon listed twice would keep only its later colour.
// An empty part is the smallest one, so nothing is walked and all three tallies stay 0.
void fileQuadrants(const void *data, const int *const parts[3], const int sizes[3],
                   quartetTally x[3]) {
  const quartetSearchIndex &index = *(const quartetSearchIndex *)data;
  colourMarks &marks = threadMarks(index.taxa);
  int smallest = 0;
  for (int k = 0; k < 3; k++) {
    for (int i = 0; i < sizes[k]; i++) {
      marks.stamp[(size_t)parts[k][i]] = marks.now;
      marks.colour[(size_t)parts[k][i]] = (int8_t)(k + 1);
    }
    if (sizes[k] < sizes[smallest]) smallest = k;
  }
  x[0] = x[1] = x[2] = 0;
  for (int i = 0; i < sizes[smallest]; i++) {
    int t = parts[smallest][i];
    for (size_t r = index.taxonStart[(size_t)t]; r < index.taxonStart[(size_t)t + 1]; r++) {
      int q = index.byTaxon[r];
      const std::array<int, 4> &sp = index.quartet[(size_t)q];
      int c[4], seen = 0;
      for (int k = 0; k < 4; k++) {
        c[k] = colourOf(marks, sp[(size_t)k]);
        seen |= 1 << c[k];
      }
      // Bits 0 to 3 stand for the four colours, so 15 means each occurs exactly once among the
      // four taxa. Colours 1, 0, 3, 2 give 2 + 1 + 8 + 4 = 15.
      if (seen != 15) continue;
      // The partner of part 0's taxon: the other one of its pair.
      int at = 0;
      while (c[at] != 1) at++;
      // Flipping the lowest bit swaps positions 0 and 1, or 2 and 3, which are the two pairs as
      // written. With colours 3, 2, 0, 1, part 0's taxon is at 3 and its partner at 2 has colour
      // 0, so the count goes to x[2].
      int partner = c[at ^ 1];  // 2, 3 or 0 (the rest)
      x[partner == 0 ? 2 : partner - 2] += index.count[(size_t)q];
    }
  }
}

// Colours the first direction 1 and the second 2, leaving 0 for the third, and sums the counts of
// the quartets that the node resolves.
quartetTally fileTripartition(const void *data, const int *first, int firstSize, const int *second,
                              int secondSize) {
  const quartetSearchIndex &index = *(const quartetSearchIndex *)data;
  colourMarks &marks = threadMarks(index.taxa);
  for (int i = 0; i < firstSize; i++) {
    marks.stamp[(size_t)first[i]] = marks.now;
    marks.colour[(size_t)first[i]] = 1;
  }
  for (int i = 0; i < secondSize; i++) {
    marks.stamp[(size_t)second[i]] = marks.now;
    marks.colour[(size_t)second[i]] = 2;
  }
  const int *walked = firstSize <= secondSize ? first : second;
  int walkedSize = firstSize <= secondSize ? firstSize : secondSize;
  int walkedColour = firstSize <= secondSize ? 1 : 2;
  quartetTally weight = 0;
  for (int i = 0; i < walkedSize; i++) {
    int t = walked[i];
    for (size_t r = index.taxonStart[(size_t)t]; r < index.taxonStart[(size_t)t + 1]; r++) {
      int q = index.byTaxon[r];
      const std::array<int, 4> &sp = index.quartet[(size_t)q];
      int c[4];
      for (int k = 0; k < 4; k++) c[k] = colourOf(marks, sp[(size_t)k]);
      // Counted at the first of its taxa in the walked direction.
      int firstAt = 0;
      while (c[firstAt] != walkedColour) firstAt++;
      // With colour 1 walked, a quartet coloured 1, 1, 2, 0 comes up under both of its first two
      // taxa; only the visit from position 0 passes.
      if (sp[(size_t)firstAt] != t) continue;
      // The split pair must have two different colours and the other pair must share the third: 1,
      // 2, 0, 0 counts, while 1, 2, 2, 2 does not, as its second pair lies in a direction already
      // used.
      bool split01 = c[0] != c[1] && c[2] == c[3] && c[2] != c[0] && c[2] != c[1];
      bool split23 = c[2] != c[3] && c[0] == c[1] && c[0] != c[2] && c[0] != c[3];
      if (split01 || split23) weight += index.count[(size_t)q];
    }
  }
  return weight;
}

}  // namespace

void makeQuartetSearchIndex(const qrtNode *quartets, const int *taxonOfSpecies, int largestId,
                            int taxa, quartetSearchIndex *index) {
  index->taxa = taxa;
  index->quartet.clear();
  index->count.clear();
  for (const qrtNode *q = quartets; q != nullptr; q = q->next) {
    std::array<int, 4> sp;
    bool usable = true;
    // The loop stops at the first taxon that is missing or repeated, so the comparison with
    // earlier positions reads only entries already filled.
    for (int k = 0; k < 4 && usable; k++) {
      int id = q->sp[k];
      sp[(size_t)k] = id >= 0 && id <= largestId ? taxonOfSpecies[id] : -1;
      usable = sp[(size_t)k] >= 0;
      for (int j = 0; j < k && usable; j++) usable = sp[(size_t)j] != sp[(size_t)k];
    }
    if (!usable) continue;
    index->quartet.push_back(sp);
    index->count.push_back((int64_t)q->count);
  }
  // Each taxon is counted one slot to the right, so that the running sum below turns counts into
  // starts. Over five taxa, quartets 0,1,2,3 and 0,1,2,4 give counts 0, 2, 2, 2, 1, 1 and starts
  // 0, 2, 4, 6, 7, 8.
  index->taxonStart.assign((size_t)taxa + 1, 0);
  for (const std::array<int, 4> &sp : index->quartet)
    for (int t : sp) index->taxonStart[(size_t)t + 1]++;
  for (int t = 0; t < taxa; t++) index->taxonStart[(size_t)t + 1] += index->taxonStart[(size_t)t];
  index->byTaxon.assign(index->taxonStart[(size_t)taxa], 0);
  // Next free slot of each taxon. It is a copy, because taxonStart itself must keep the starts;
  // filling in quartet order leaves each taxon's records ascending.
  std::vector<size_t> fill(index->taxonStart.begin(), index->taxonStart.end() - 1);
  for (size_t q = 0; q < index->quartet.size(); q++)
    for (int t : index->quartet[q]) index->byTaxon[fill[(size_t)t]++] = (int)q;
}

quartetSource quartetFileSource(const quartetSearchIndex *index) {
  return {index, fileQuadrants, fileTripartition, nullptr};
}

// ---- scoring -------------------------------------------------------------------

int64_t quartetsSatisfied(const quartetSearchIndex &index, const int *father,
                          const int *taxonOfNode, int count, int threads) {
  // Leaves in pre-order; two neighbouring leaves meet at the least depth of
  // the fathers of the nodes after the first up to the second.
  std::vector<int> depth((size_t)count, 0);
  // Relies on pre-order: a father's depth is set before its sons read it.
  for (int v = 1; v < count; v++) depth[(size_t)v] = depth[(size_t)father[v]] + 1;
  std::vector<int> rankOfTaxon((size_t)index.taxa, -1), neighbour;
  int leaves = 0, least = count;
  for (int v = 0; v < count; v++) {
    // For ((0,1),(2,3)) the neighbouring leaves meet at depths 1, 0 and 1: the step from leaf 1 to
    // leaf 2 passes a node whose father is the root, at depth 0.
    if (v > 0) least = std::min(least, depth[(size_t)father[v]]);
    if (taxonOfNode[v] < 0) continue;
    if (leaves > 0) neighbour.push_back(least);
    rankOfTaxon[(size_t)taxonOfNode[v]] = leaves++;
    // No depth reaches count, so this value acts as infinity until the next node is seen.
    least = count;
  }
  // A sparse table of least neighbour depths.
  size_t width = neighbour.size();
  // Row k of the table holds, at i, the least of the 2^k neighbour depths from i on; rows are
  // added while a block of that length still fits.
  int levels = 1;
  while (((size_t)1 << levels) <= width) levels++;
  std::vector<int> table(neighbour);
  table.resize(width * (size_t)levels);
  for (int k = 1; k < levels; k++)
    for (size_t i = 0; i + ((size_t)1 << k) <= width; i++)
      table[(size_t)k * width + i] =
          std::min(table[(size_t)(k - 1) * width + i],
                   table[(size_t)(k - 1) * width + i + ((size_t)1 << (k - 1))]);
  // Takes the least over the span between two ranks from two blocks of 2^k entries that may
  // overlap, which does no harm to a minimum. Ranks 0 and 3 have span 3 and k = 1, so the blocks
  // start at 0 and 1. The ranks must differ, as __builtin_clz is undefined for 0; the index
  // ensures this by leaving out quartets that repeat a taxon.
  auto meet = [&](int a, int b) {
    int i = std::min(a, b), span = std::max(a, b) - i;
    int k = 31 - __builtin_clz((unsigned)span);
    return std::min(table[(size_t)k * width + (size_t)i],
                    table[(size_t)k * width + (size_t)(i + span - (1 << k))]);
  };
  size_t records = index.quartet.size();
  // Small inputs stay on few threads: 10,000 records allow at most 2 + 1 = 3 jobs, however many
  // threads are given.
  int jobs = std::max(1, std::min(threads, (int)(records / 4096) + 1));
  std::vector<int64_t> sums((size_t)jobs, 0);
  runOnThreads(jobs, [&](int j) {
    int64_t satisfied = 0;
    // Job j takes records j, j + jobs, j + 2 * jobs and so on, so each record is judged by exactly
    // one job. Each job writes only its own slot of sums, which needs no lock.
    for (size_t q = (size_t)j; q < records; q += (size_t)jobs) {
      const std::array<int, 4> &sp = index.quartet[q];
      int r[4];
      for (int k = 0; k < 4; k++) r[k] = rankOfTaxon[(size_t)sp[(size_t)k]];
      // In ((0,1),(2,3)), quartet 0,1|2,3 has ab = 1 + 1 = 2 against 0 + 0 for both other pairings
      // and is satisfied. An unresolved quartet gives a tie, which the strict comparisons reject.
      int ab = meet(r[0], r[1]) + meet(r[2], r[3]);
      if (ab > meet(r[0], r[2]) + meet(r[1], r[3]) && ab > meet(r[0], r[3]) + meet(r[1], r[2]))
        satisfied += index.count[q];
    }
    sums[(size_t)j] = satisfied;
  });
  int64_t total = 0;
  for (int64_t s : sums) total += s;
  return total;
}

void nodeTreeFathers(const treeNode *root, const int *taxonOfSpecies, std::vector<int> *father,
                     std::vector<int> *taxonOfNode) {
  father->clear();
  taxonOfNode->clear();
  // Pairs of a node still to be visited and its father's index. The explicit stack keeps a very
  // deep tree from exhausting the call stack.
  std::vector<std::pair<const treeNode *, int>> stack{{root, -1}};
  std::vector<const treeNode *> sons;
  while (!stack.empty()) {
    const treeNode *node = stack.back().first;
    int up = stack.back().second;
    stack.pop_back();
    int at = (int)father->size();
    father->push_back(up);
    taxonOfNode->push_back(node->son == nullptr && node->val >= 0 ? taxonOfSpecies[node->val] : -1);
    sons.clear();
    for (const treeNode *s = node->son; s != nullptr; s = s->brother) sons.push_back(s);
    // Pushed from last to first, so the first son is popped next and the output keeps the order of
    // the list. A node is stored before its sons, which gives the father-first order that
    // quartetsSatisfied needs.
    for (size_t k = sons.size(); k-- > 0;) stack.push_back({sons[k], at});
  }
}

// ---- the stages of search= -----------------------------------------------------

int searchRadius(int taxa) { return taxa <= kWideClimbTaxa ? kSearchRadius : kSearchRadius - 1; }

namespace {

std::string satisfiedText(int64_t satisfied, int64_t qrtCount) {
  char text[128];
  snprintf(text, sizeof text, "quartets satisfied %lld of %lld (%.6f)", (long long)satisfied,
           (long long)qrtCount, (double)satisfied / (double)qrtCount);
  return text;
}

// Goes through father arrays so that a searchTree is scored by the same function as the design and
// the numbers can be compared.
int64_t searchTreeSatisfied(const quartetSearchIndex &index, const searchTree &tree, int threads) {
  std::vector<int> father, taxonOfNode;
  searchTreeFathers(tree, &father, &taxonOfNode);
  return quartetsSatisfied(index, father.data(), taxonOfNode.data(), (int)father.size(), threads);
}

void binaryTree(const taxonTree &given, int taxa, searchTree *tree) {
  makeSearchTree(given.father.data(), given.taxonOfNode.data(), (int)given.father.size(), taxa,
                 tree);
}

// Adds to what *all already holds. A cluster found in several trees is appended once for each;
// none is dropped here.
void appendClusters(const searchTree &tree, std::vector<std::vector<int>> *all) {
  std::vector<std::vector<int>> clusters;
  treeClusters(tree, &clusters);
  for (std::vector<int> &c : clusters) all->push_back(std::move(c));
}

}  // namespace

// Runs the stages in order and carries the best score so far in best. The level tests depend on
// the stages being ordered design, local, deep in searchStage.
void searchPastDesign(const quartetSearchIndex &index, int64_t qrtCount, const taxonTree &design,
                      const std::vector<taxonTree> &others, searchStage level, int threads,
                      quartetSearchOutcome *outcome) {
  assert(level >= kSearchDesign);
  int taxa = index.taxa;
  outcome->kept = kSearchDesign;
  outcome->lines.clear();
  // The design is scored as given, polytomies included; its binary form only seeds the climb and
  // the clusters.
  int64_t best = quartetsSatisfied(index, design.father.data(), design.taxonOfNode.data(),
                                   (int)design.father.size(), threads);
  outcome->lines += "search design: " + satisfiedText(best, qrtCount) + "\n";
  if (level >= kSearchLocal) {
    quartetSource source = quartetFileSource(&index);
    int radius = searchRadius(taxa);
    searchTree start;
    binaryTree(design, taxa, &start);
    // The climb changes its tree in place, so it works on a copy; start is needed again when the
    // deep stage gathers clusters.
    searchTree local = start;
    climbResult climb;
    climbTree(source, radius, kQuartetSearchRounds, threads, &local, &climb);
    int64_t k = searchTreeSatisfied(index, local, threads);
    outcome->lines += "search local: " + satisfiedText(k, qrtCount) + ", moves " +
                      std::to_string(climb.moves) + ", rounds " + std::to_string(climb.rounds) +
                      "\n";
    // Strictly greater, so that a tie leaves the earlier stage's tree in place.
    if (k > best) {
      best = k;
      outcome->kept = kSearchLocal;
      // Copied and not moved, because the deep stage still reads local. The deep tree below has no
      // later reader and can be moved.
      outcome->tree = local;
    }
    if (level >= kSearchDeep && taxa > kDeepMostTaxa) {
      fprintf(stderr,
              "tavrin: search=deep: the cluster program takes at most %d species, not %d; "
              "the design and the climb only\n",
              kDeepMostTaxa, taxa);
    } else if (level >= kSearchDeep) {
      std::vector<std::vector<int>> clusters;
      appendClusters(start, &clusters);
      appendClusters(local, &clusters);
      for (const taxonTree &other : others) {
        searchTree tree;
        binaryTree(other, taxa, &tree);
        // Has to come before the climb, which overwrites tree; afterwards the clusters of the
        // unclimbed form would be lost.
        appendClusters(tree, &clusters);
        climbResult climbed;
        climbTree(source, radius, kQuartetSearchRounds, threads, &tree, &climbed);
        appendClusters(tree, &clusters);
      }
      searchTree deep;
      clusterResult program;
      bool found =
          bestTreeOfClusters(source, taxa, clusters, clusters.size(), 0, threads, &deep, &program);
      assert(found);  // the design's clusters alone resolve a tree
      (void)found;
      // Kept apart from the first climb's result: the moves in the deep line are those made from
      // the cluster program's tree alone.
      climbResult again;
      climbTree(source, radius, kQuartetSearchRounds, threads, &deep, &again);
      int64_t d = searchTreeSatisfied(index, deep, threads);
      outcome->lines += "search deep: " + satisfiedText(d, qrtCount) + ", clusters " +
                        std::to_string(program.clusters) + ", splits " +
                        std::to_string(program.splits) + ", moves " + std::to_string(again.moves) +
                        "\n";
      if (d > best) {
        best = d;
        outcome->kept = kSearchDeep;
        outcome->tree = std::move(deep);
      }
    }
  }
  // Indexed by the value of searchStage, so a stage that is added or reordered there needs its
  // name in the matching place here.
  static const char *const names[] = {"", "design", "local", "deep"};
  outcome->lines += std::string("search kept: ") + names[outcome->kept] + "\n";
  // The calling thread's marks go with the search, so that no block outlives
  // the run that made it; worker threads released theirs as they ended.
  threadMarks(0) = colourMarks();
}

std::string searchTreeText(const searchTree &tree, const std::vector<int> &speciesOfTaxon) {
  // Entry t is the label of taxon t, so speciesOfTaxon must be in the same numbering as the tree.
  std::vector<std::string> names;
  for (int id : speciesOfTaxon) names.push_back(std::to_string(id));
  std::string text;
  appendSearchTree(tree, names, &text);
  return text + ";\n";
}
