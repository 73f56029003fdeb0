// The guarded allocation: zero-filled blocks, and the exhausted-heap exit.
#include <atomic>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "base/alloc.h"
#include "base/exit_codes.h"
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

// Eight threads fail at once: one message, one exit, no signal.
TEST(my_malloc, ThreadsFailingTogetherEndTheProcessOnce) {
  childResult r = runChild([] {
    std::atomic<int> ready(0);
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; k++)
      threads.emplace_back([&] {
        ready++;
        while (ready.load() < 8) {
        }
        my_malloc((size_t)1 << 60);
      });
    for (std::thread &t : threads) t.join();
  });
  EXPECT_EQ(r.exitCode, EXIT_BAD_INPUT);
  EXPECT_EQ(r.out, "ERROR RROR ERROR: Malloc for space 1152921504606846976 failed\n");
}

// The new_handler: a standard container that cannot grow ends the process as
// my_malloc does, or throws where the thread asked for it.
TEST(onFailedNew, EndsTheProcessOrThrows) {
#if defined(TAVRIN_SANITIZED)
  GTEST_SKIP() << "a sanitizer's operator new does not call the new_handler";
#endif
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        std::set_new_handler(onFailedNew);
        std::vector<char> table;
        table.reserve((size_t)1 << 60);
      },
      ExitedWithCode(EXIT_BAD_INPUT),
      "^ERROR RROR ERROR: Out of memory: the heap or the address space is exhausted\n$");
  childResult r = runChild([] {
    std::set_new_handler(onFailedNew);
    bool before = setFailedAllocationThrows(true);
    try {
      std::vector<char> table;
      table.reserve((size_t)1 << 60);
    } catch (const std::bad_alloc &) {
      printf("thrown ");
    }
    // and back: the earlier setting is what came back
    setFailedAllocationThrows(before);
    printf("%d", (int)before);
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "thrown 0");
}

}  // namespace
