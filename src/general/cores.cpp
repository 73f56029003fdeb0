#include "general/cores.h"

#include <sched.h>

#include <thread>
#include <vector>

int usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count >= 1 ? count : 1;
}

void runOnThreads(int threads, const std::function<void(int)> &job) {
  if (threads <= 1) {
    job(0);
    return;
  }
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; k++) pool.emplace_back(job, k);
  for (std::thread &thread : pool) thread.join();
}
