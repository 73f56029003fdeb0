// The run log's dated entries and the strict allocation guard.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "base/exit_codes.h"
#include "io/run_log.h"
#include "test_util.h"

using testing::ExitedWithCode;

namespace {

// "Mmm d" as an entry writes the month and day of `t`: the day without a
// leading zero or blank.
std::string monthDay(time_t t) {
  static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm *local = localtime(&t);
  return std::string(months[local->tm_mon]) + " " + std::to_string(local->tm_mday);
}

// Reads one entry at `at`: the separator, "Mmm d hh:mm:ss. " with the day
// written without a leading zero or blank, and `message`.  Returns the month
// and day, or "" when the entry is not there; moves `at` past it.
std::string readEntry(const std::string &log, size_t &at, const std::string &message) {
  const std::string separator = "\n\n" + std::string(30, '-') + "\n";
  if (log.compare(at, separator.size(), separator) != 0) return "";
  size_t stamp = at + separator.size();
  size_t end = log.find(". ", stamp);
  if (end == std::string::npos) return "";
  std::string head = log.substr(stamp, end - stamp);  // "Mmm d hh:mm:ss"
  size_t blank = head.find(' ', 4);
  if (head.size() < 14 || head[3] != ' ' || blank == std::string::npos || head[4] == '0' ||
      blank - 4 > 2 || head.size() - blank != 9 || head[blank + 3] != ':' || head[blank + 6] != ':')
    return "";
  if (log.compare(end + 2, message.size(), message) != 0) return "";
  at = end + 2 + message.size();
  return head.substr(0, blank);
}

}  // namespace

TEST(logMsg, EntriesAreAppendedAfterTheirSeparatorsWithoutWeekdayOrYear) {
  scratchDir dir;
  workingDir here(dir.path);
  writeFile(kRunLog, "an earlier run\n");
  time_t before = time(nullptr);
  log_msg("first entry\n");
  log_msg("second");
  time_t after = time(nullptr);

  std::string log = readFile(kRunLog);
  size_t at = strlen("an earlier run\n");
  ASSERT_EQ(log.substr(0, at), "an earlier run\n");
  for (const char *message : {"first entry\n", "second"}) {
    std::string day = readEntry(log, at, message);
    EXPECT_TRUE(day == monthDay(before) || day == monthDay(after)) << log;
  }
  EXPECT_EQ(at, log.size()) << log;
}

TEST(logMsg, ALogThatCannotBeOpenedIsNamedAndTheEntryPrinted) {
  scratchDir dir;
  workingDir here(dir.path);
  ASSERT_EQ(mkdir(kRunLog, 0755), 0);
  std::string out = captureStdout([] { log_msg("kept\n"); });
  std::string named =
      "ERROR ERROR ERROR: cannot open the run log ZELT.log (Is a directory); its entry follows\n";
  ASSERT_EQ(out.substr(0, named.size()), named);
  size_t at = named.size();
  EXPECT_NE(readEntry(out, at, "kept\n"), "") << out;
  EXPECT_EQ(at, out.size());
}

TEST(myCalloc, GivesAZeroFilledBlockForAnEmptyPointer) {
  int *block = nullptr;
  block = (int *)MY_CALLOC(block, 5, sizeof(int));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 5; i++) EXPECT_EQ(block[i], 0);
  free(block);
}

// A size no heap can give shows that the pointer is checked before any
// allocation is tried.
TEST(myCallocDeathTest, ASetPointerEndsTheProcessBeforeAllocating) {
  int live = 0;
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        MY_CALLOC(&live, SIZE_MAX, 2);
      },
      ExitedWithCode(EXIT_LEAF_SON), "^try to allocate a non empty ptr \n$");
}

TEST(myCallocDeathTest, AnExhaustedHeapFailsTheAssertion) {
  EXPECT_DEATH(MY_CALLOC(nullptr, SIZE_MAX, 2), "pointer != __null");
}
