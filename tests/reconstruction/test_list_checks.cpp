// The list checks and the cut printer.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/exit_codes.h"
#include "reconstruction/level_test_util.h"
#include "reconstruction/list_checks.h"
#include "tree/tree_test_util.h"

using testing::ExitedWithCode;

// A check that holds returns 1, and a null list counts as zero. A mismatch ends the process
// instead of returning, so the failures below need death tests.
TEST(listChecks, AListOfTheExpectedLengthPasses) {
  EXPECT_EQ(ckQuartets(nullptr, 0), 1);
  EXPECT_EQ(ckQuartets(quartetList({{1, 2, 3, 4}, {1, 2, 3, 5}}), 2), 1);
  // Records are counted by the tokens they stand for, in 64 bits.
  qrtNode *counted = quartetList({{1, 2, 3, 4}, {1, 2, 3, 5}});
  // The first record now stands for 4294967295 tokens and the second for one: the sum is 2^32,
  // which a 32-bit total would wrap to 0.
  counted->count = UINT32_MAX;
  EXPECT_EQ(ckQuartets(counted, (int64_t)UINT32_MAX + 1), 1);
  EXPECT_EQ(ckElements(nullptr, 0), 1);
  EXPECT_EQ(ckElements(elementList({4, 2, 9}), 3), 1);
}

TEST(listChecksDeathTest, ACountThatDiffersNamesTheCountedNumberFirst) {
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        ckQuartets(nullptr, 3);
      },
      ExitedWithCode(EXIT_BAD_INPUT), "^Unequal number of quartets 0 and qrt cnt 3\n$");
  // Two records but 4 + 1 = 5 tokens, so the message must give the token sum and not the list's
  // length.
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        qrtNode *q = quartetList({{1, 2, 3, 4}, {1, 2, 3, 5}});
        q->count = 4;
        ckQuartets(q, 2);
      },
      ExitedWithCode(EXIT_BAD_INPUT), "^Unequal number of quartets 5 and qrt cnt 2\n$");
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        ckElements(elementList({4, 2, 9}), 2);
      },
      ExitedWithCode(EXIT_BAD_INPUT), "^Unequal number of elements 3 and ele cnt 2\n$");
}

TEST(printPart, PrintsEverySideAndTheCountsOfBothSides) {
  // Elements 0 and 3 are on side 0 and elements 1, 2 and 4 on side 1, hence 2/3.
  int part[] = {0, 1, 1, 0, 1};
  EXPECT_EQ(captureStdout([&] { printPart(part, 5); }),
            "\n\nPart returned for graph with 5 nodes is\n"
            "element 0 is on side 0\n"
            "element 1 is on side 1\n"
            "element 2 is on side 1\n"
            "element 3 is on side 0\n"
            "element 4 is on side 1\n"
            "\nNumber of elements in parts is 2/3\n\n");
  // Size 0 must print no element line, although the array holds five entries.
  EXPECT_EQ(
      captureStdout([&] { printPart(part, 0); }),
      "\n\nPart returned for graph with 0 nodes is\n\nNumber of elements in parts is 0/0\n\n");
}
