// fatal() and endProcess: the message and exit code by default, and the
// fatalExit that an in-process driver catches instead.
#include <cstdio>
#include <string>

#include "base/exit_codes.h"
#include "base/fatal.h"
#include "test_util.h"

using testing::ExitedWithCode;

namespace {

TEST(fatal, PrintsAndExitsByDefault) {
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: invalid quartet: %s\n", "1,2");
      },
      ExitedWithCode(EXIT_BAD_INPUT), "^ERROR ERROR ERROR: invalid quartet: 1,2\n$");
  EXPECT_EXIT(endProcess(EXIT_OUTPUT_FILE), ExitedWithCode(EXIT_OUTPUT_FILE), "");
}

// Once a driver asks, the same message comes first on the fatal stream and
// then fatalExit carries the code; turning it off restores exit.
TEST(fatal, ThrowsTheCodeOnceAsked) {
  FILE *stream = tmpfile();
  ASSERT_NE(stream, nullptr);
  setFatalStream(stream, "tool: ");
  setFatalThrows(true);
  int code = -1;
  try {
    fatal(EXIT_LEAF_SON, "bad %d\n", 7);
  } catch (const fatalExit &e) {
    code = e.code;
  }
  try {
    endProcess(EXIT_USAGE);
  } catch (const fatalExit &e) {
    code = code * 10 + e.code;
  }
  setFatalThrows(false);
  setFatalStream(nullptr, "");
  EXPECT_EQ(code, EXIT_LEAF_SON * 10 + EXIT_USAGE);
  rewind(stream);
  char text[64] = {0};
  size_t got = fread(text, 1, sizeof text - 1, stream);
  fclose(stream);
  EXPECT_EQ(std::string(text, got), "tool: bad 7\n");
  EXPECT_EXIT(endProcess(EXIT_BAD_INPUT), ExitedWithCode(EXIT_BAD_INPUT), "");
}

}  // namespace
