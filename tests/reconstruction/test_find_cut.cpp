// The cut-and-recurse step: the worked five-species level driven with its cut,
// uncovered elements, the size lines of large levels, and the level checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/exit_codes.h"
#include "base/random_draws.h"
#include "reconstruction/find_cut.h"
#include "reconstruction/level_test_util.h"
#include "reconstruction/model_quartets.h"
#include "tree/tree_test_util.h"

namespace {

// Runs splitElements on a level over `elements` with the cut `sides` (given
// per element in list order).
treeNode *splitLevel(const std::vector<int> &elements, const std::vector<int> &sides,
                     const std::vector<quartet> &quartets, int maxEle, int *counter) {
  std::vector<int> localIndex(maxEle + 4, -1);
  for (size_t i = 0; i < elements.size(); i++) localIndex[elements[i]] = (int)i;
  int *part = (int *)my_calloc(sides.size(), sizeof(int));
  std::copy(sides.begin(), sides.end(), part);
  return splitElements(elementList(elements), quartetList(quartets), part, localIndex.data(),
                       maxEle, counter);
}

// The leaf labels of a tree, sorted.
std::vector<int> leavesOf(const treeNode *node) {
  std::vector<int> out;
  if (node->son == nullptr) return {node->val};
  for (const treeNode *s = node->son; s != nullptr; s = s->brother) {
    std::vector<int> below = leavesOf(s);
    out.insert(out.end(), below.begin(), below.end());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// 20 quartets per species, over distinct 4-sets, induced by a random model tree.
std::vector<quartet> modelLevelQuartets(int n, uint64_t seed) {
  modelRandom rng(seed);
  modelTree tree = randomModelTree(n, rng);
  std::vector<quartet> out;
  for (const modelQuartet &q : randomQuartets(tree, 20 * (size_t)n, 0.0, rng))
    out.push_back({q.sp[0], q.sp[1], q.sp[2], q.sp[3]});
  return out;
}

const std::vector<quartet> kFive = {
    {1, 2, 3, 4}, {1, 2, 3, 5}, {1, 2, 4, 5}, {1, 3, 4, 5}, {2, 3, 4, 5}};

}  // namespace

class findCut : public testing::Test {
 protected:
  void SetUp() override { seedRandom(1); }
};

// The cut puts 5, 4, 3 on side 0 and 2, 1 on side 1.  Side 1 receives no
// quartet and becomes the star (1,2,3); side 0 is solved one level down.
TEST_F(findCut, WorkedExampleThroughTheSupposedCut) {
  int counter = 0;
  treeNode *root = splitLevel({5, 4, 3, 2, 1}, {0, 0, 0, 1, 1}, kFive, 5, &counter);
  EXPECT_EQ(newick(root), "((1,2),((4,5),3))");
  EXPECT_TRUE(linksHold(root));
}

TEST_F(findCut, WorkedExampleFromTheTop) {
  int counter = 0;
  std::string out;
  treeNode *root = nullptr;
  out = captureStdout([&] {
    root = find_cut(elementList({5, 4, 3, 2, 1}), 5, quartetList(kFive), 5, 5, &counter);
  });
  EXPECT_EQ(newick(root), "((1,2),((4,5),3))");
  EXPECT_EQ(out, "");
}

// Side 0 is 7, 6, 5, 4, 3 with the representative 1; its one quartet names
// neither 1 nor 7, which are hung under the root of the tree of 6, 5, 4, 3.
// The quartet 1,2|3,7 is split two against two and released.
TEST_F(findCut, UncoveredElementsHangUnderTheSideRoot) {
  int counter = 0;
  treeNode *root = splitLevel({7, 6, 5, 4, 3, 2, 1}, {0, 0, 0, 0, 0, 1, 1},
                              {{3, 4, 5, 6}, {1, 2, 3, 7}}, 7, &counter);
  EXPECT_EQ(leavesOf(root), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(newick(root), "((1,2),(7,(3,4),(5,6)))");
  EXPECT_TRUE(linksHold(root));
}

// A level of 100 or more elements reports its size once its whole subtree is
// built, so the first level's line comes last; a level of 99 is silent.
TEST_F(findCut, LargeLevelsReportTheirSizeInPostOrder) {
  for (int n : {99, 100, 230}) {
    SCOPED_TRACE(n);
    std::vector<int> ids;
    for (int i = n - 1; i >= 0; i--) ids.push_back(i);
    std::vector<quartet> quartets = modelLevelQuartets(n, 7);
    int counter = 0;
    treeNode *root = nullptr;
    std::string out = captureStdout([&] {
      root = find_cut(elementList(ids), n, quartetList(quartets), (int)quartets.size(), n - 1,
                      &counter);
    });
    std::vector<int> all(n);
    for (int i = 0; i < n; i++) all[i] = i;
    EXPECT_EQ(leavesOf(root), all);
    std::vector<int> sizes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      ASSERT_EQ(line.rfind("Returning a tree of size ", 0), 0u) << line;
      sizes.push_back(std::stoi(line.substr(25)));
    }
    if (n == 99) {
      EXPECT_TRUE(sizes.empty());
      continue;
    }
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), n);
    for (size_t i = 0; i + 1 < sizes.size(); i++) {
      EXPECT_GE(sizes[i], 100);
      EXPECT_LT(sizes[i], n);
    }
    if (n == 230) {
      EXPECT_GE(sizes.size(), 2u);
    }
  }
}

