/*
 * Reads a thread count from text, counts the cores in the process's affinity mask and spreads a
 * job over threads.
 */
#include "general/cores.h"

#include <sched.h>

#include <cerrno>
#include <cstdlib>

#include <thread>
#include <vector>

bool readThreadCount(const char *text, int *threads) {
  // strtol alone would accept leading space or a sign; requiring a digit first refuses those and
  // empty text.
  if (text[0] < '0' || text[0] > '9') return false;
  char *end = nullptr;
  errno = 0;
  long value = strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || value < 1 || value > kMaxThreads) return false;
  *threads = (int)value;
  return true;
}

int usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  if (count > kMaxThreads) return kMaxThreads;
  return count >= 1 ? count : 1;
}

void runOnThreads(int threads, const std::function<void(int)> &job) {
  // A count of one or less runs the job on the calling thread.
  if (threads <= 1) {
    job(0);
    return;
  }
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; k++) pool.emplace_back(job, k);
  for (std::thread &thread : pool) thread.join();
}
