// The sweeps of the top level's cut: K cuts at once on one level's count
// rows, as the search runs them ahead, against one alone and against the
// least time the design's order allows a single cut.
//
// A dense level (every pair counted, as a gene-tree level over all taxa is)
// leaves the sweeps no freedom: row i's steps for the columns above i read
// the last sweep's vectors, but they come after its steps for the columns
// below i, each of which needs that earlier row final.  So row i can start
// its own n - 1 - i steps only once row i - 1 is final, and a sweep is one
// chain of about n^2 / 2 steps, each a rounding that needs the one before:
// 280 sweeps of n^2 / 2 step latencies bound one cut however many cores there
// are.  Cuts at different ratios share the rows but nothing else, so K of
// them run side by side; what they share is the memory the rows stream from.
// Last, one cut alone with its weights listed once, as a cut on one thread
// reads them.
//   shared_sweeps [n [K ...]]   (default 10000, then 1 4 8 15)
// Each cut runs the whole relaxation of a level of n elements, every pair
// counted (good about twice bad, as a gene-tree level over all taxa has
// them), at ratios 2, 3, 4, ...; K cuts start at once on K threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/random_draws.h"
#include "cut/count_rows.h"
#include "cut/sphere_cut.h"
#include "cut/sweeps.h"

namespace {

using clockType = std::chrono::steady_clock;

double secondsSince(clockType::time_point start) {
  return std::chrono::duration<double>(clockType::now() - start).count();
}

// Nanoseconds per step of one chain of dependent steps, as a row's chain
// makes them: the float widened, the product added, the sum rounded.
double stepLatency() {
  const size_t steps = (size_t)1 << 24;
  std::vector<double> scaled(4096), weight(4096);
  for (size_t k = 0; k < 4096; k++) {
    scaled[k] = ((double)(k % 7) - 3) * -0.01 * 1e-3;
    weight[k] = (double)((k % 5) + 1) * ((k & 1) ? 1 : -1);
  }
  float x = 0.5f;
  auto start = clockType::now();
  for (size_t k = 0; k < steps; k++)
    x = (float)((double)x + scaled[k & 4095] * weight[(k * 7) & 4095]);
  double seconds = secondsSince(start);
  volatile float sink = x;
  (void)sink;
  return seconds * 1e9 / (double)steps;
}

}  // namespace

int main(int argc, char **argv) {
  int n = argc > 1 ? atoi(argv[1]) : 10000;
  std::vector<int> counts;
  for (int a = 2; a < argc; a++) counts.push_back(atoi(argv[a]));
  if (counts.empty()) counts = {1, 4, 8, 15};
  if (n < 4) {
    fprintf(stderr, "usage: shared_sweeps [n [K ...]]\n");
    return 2;
  }

  // Every pair counted, as over all taxa of a gene-tree set: bad about a
  // third of the pair's quartets, good the rest, up to 2^31.
  std::mt19937_64 gen(1);
  size_t cells = (size_t)n * (size_t)n;
  std::vector<int64_t> good(cells, 0), bad(cells, 0);
  for (int i = 0; i < n; i++) {
    for (int j = i + 1; j < n; j++) {
      int64_t all = 1000000 + (int64_t)(gen() % 1000000000);
      int64_t b = all / 3 + (int64_t)(gen() % 1000);
      good[(size_t)i * n + j] = good[(size_t)j * n + i] = all - b;
      bad[(size_t)i * n + j] = bad[(size_t)j * n + i] = b;
    }
  }
  countRowsOf<uint32_t> rows;
  buildCountRows(n, good.data(), bad.data(), &rows);
  std::vector<int64_t>().swap(good);
  std::vector<int64_t>().swap(bad);

  double latency = stepLatency();
  double chain = (double)n * (double)(n - 1) / 2 * latency * 1e-9 * kSweeps;
  printf("n %d, count rows %.1f MB, step latency %.2f ns\n", n, (double)countRowsBytes(&rows) / 1e6,
         latency);
  printf("one cut's sweeps at the design order's limit (280 x n(n-1)/2 step latencies): %.1f s\n",
         chain);
  printf("| weights | cuts at once | seconds per cut (median of the cuts) | against one alone |\n");
  printf("|---|---:|---:|---:|\n");
  double alone = 0;
  for (int run = 0; run < (int)counts.size() + 1; run++) {
    // Every count with the weights formed where read, then one cut alone
    // with its weights listed once.
    bool listedRun = run == (int)counts.size();
    int k = listedRun ? 1 : counts[(size_t)run];
    countWeightsRead read = listedRun ? kListedOnce : kFormedWhereRead;
    std::vector<double> seconds((size_t)k);
    std::vector<std::thread> threads;
    for (int c = 0; c < k; c++) {
      threads.emplace_back([&, c] {
        std::vector<float> vectors(3 * (size_t)n);
        seedRandom(1 + (unsigned)c);
        embedSphere(n, vectors.data());
        auto start = clockType::now();
        relaxCounts(vectors.data(), &rows, (wideWeight)(2 + c), read, nullptr);
        seconds[(size_t)c] = secondsSince(start);
      });
    }
    for (std::thread &t : threads) t.join();
    std::sort(seconds.begin(), seconds.end());
    double median = seconds[seconds.size() / 2];
    if (alone == 0) alone = median;
    printf("| %s | %d | %.2f | %.2fx |\n", listedRun ? "listed once" : "formed where read", k,
           median, median / alone);
  }
  freeCountRows(&rows);
  return 0;
}