// The progress line's count ends at every species once: each star and each
// side's uncovered elements add their leaves, each join takes off the two
// outgroup leaves; the level begun last is the one the line names.
TEST_F(findCut, TheProgressCountEndsAtEverySpecies) {
  int counter = 0;
  runTreeProgress.placed = 0;
  freeTree(splitLevel({7, 6, 5, 4, 3, 2, 1}, {0, 0, 0, 0, 0, 1, 1}, {{3, 4, 5, 6}, {1, 2, 3, 7}}, 7,
                      &counter));
  EXPECT_EQ(runTreeProgress.placed.load(), 7);  // 1 and 7 uncovered
  for (int n : {5, 40, 130}) {
    SCOPED_TRACE(n);
    std::vector<int> ids;
    for (int i = n - 1; i >= 0; i--) ids.push_back(i);
    std::vector<quartet> quartets = n == 5 ? kFive : modelLevelQuartets(n, 11);
    if (n == 5) ids = {5, 4, 3, 2, 1};
    runTreeProgress.placed = 0;
    runTreeProgress.cutting = 0;
    captureStdout([&] {
      freeTree(find_cut(elementList(ids), n, quartetList(quartets), (int)quartets.size(),
                        n == 5 ? 5 : n - 1, &counter));
    });
    EXPECT_EQ(runTreeProgress.placed.load(), n);
    EXPECT_GT(runTreeProgress.cutting.load(), 0);
    EXPECT_LT(runTreeProgress.cutting.load(), n);
  }
}

TEST_F(findCut, AQuartetCountThatDiffersFromTheListEndsWithCodeSeven) {
  int counter = 0;
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        find_cut(elementList({5, 4, 3, 2, 1}), 5, quartetList(kFive), 6, 5, &counter);
      },
      testing::ExitedWithCode(EXIT_LEVEL_CHECK),
      "^ERROR ERROR ERROR: number of quartets 6 is not what I saw 5 in findCut\n\n$");
}

// The wide form of a level's search, which levels of more than INT_MAX tokens
// take, gives the narrow form's cut and draws wherever both fit: on levels of
// model quartets with repeated records of every size.
TEST_F(findCut, TheWideSearchMatchesTheNarrowOne) {
  modelRandom rng(5);
  int cuts = 0;
  for (int c = 0; c < 40; c++) {
    int n = 8 + (int)rng.below(40);
    modelTree tree = randomModelTree(n, rng);
    std::vector<quartet> drawn;
    for (const modelQuartet &q : randomQuartets(tree, (size_t)(3 * n), 0.2, rng))
      drawn.push_back({q.sp[0], q.sp[1], q.sp[2], q.sp[3]});
    qrtNode *quartets = quartetList(drawn);
    int64_t count = 0;
    for (qrtNode *q = quartets; q != nullptr; q = q->next) {
      q->count = 1 + (uint32_t)rng.below(c % 2 ? 3 : 1000);
      count += q->count;
    }
    std::vector<int> localIndex((size_t)n + 4, -1);
    for (int i = 0; i < n; i++) localIndex[(size_t)i] = i;
    seedRandom(1 + c);
    int *narrow = searchLevel(n, quartets, count, localIndex.data(), false);
    int next = nextRandom();
    seedRandom(1 + c);
    int *wide = searchLevel(n, quartets, count, localIndex.data(), true);
    EXPECT_EQ(nextRandom(), next) << c;
    ASSERT_EQ(narrow == nullptr, wide == nullptr) << c;
    if (narrow != nullptr) {
      cuts++;
      EXPECT_EQ(std::vector<int>(narrow, narrow + n), std::vector<int>(wide, wide + n)) << c;
    }
    free(narrow);
    free(wide);
  }
  EXPECT_GE(cuts, 35);
}

// A level of more than INT_MAX tokens: the counts are 64-bit and the weights
// 128-bit, so the search runs on exact values (the sanitizers would see an
// overflow) and finds the worked example's first cut.
TEST_F(findCut, MoreTokensThanAnIntHoldsAreSearchedWide) {
  qrtNode *quartets = quartetList(kFive);
  for (qrtNode *q = quartets; q != nullptr; q = q->next) q->count = 1000000000;
  std::vector<int> localIndex(9, -1);
  for (int s = 1; s <= 5; s++) localIndex[(size_t)s] = 5 - s;
  int *part = searchLevel(5, quartets, 5000000000LL, localIndex.data(), true);
  ASSERT_NE(part, nullptr);
  int smaller = 0;
  for (int i = 0; i < 5; i++) smaller += part[i];
  EXPECT_GE(std::min(smaller, 5 - smaller), 2);
  free(part);
  quartets = quartetList(kFive);
  for (qrtNode *q = quartets; q != nullptr; q = q->next) q->count = 1000000000;
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        searchLevel(5, quartets, 5000000001LL, localIndex.data(), true);
      },
      testing::ExitedWithCode(EXIT_LEVEL_CHECK),
      "^ERROR ERROR ERROR: number of quartets 5000000001 is not what I saw 5000000000 in findCut");
}

