// Argument matching of the command line.
#include <vector>

#include "base/exit_codes.h"
#include "reconstruction/driver.h"
#include "test_util.h"

using testing::ExitedWithCode;

namespace {

struct parsed {
  std::string qrtFile;  // "<none>" when not set
  std::string outFile;
};

// Takes the arguments by value because argv needs writable pointers into strings that stay alive
// during the call. When parseParms ends the process, nothing is returned, so such calls belong
// inside EXPECT_EXIT.
parsed parse(std::vector<std::string> args) {
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Starts non-null so that a run without qrtt= gets its usage exit only if parseParms disregards
  // what the caller left in the pointer.
  char *qrtFile = (char *)"junk";
  char *outFile = nullptr;
  parseParms((int)args.size(), argv.data(), &qrtFile, &outFile);
  // Copies the text into strings before args goes away. An empty value stays "" and so differs
  // from a key that was not given.
  return {qrtFile ? qrtFile : "<none>", outFile ? outFile : "<none>"};
}

TEST(parseParms, MatchesKeysAndTakesTheLastOccurrence) {
  struct Case {
    std::vector<std::string> args;
    std::string qrtFile, outFile;
  };
  const Case cases[] = {
      {{"tavrin", "qrtt=a.q"}, "a.q", "<none>"},
      {{"tavrin", "qrtt=a.q", "otre=t.tre"}, "a.q", "t.tre"},
      {{"tavrin", "otre=t.tre", "qrtt=a.q"}, "a.q", "t.tre"},
      {{"tavrin", "qrtt=a.q", "qrtt=b.q", "otre=1", "otre=2"}, "b.q", "2"},
      // empty values, text kept as it stands (blanks, another "=")
      {{"tavrin", "qrtt=", "otre="}, "", ""},
      {{"tavrin", "qrtt= x=y ", "otre=dir/out"}, " x=y ", "dir/out"},
      // unrecognised arguments are ignored
      {{"tavrin", "-v", "qrtt=a.q", "file.txt", "QRTT=b.q", "qrttb.q", "otr=x"}, "a.q", "<none>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.back());
    parsed p = parse(c.args);
    EXPECT_EQ(p.qrtFile, c.qrtFile);
    EXPECT_EQ(p.outFile, c.outFile);
  }
}

// The program name here has the form of a valid qrtt= argument, so matching that began at argv[0]
// would accept it and return instead of printing usage.
TEST(parseParms, ProgramNameIsNeverMatched) {
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        parse({"qrtt=self"});
      },
      ExitedWithCode(EXIT_USAGE),
      "^ERROR !!!!!  Invalid input\nUsage: qrtt=self  qrtt=<quartets-file> \\[otre=<output tree "
      "name> \\(def ZELTtree.dat\\)\\]\n$");
}

TEST(parseParms, WithoutAQuartetFilePrintsUsageAndEndsWithCodeTwo) {
  // Near misses of the key: wrong case, no "=", a shortened key, and an output name alone, which
  // does not make up for the missing quartet file.
  const std::vector<std::vector<std::string>> cases = {{"tavrin"},
                                                       {"tavrin", "QRTT=a.q"},
                                                       {"tavrin", "qrtt"},
                                                       {"tavrin", "qrt"},
                                                       {"tavrin", "otre=x"}};
  for (const auto &args : cases) {
    SCOPED_TRACE(args.back());
    // The pattern is a regular expression matched against the child's standard error, hence the
    // escaped brackets and the redirected output.
    EXPECT_EXIT(
        {
          STDOUT_TO_STDERR();
          parse(args);
        },
        ExitedWithCode(EXIT_USAGE),
        "^ERROR !!!!!  Invalid input\nUsage: tavrin  qrtt=<quartets-file> \\[otre=<output tree "
        "name> \\(def ZELTtree.dat\\)\\]\n$");
  }
}

}  // namespace
