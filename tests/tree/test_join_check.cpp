// The reader-and-join self-check, run as its own program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "base/exit_codes.h"
#include "reconstruction/run_util.h"
#include "test_util.h"
#include "tree/join_check.h"

using testing::ExitedWithCode;

namespace {

runResult joinCheck(const std::vector<std::string> &args) {
  scratchDir dir;
  return runTavrin(dir.path, args, {-1, 0}, TAVRIN_JOIN_CHECK_BIN);
}

// Everything after the binary-root report.
std::string afterReport(const std::string &out) {
  // Both reports, with a binary root and without, end in these six characters, so the cut falls at
  // the same place in the output. Without them the result is empty, and the searches made in it
  // fail.
  size_t at = out.find("root\n\n");
  return at == std::string::npos ? "" : out.substr(at + 6);
}

// The leaf labels of a tree printed with lengths ("label:length").
std::set<int> labelsOf(const std::string &printed) {
  std::set<int> labels;
  // A label starts at the beginning or after a bracket or a comma; lengths follow a colon and
  // inner digits follow a digit, so "17:0.0000" gives 17 alone.
  for (size_t i = 0; i < printed.size(); i++)
    if (isdigit((unsigned char)printed[i]) &&
        (i == 0 || printed[i - 1] == '(' || printed[i - 1] == ','))
      labels.insert(atoi(printed.c_str() + i));
  return labels;
}

const char *kSecondTree =
    "((17:0.0000,16:0.0000,15:0.0000):0.0000,(14:0.0000,(13:0.0000,12:0.0000):0.0000,(11:0.0000,"
    "10:0.0000):0.0000):0.0000):0.0000";

}  // namespace

TEST(joinCheck, AnyArgumentCountButOneIsRefused) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, std::vector<std::string>{"(1,2)", "(3,4)"}}) {
    runResult r = joinCheck(args);
    EXPECT_EQ(r.exitCode, EXIT_MISSING_SON);
    EXPECT_EQ(r.out,
              "ERROR ERROR: must supply one parameter - a Newick tree\nUsage: tavrin <TREE>\n");
  }
}

TEST(joinCheck, ReportsTheRootAndJoinsTheBuiltInTrees) {
  runResult binary = joinCheck({"(1,2)"});
  runResult notBinary = joinCheck({"(1,2,3)"});
  EXPECT_EQ(binary.exitCode, EXIT_BAD_INPUT);
  EXPECT_EQ(notBinary.exitCode, EXIT_BAD_INPUT);
  EXPECT_NE(binary.out.find("\nTree (1,2) has binary root\n\n"), std::string::npos);
  EXPECT_NE(notBinary.out.find(",, bal 1\nTree is not binary3, bal 1\nTree (1,2,3) has NO binary "
                               "root\n\n"),
            std::string::npos);

  // The rest works on the built-in trees only.
  std::string rest = afterReport(binary.out);
  EXPECT_EQ(rest, afterReport(notBinary.out));
  EXPECT_NE(rest.find("is valid and max taxa is 7\n\n"), std::string::npos);
  EXPECT_NE(rest.find("is valid and max taxa is 17\n\n"), std::string::npos);
  // Each count of created nodes is looked for from its own size line on, so the order of the
  // output is checked as well.
  size_t first = rest.find("vec sizes is 23\n"), second = rest.find("vec sizes is 33\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(rest.find("number of nodes created 12\n", first), std::string::npos);
  EXPECT_NE(rest.find("number of nodes created 25\n", second), std::string::npos);

  // The last line is the second tree and then the joined one.
  ASSERT_TRUE(endsWith(rest, "\n\n"));
  // The two trees are printed without a break between them: the trailing newlines go first, then
  // all before the last line, then the known second tree, and what is left is the joined one.
  std::string last = rest.substr(0, rest.size() - 2);
  last = last.substr(last.rfind('\n') + 1);
  ASSERT_EQ(last.rfind(kSecondTree, 0), 0u) << last;
  std::string joined = last.substr(strlen(kSecondTree));
  // Of the second tree's leaves, 10 to 17, only 16 is absent from the joined tree.
  EXPECT_EQ(labelsOf(joined), (std::set<int>{1, 2, 3, 4, 6, 7, 10, 11, 12, 13, 14, 15, 17}))
      << joined;
  EXPECT_EQ(std::count(joined.begin(), joined.end(), '('),
            std::count(joined.begin(), joined.end(), ')'));
}

TEST(joinCheck, ARootThatClosesEarlyEndsTheCheckAtOnce) {
  runResult r = joinCheck({"(1,2);"});
  EXPECT_EQ(r.exitCode, EXIT_BAD_INPUT);
  EXPECT_TRUE(endsWith(r.out, "ERROR ERROR ERROR: invalid tree (1,2);\n")) << r.out;
  // No size line means the run ended before it came to the built-in trees.
  EXPECT_EQ(r.out.find("vec sizes"), std::string::npos);
}

// The call runs in a child process, and EXPECT_EXIT matches only its standard error, so standard
// output is sent there first. The usage line takes its program name from argv[0], here "check".
TEST(joinCheckDeathTest, IsPartOfTheToolkitItself) {
  char name[] = "check";
  char *argv[] = {name, nullptr};
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        main1(1, argv);
      },
      ExitedWithCode(EXIT_MISSING_SON), "Usage: check <TREE>\n$");
}
