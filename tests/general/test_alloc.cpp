// The guarded allocation: zero-filled blocks, and the exhausted-heap exit.
#include <cstdint>

#include "general/alloc.h"
#include "general/exit_codes.h"
#include "test_util.h"

using testing::ExitedWithCode;

namespace {

TEST(my_calloc, GivesZeroFilledBlocks) {
  int *block = (int *)my_calloc(1000, sizeof(int));
  for (int i = 0; i < 1000; i++) ASSERT_EQ(block[i], 0);
  free(block);
  // an empty request still gives a block, never the null that means failure
  void *empty = my_calloc(0, sizeof(int));
  EXPECT_NE(empty, nullptr);
  free(empty);
}

TEST(my_calloc, ExhaustedHeapEndsWithCodeEight) {
  // The count times the size does not fit in memory; the message shows the
  // element size, not the count or the total.
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        my_calloc(SIZE_MAX / 8, 12);
      },
      ExitedWithCode(EXIT_BAD_INPUT), "ERROR RROR ERROR: Calloc for space 12 failed\n$");
}

TEST(my_malloc, ExhaustedHeapEndsWithCodeEight) {
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        my_malloc((size_t)1 << 60);
      },
      ExitedWithCode(EXIT_BAD_INPUT),
      "ERROR RROR ERROR: Malloc for space 1152921504606846976 failed\n$");
}

}  // namespace