// One quartet 1,2|3,4 repeated Q times: whatever Q, the only usable cut
// splits it by its pairs.  The search's ratio climbs to about 16 Q, so from a
// few hundred million copies on the weights ratio * Q and the scores pass
// 64 bits although Q fits in an int; such a level is searched wide, with the
// cut and the draws of the wide search, and the tree of a single copy.
TEST_F(findCut, LevelsWhoseWeightsPass64BitsAreSearchedWide) {
  const int64_t cases[] = {1,       kNarrowLevelQuartets, kNarrowLevelQuartets + 1, 1800000000,
                           INT_MAX, (int64_t)UINT32_MAX};
  std::vector<int> localIndex(8, -1);
  for (int s = 1; s <= 4; s++) localIndex[(size_t)s] = 4 - s;
  for (int64_t copies : cases) {
    SCOPED_TRACE(copies);
    qrtNode *quartets = quartetList({{1, 2, 3, 4}});
    quartets->count = (uint32_t)copies;
    seedRandom(1);
    int *wide = searchLevel(4, quartets, copies, localIndex.data(), true);
    int afterWide = nextRandom();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::vector<int>(wide, wide + 4), (std::vector<int>{0, 0, 1, 1}));
    free(wide);

    seedRandom(1);
    int counter = 0;
    treeNode *root = find_cut(elementList({4, 3, 2, 1}), 4, quartets, copies, 4, &counter);
    EXPECT_EQ(nextRandom(), afterWide);
    EXPECT_EQ(newick(root), "((1,2),(3,4))");
  }
}

// The level check sums the records' counts.
TEST_F(findCut, TheLevelCheckCountsTokens) {
  int counter = 0;
  qrtNode *quartets = quartetList(kFive);
  quartets->count = 3;
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        find_cut(elementList({5, 4, 3, 2, 1}), 5, quartets, 5, 5, &counter);
      },
      testing::ExitedWithCode(EXIT_LEVEL_CHECK),
      "^ERROR ERROR ERROR: number of quartets 5 is not what I saw 7 in findCut\n\n$");
}

// The report of a level of the elements 1, 5, 4, 3 (local indices 0..3) with
// the quartets 1,3|4,5 (`firstCount` copies) and 3,1|5,4, as written to a file.
std::string reportOfLevel(uint32_t firstCount, int64_t qrtCount) {
  std::vector<int> localIndex(9, -1);
  localIndex[1] = 0, localIndex[5] = 1, localIndex[4] = 2, localIndex[3] = 3;
  qrtNode *quartets = quartetList({{1, 3, 4, 5}, {3, 1, 5, 4}});
  quartets->count = firstCount;
  char *text = nullptr;
  size_t size = 0;
  FILE *memory = open_memstream(&text, &size);
  writeFailureReport(memory, 4, quartets, qrtCount, localIndex.data());
  fclose(memory);
  std::string report(text, size);
  free(text);
  return report;
}

TEST(writeFailureReport, ListsTheQuartetsWithTheirLocalIndices) {
  std::string report = reportOfLevel(1, 2);
  size_t stampEnd = report.find('\n');
  ASSERT_NE(stampEnd, std::string::npos);
  EXPECT_EQ(stampEnd, 24u);  // the asctime text without its line end
  EXPECT_EQ(report.substr(stampEnd + 1),
            "-----------------------\n"
            "ERROR ERROR ERROR: An invalid part was returned for graphSize 4 and #qrt 2\n"
            "quartet 0: 1,3|4,5 converted to 0,3|2,1\n"
            "quartet 1: 3,1|5,4 converted to 3,0|1,2\n");
}

// A record stands for `count` lines, one after another, numbered on.
TEST(writeFailureReport, WritesARecordsCopiesTogether) {
  std::string report = reportOfLevel(3, 4);
  EXPECT_EQ(report.substr(report.find('\n') + 1),
            "-----------------------\n"
            "ERROR ERROR ERROR: An invalid part was returned for graphSize 4 and #qrt 4\n"
            "quartet 0: 1,3|4,5 converted to 0,3|2,1\n"
            "quartet 1: 1,3|4,5 converted to 0,3|2,1\n"
            "quartet 2: 1,3|4,5 converted to 0,3|2,1\n"
            "quartet 3: 3,1|5,4 converted to 3,0|1,2\n");
}
