#include "base/cores.h"

#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

bool readThreadCount(const char *text, int *threads) {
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
  if (threads <= 1) {
    job(0);
    return;
  }
  // Where the system starts no more threads (an address-space limit, say),
  // the jobs left run on the calling thread once the others are done: each
  // job stands alone, so the result is the same.
  std::vector<std::thread> pool;
  pool.reserve((size_t)threads);
  int started = 0;
  try {
    for (; started < threads; started++) pool.emplace_back(job, started);
  } catch (const std::system_error &) {
  }
  for (std::thread &thread : pool) thread.join();
  for (int k = started; k < threads; k++) job(k);
}

bool readSeed(const char *text, uint64_t *seed) {
  if (*text == '\0') return false;
  uint64_t value = 0;
  for (const char *c = text; *c != '\0'; c++) {
    if (*c < '0' || *c > '9') return false;
    uint64_t digit = (uint64_t)(*c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *seed = value;
  return true;
}
