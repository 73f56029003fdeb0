// Quartet routing and outgroup substitution on the worked five-species level
// and on small levels built to show one rule each.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reconstruction/level_test_util.h"
#include "reconstruction/routing.h"
#include "tree/tree_test_util.h"

namespace {

std::vector<const qrtNode *> recordsOf(const qrtNode *list) {
  std::vector<const qrtNode *> out;
  for (; list != nullptr; list = list->next) out.push_back(list);
  return out;
}

std::vector<int> elementsOf(const eleNode *list) {
  std::vector<int> out;
  for (; list != nullptr; list = list->next) out.push_back(list->ele);
  return out;
}

// A level over `elements` (local indices in list order) with the sides of
// `sides`, given per element in list order.
struct level {
  std::vector<int> localIndex;
  std::vector<int> part;
  level(const std::vector<int> &elements, const std::vector<int> &sides, int maxEle)
      : localIndex(maxEle + 4, -1), part(sides) {
    for (size_t i = 0; i < elements.size(); i++) localIndex[elements[i]] = (int)i;
  }
};

// The worked example's first level: elements 5, 4, 3, 2, 1 with 5, 4, 3 on side 0.
const level workedLevel({5, 4, 3, 2, 1}, {0, 0, 0, 1, 1}, 5);

}  // namespace

TEST(splitQuartets, RoutesByThreeOfFourAndDropsTwoAgainstTwo) {
  struct routingCase {
    const char *what;
    std::vector<quartet> quartets;
    std::vector<int> picks0;  // positions in the level's list, in order
  };
  const routingCase cases[] = {
      {"the worked example",
       {{1, 2, 3, 4}, {1, 2, 3, 5}, {1, 2, 4, 5}, {1, 3, 4, 5}, {2, 3, 4, 5}},
       {3, 4}},
      {"three on side 0 wherever the stray one stands; two against two in any pairing",
       {{3, 4, 5, 1}, {5, 4, 3, 2}, {1, 2, 3, 4}, {2, 5, 1, 4}, {3, 5, 4, 1}, {1, 2, 5, 3}},
       {0, 1, 4}},
  };
  for (const routingCase &c : cases) {
    SCOPED_TRACE(c.what);
    qrtNode *list = quartetList(c.quartets);
    std::vector<const qrtNode *> records = recordsOf(list);
    qrtNode *side0 = nullptr, *side1 = nullptr;
    int64_t count0 = 0, count1 = 0;
    splitQuartets(list, workedLevel.part.data(), workedLevel.localIndex.data(), &side0, &count0,
                  &side1, &count1);
    // The records themselves move, in the level's order, and are not rewritten.
    std::vector<const qrtNode *> want;
    std::vector<quartet> wantValues;
    for (int k : c.picks0) {
      want.push_back(records[k]);
      wantValues.push_back(c.quartets[k]);
    }
    EXPECT_EQ(recordsOf(side0), want);
    EXPECT_EQ(quartetsOf(side0), wantValues);
    EXPECT_EQ(side1, nullptr);
    EXPECT_EQ(count0, (int64_t)want.size());
    EXPECT_EQ(count1, 0);
  }
}

// A level of seven with 5, 6, 7 on side 1: quartets of four on side 0 and of
// three on side 1, and counts that go up from the values passed in.
TEST(splitQuartets, SideOneAndCountsFromTheCallersValues) {
  level seven({1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 1, 1, 1}, 7);
  qrtNode *list =
      quartetList({{5, 6, 7, 1}, {1, 2, 3, 4}, {5, 6, 1, 2}, {7, 5, 6, 4}, {1, 2, 3, 5}});
  qrtNode *side0 = nullptr, *side1 = nullptr;
  int64_t count0 = 10, count1 = 20;
  splitQuartets(list, seven.part.data(), seven.localIndex.data(), &side0, &count0, &side1, &count1);
  EXPECT_EQ(quartetsOf(side0), (std::vector<quartet>{{1, 2, 3, 4}, {1, 2, 3, 5}}));
  EXPECT_EQ(quartetsOf(side1), (std::vector<quartet>{{5, 6, 7, 1}, {7, 5, 6, 4}}));
  EXPECT_EQ(count0, 12);
  EXPECT_EQ(count1, 22);
}

// A record adds its count to its side; full 32-bit counts sum past 2^32, and
// a record split two against two adds to neither side.
TEST(splitQuartets, SidesSumTheRecordsCountsInSixtyFourBits) {
  level seven({1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 1, 1, 1}, 7);
  qrtNode *list = quartetList({{5, 6, 7, 1}, {1, 2, 3, 4}, {5, 6, 1, 2}, {7, 5, 6, 4}});
  const uint32_t counts[] = {UINT32_MAX, 3, 9, UINT32_MAX};
  int k = 0;
  for (qrtNode *q = list; q != nullptr; q = q->next) q->count = counts[k++];
  qrtNode *side0 = nullptr, *side1 = nullptr;
  int64_t count0 = 1, count1 = 0;
  splitQuartets(list, seven.part.data(), seven.localIndex.data(), &side0, &count0, &side1, &count1);
  EXPECT_EQ(count0, 4);
  EXPECT_EQ(count1, 2 * (int64_t)UINT32_MAX);
  EXPECT_EQ(quartetsOf(side1), (std::vector<quartet>{{5, 6, 7, 1}, {7, 5, 6, 4}}));
}

TEST(add_outgroup, SubstitutesTheRepresentativeAndSplitsCoveredFromUncovered) {
  // Side 1 of this level is 1 and 2 (the representative 1 comes from there).
  const level wide({7, 6, 5, 4, 3, 2, 1}, {0, 0, 0, 0, 0, 1, 1}, 7);
  const level seven({1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 1, 1, 1}, 7);
  struct outgroupCase {
    const char *what;
    const level &at;
    std::vector<int> elements;
    std::vector<quartet> quartets;
    int side, outgroup;
    std::vector<quartet> rewritten;
    std::vector<int> covered, uncovered;
  };
  const outgroupCase cases[] = {
      {"side 0 of the worked example",
       workedLevel,
       {1, 5, 4, 3},
       {{1, 3, 4, 5}, {2, 3, 4, 5}},
       0,
       1,
       {{1, 3, 4, 5}, {1, 3, 4, 5}},
       {1, 5, 4, 3},
       {}},
      {"a representative and an element that no quartet names",
       wide,
       {1, 7, 6, 5, 4, 3},
       {{3, 4, 5, 6}},
       0,
       1,
       {{3, 4, 5, 6}},
       {6, 5, 4, 3},
       {1, 7}},
      {"side 1: the one species of side 0 is replaced, wherever it stands",
       seven,
       {4, 7, 6, 5},
       {{5, 6, 7, 1}, {7, 2, 5, 6}},
       1,
       4,
       {{5, 6, 7, 4}, {7, 4, 5, 6}},
       {4, 7, 6, 5},
       {}},
  };
  for (const outgroupCase &c : cases) {
    SCOPED_TRACE(c.what);
    qrtNode *quartets = quartetList(c.quartets);
    eleNode *elements = elementList(c.elements);
    eleNode *uncovered = nullptr;
    int coveredCount = 100;
    add_outgroup(quartets, &elements, &coveredCount, &uncovered, c.at.part.data(), c.side,
                 c.outgroup, c.at.localIndex.data(), 7);
    EXPECT_EQ(quartetsOf(quartets), c.rewritten);
    EXPECT_EQ(elementsOf(elements), c.covered);
    EXPECT_EQ(elementsOf(uncovered), c.uncovered);
    EXPECT_EQ(coveredCount, 100 + (int)c.covered.size());
  }
}
