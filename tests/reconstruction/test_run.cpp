// The tavrin command run as a real process in a fresh directory: the cases
// under tests/cases/, and the output-file failures that need a special setup.
//
// A case directory holds `args` (the arguments, split at blanks; an empty file
// for none), `exit` (the expected exit code), `stdout` (the expected standard
// output, time stamps written as "<time>"), `in/` (copied into the working
// directory first), and optionally `expect/` (files the directory must then
// hold, byte for byte) and `absent` (names it must not hold).
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/exit_codes.h"
#include "reconstruction/driver.h"
#include "reconstruction/run_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Names of files left under a temporary name in `dir`.
std::vector<std::string> leftoverTemps(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::recursive_directory_iterator(dir))
    if (entry.path().filename().string().find(".tmp") != std::string::npos)
      names.push_back(entry.path().string());
  return names;
}

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(TAVRIN_CASES))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class runCase : public testing::TestWithParam<std::string> {};

TEST_P(runCase, MatchesItsExpectedOutput) {
  fs::path caseDir = fs::path(TAVRIN_CASES) / GetParam();
  scratchDir work;
  if (fs::exists(caseDir / "in")) fs::copy(caseDir / "in", work.path, fs::copy_options::recursive);

  runResult r = runTavrin(work.path, splitArgs(readFile(caseDir / "args")));

  EXPECT_EQ(r.exitCode, std::stoi(readFile(caseDir / "exit")));
  EXPECT_EQ(maskTimes(r.out), readFile(caseDir / "stdout"));
  if (fs::exists(caseDir / "expect")) {
    for (const auto &entry : fs::directory_iterator(caseDir / "expect")) {
      std::string name = entry.path().filename().string();
      ASSERT_TRUE(fileExists(work.file(name))) << name;
      EXPECT_EQ(readFile(work.file(name)), readFile(entry.path())) << name;
    }
  }
  if (fs::exists(caseDir / "absent")) {
    for (const std::string &name : splitArgs(readFile(caseDir / "absent")))
      EXPECT_FALSE(fileExists(work.file(name))) << name;
  }
  EXPECT_EQ(leftoverTemps(work.path), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(cases, runCase, testing::ValuesIn(caseNames()),
                         [](const testing::TestParamInfo<std::string> &info) {
                           return info.param;
                         });

// Whether the run printed `text` somewhere on standard output.
bool printed(const runResult &r, const std::string &text) {
  return r.out.find(text) != std::string::npos;
}

const char kFive[] = "1,2|3,4\n1,2|3,5\n1,2|4,5\n1,3|4,5\n2,3|4,5\n";

TEST(outputFile, AFailedWriteIsReported) {
  scratchDir work;
  writeFile(work.file("q.qrt"), kFive);
  runResult r = runTavrin(work.path, {"qrtt=q.qrt", "otre=/dev/full"});
  EXPECT_EQ(r.exitCode, EXIT_OUTPUT_FILE);
  EXPECT_TRUE(printed(r,
                      "ERROR ERROR ERROR: writing the output tree file /dev/full failed: No space "
                      "left on device\n"))
      << r.out;
}

TEST(outputFile, AFailedWriteLeavesTheEarlierFileAsItWas) {
  scratchDir work;
  writeFile(work.file("q.qrt"), kFive);
  writeFile(work.file("out.tre"), "earlier\n");
  // The new tree, 19 bytes, does not fit under a 4-byte file size limit.
  runResult r = runTavrin(work.path, {"qrtt=q.qrt", "otre=out.tre"}, {RLIMIT_FSIZE, 4});
  EXPECT_EQ(r.exitCode, EXIT_OUTPUT_FILE);
  EXPECT_TRUE(printed(r, "ERROR ERROR ERROR: writing the output tree file out.tre failed: "))
      << r.out;
  EXPECT_EQ(readFile(work.file("out.tre")), "earlier\n");
  EXPECT_EQ(leftoverTemps(work.path), std::vector<std::string>{});
}

TEST(outputFile, KeepsTheModeOfAnEarlierFileAndGivesANewOneTheUsualMode) {
  scratchDir work;
  writeFile(work.file("q.qrt"), kFive);
  writeFile(work.file("old.tre"), "earlier\n");
  chmod(work.file("old.tre").c_str(), 0640);
  ASSERT_EQ(runTavrin(work.path, {"qrtt=q.qrt", "otre=old.tre"}).exitCode, 0);
  ASSERT_EQ(runTavrin(work.path, {"qrtt=q.qrt", "otre=new.tre"}).exitCode, 0);
  struct stat st;
  ASSERT_EQ(stat(work.file("old.tre").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(stat(work.file("new.tre").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
  EXPECT_EQ(readFile(work.file("old.tre")), "((1,2),((4,5),3));\n");
}

TEST(outputFile, WritesThroughASymbolicLink) {
  scratchDir work;
  writeFile(work.file("q.qrt"), kFive);
  writeFile(work.file("real.tre"), "earlier\n");
  ASSERT_EQ(symlink("real.tre", work.file("link.tre").c_str()), 0);
  ASSERT_EQ(runTavrin(work.path, {"qrtt=q.qrt", "otre=link.tre"}).exitCode, 0);
  struct stat st;
  ASSERT_EQ(lstat(work.file("link.tre").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile(work.file("real.tre")), "((1,2),((4,5),3));\n");
}

TEST(outputFile, AWritableFileInAReadOnlyDirectoryIsWrittenInPlace) {
  if (geteuid() == 0) GTEST_SKIP() << "directory permissions do not bind the superuser";
  scratchDir work;
  writeFile(work.file("q.qrt"), kFive);
  ASSERT_EQ(mkdir(work.file("locked").c_str(), 0755), 0);
  writeFile(work.file("locked/out.tre"), "earlier\n");
  chmod(work.file("locked").c_str(), 0555);
  runResult r = runTavrin(work.path, {"qrtt=q.qrt", "otre=locked/out.tre"});
  chmod(work.file("locked").c_str(), 0755);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(work.file("locked/out.tre")), "((1,2),((4,5),3));\n");
}

TEST(outputFile, AFileOfAnotherOwnerIsWrittenInPlaceAndKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs the superuser";
  scratchDir work;
  writeFile(work.file("q.qrt"), kFive);
  writeFile(work.file("out.tre"), "earlier\n");
  ASSERT_EQ(chown(work.file("out.tre").c_str(), 65534, 65534), 0);
  ASSERT_EQ(runTavrin(work.path, {"qrtt=q.qrt", "otre=out.tre"}).exitCode, 0);
  struct stat st;
  ASSERT_EQ(stat(work.file("out.tre").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(readFile(work.file("out.tre")), "((1,2),((4,5),3));\n");
}

TEST(outputFile, AFileWithoutWritePermissionIsRefusedAndKept) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  scratchDir work;
  writeFile(work.file("q.qrt"), kFive);
  writeFile(work.file("out.tre"), "earlier\n");
  chmod(work.file("out.tre").c_str(), 0444);
  runResult r = runTavrin(work.path, {"qrtt=q.qrt", "otre=out.tre"});
  EXPECT_EQ(r.exitCode, EXIT_OUTPUT_FILE);
  EXPECT_TRUE(printed(r,
                      "ERROR ERROR ERROR: cannot open the output tree file out.tre: Permission "
                      "denied\n"))
      << r.out;
  EXPECT_EQ(readFile(work.file("out.tre")), "earlier\n");
}

TEST(run, ExhaustedHeapEndsWithCodeEightAndWritesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  // The table indexed by species id needs 8 GB for this id; 1 GB of address
  // space leaves the heap no room for it.
  scratchDir work;
  writeFile(work.file("q.qrt"), "1,2|3,2000000000\n");
  writeFile(work.file("ZELTtree.dat"), "earlier\n");
  runResult r = runTavrin(work.path, {"qrtt=q.qrt"}, {RLIMIT_AS, (rlim_t)1 << 30});
  EXPECT_EQ(r.exitCode, EXIT_BAD_INPUT);
  EXPECT_EQ(maskTimes(r.out),
            std::string(kBanner) +
                "quartet file is q.qrt, \n\n\n\nNumber of quartets is 1, max element 2000000000\n\n"
                "ERROR RROR ERROR: Calloc for space 4 failed\n");
  EXPECT_EQ(readFile(work.file("ZELTtree.dat")), "earlier\n");
}

}  // namespace

// A copy of tavrin whose ratio search fails on every level of four elements or
// fewer.  The five-species example then fails one level down, where side 0 is
// 1, 5, 4, 3 with the representative 1 already substituted.
const char kFailedReport[] =
    "<time>\n"
    "-----------------------\n"
    "ERROR ERROR ERROR: An invalid part was returned for graphSize 4 and #qrt 2\n"
    "quartet 0: 1,3|4,5 converted to 0,3|2,1\n"
    "quartet 1: 1,3|4,5 converted to 0,3|2,1\n";

TEST(failedSearch, AppendsTheReportToTheRunLogAndKeepsTheOutputFile) {
  scratchDir work;
  writeFile(work.file("q.qrt"), kFive);
  writeFile(work.file("out.tre"), "earlier\n");
  writeFile(work.file("ZELT.log"), "before\n");
  runResult r = runTavrin(work.path, {"qrtt=q.qrt", "otre=out.tre"}, {-1, 0}, TAVRIN_FAILING_BIN);
  EXPECT_EQ(r.exitCode, EXIT_BAD_INPUT);
  EXPECT_EQ(maskedLog(readFile(work.file("ZELT.log"))), std::string("before\n") + kFailedReport);
  // Nothing about the failure reaches standard output.
  EXPECT_FALSE(printed(r, "invalid part")) << r.out;
  EXPECT_FALSE(printed(r, "Ended working")) << r.out;
  EXPECT_EQ(readFile(work.file("out.tre")), "earlier\n");
  EXPECT_EQ(leftoverTemps(work.path), std::vector<std::string>{});
}

TEST(failedSearch, ARunLogThatCannotBeOpenedSendsTheReportToStandardOutput) {
  scratchDir work;
  writeFile(work.file("q.qrt"), kFive);
  fs::create_directory(work.file("ZELT.log"));
  runResult r = runTavrin(work.path, {"qrtt=q.qrt"}, {-1, 0}, TAVRIN_FAILING_BIN);
  EXPECT_EQ(r.exitCode, EXIT_BAD_INPUT);
  const std::string notice =
      "ERROR ERROR ERROR: cannot open the run log ZELT.log (Is a directory); its report follows\n";
  size_t at = r.out.find(notice);
  ASSERT_NE(at, std::string::npos) << r.out;
  std::string report = r.out.substr(at + notice.size());
  EXPECT_EQ(maskedLog(report), kFailedReport);
  EXPECT_FALSE(fileExists(work.file("ZELTtree.dat")));
}
