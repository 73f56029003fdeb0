// The relaxation sweeps of one cut against the least time their arithmetic
// allows on this core.
//
// Every step of a row's chain, v[k] + (u[k] * step) * w rounded to float,
// needs the step before it, and in the in-place order a row's step for a
// column j < i needs row j of this sweep final and normalised, for j > i row j
// of the last sweep.  Three limits follow, each from measured costs: one
// step's latency, one normalisation's latency, and one step's cost when many
// independent steps run side by side.
// - row chain: every row waits for the row before it, so each row adds its
//   steps from column i - 1 on and its normalisation;
// - dependencies: the longest chain of the steps' own dependencies over all
//   280 sweeps, which is shorter where a row does not touch the row before it;
// - throughput: every non-zero entry's step at its side-by-side cost, which no
//   schedule of one core can beat however many chains it runs at once.
// The program times relaxSphere on quartet graphs of random quartets and
// prints the three limits beside the least and the median of seven calls.
//   sweep_limit [n quartets-per-species ratio] ...
// Without arguments it runs the sizes of the bench/README.md table.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/random_draws.h"
#include "cut/reference_cut.h"
#include "cut/sparse_rows.h"
#include "cut/sphere_cut.h"

namespace {

using clockType = std::chrono::steady_clock;

double secondsSince(clockType::time_point start) {
  return std::chrono::duration<double>(clockType::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Nanoseconds per step of one chain of steps, three components side by side
// as a row's chain runs them; the products are off the chain, as in a sweep.
double stepLatency() {
  const size_t steps = 1 << 22;
  std::vector<double> scaled(steps), weight(steps);
  for (size_t k = 0; k < steps; k++) {
    scaled[k] = ((k % 7) - 3) * -0.01 * 1e-3;
    weight[k] = (double)((k % 5) + 1) * ((k & 1) ? 1 : -1);
  }
  std::vector<double> runs;
  for (int run = 0; run < 7; run++) {
    float x = 0.5f, y = -0.25f, z = 0.75f;
    auto start = clockType::now();
    for (size_t k = 0; k < steps; k++) {
      double u = weight[k];
      x = (float)((double)x + scaled[k] * u);
      y = (float)((double)y + scaled[k] * u);
      z = (float)((double)z + scaled[k] * u);
    }
    double seconds = secondsSince(start);
    if (x + y + z == 12345.f) printf(" ");  // keeps the chain alive
    runs.push_back(seconds * 1e9 / steps);
  }
  return median(runs);
}

// Nanoseconds per step when eight chains run side by side: what a step costs
// the core once enough independent steps are at hand to hide its latency.
double stepThroughput() {
  const size_t rounds = 1 << 20;
  const int chains = 8;
  std::vector<double> scaled(1024), weight(1024);
  for (size_t k = 0; k < 1024; k++) {
    scaled[k] = ((k % 7) - 3) * -0.01 * 1e-3;
    weight[k] = (double)((k % 5) + 1) * ((k & 1) ? 1 : -1);
  }
  std::vector<double> runs;
  for (int run = 0; run < 7; run++) {
    float x[chains], y[chains], z[chains];
    for (int g = 0; g < chains; g++) x[g] = y[g] = z[g] = 0.1f * (float)g;
    auto start = clockType::now();
    for (size_t k = 0; k < rounds; k++) {
#pragma GCC unroll 8
      for (int g = 0; g < chains; g++) {
        size_t at = (k + 37 * g) & 1023;
        double u = weight[at];
        x[g] = (float)((double)x[g] + scaled[at] * u);
        y[g] = (float)((double)y[g] + scaled[(at + 1) & 1023] * u);
        z[g] = (float)((double)z[g] + scaled[(at + 2) & 1023] * u);
      }
    }
    double seconds = secondsSince(start);
    float sum = 0;
    for (int g = 0; g < chains; g++) sum += x[g] + y[g] + z[g];
    if (sum == 12345.f) printf(" ");
    runs.push_back(seconds * 1e9 / (rounds * chains));
  }
  return median(runs);
}

// Nanoseconds per normalisation of a vector in memory, each one reading what
// the one before stored, as a sweep normalises a row it has just stored.
double normalizeLatency() {
  const int calls = 1 << 20;
  std::vector<double> runs;
  for (int run = 0; run < 7; run++) {
    float v[3] = {0.6f, -0.3f, 0.7f};
    auto start = clockType::now();
    for (int c = 0; c < calls; c++) normalize(v);
    double seconds = secondsSince(start);
    if (v[0] == 12345.f) printf(" ");
    runs.push_back(seconds * 1e9 / calls);
  }
  return median(runs);
}

// The chain of the in-place order when every row waits for the row before
// it: each row's steps from column i - 1 on and its normalisation, row after
// row, in nanoseconds.
double rowChainLimit(const sparseRows *rows, double step, double norm) {
  double total = 0;
  for (int i = 0; i < rows->n; i++) {
    size_t steps = 0;
    for (size_t p = rows->start[i]; p < rows->start[i + 1]; p++) steps += rows->col[p] >= i - 1;
    total += (double)steps * step + norm;
  }
  return total * kSweeps;
}

// The longest dependency chain of the sweeps over `rows`, in nanoseconds.
// done[j] is when row j's vector was last made final: this sweep's for rows
// already passed, the last sweep's for the rest, just as the vectors are.
double chainLimit(const sparseRows *rows, double step, double norm) {
  int n = rows->n;
  std::vector<double> done(n, 0.0);
  for (int sweep = 0; sweep < kSweeps; sweep++) {
    for (int i = 0; i < n; i++) {
      double t = done[i];  // the row starts from its own last value
      for (size_t p = rows->start[i]; p < rows->start[i + 1]; p++) {
        int j = rows->col[p];
        double ready = j == i ? t : done[j];
        t = std::max(t, ready) + step;
      }
      done[i] = t + norm;
    }
  }
  return *std::max_element(done.begin(), done.end());
}

void measure(int n, int perSpecies, int ratio, double step, double throughput, double norm) {
  int64_t *adjMat = quartetMatrix(n, perSpecies * n, ratio, 2026);
  sparseRows rows;
  buildSparseRows(n, adjMat, &rows);
  std::vector<float> start(3 * (size_t)n), vectors;
  seedRandom(1);
  embedSphere(n, start.data());
  std::vector<double> runs;
  for (int run = 0; run < 7; run++) {
    vectors = start;
    auto begin = clockType::now();
    relaxSphere(n, vectors.data(), &rows);
    runs.push_back(secondsSince(begin));
  }
  double measured = median(runs) * 1e3;
  double fastest = *std::min_element(runs.begin(), runs.end()) * 1e3;
  double rowChain = rowChainLimit(&rows, step, norm) * 1e-6;
  double limit = chainLimit(&rows, step, norm) * 1e-6;
  size_t nonZero = rows.start[n];
  double floor = (double)nonZero * kSweeps * throughput * 1e-6;
  printf("%6d %9d %5d %6.1f %9.1f %9.1f %9.1f %9.1f %9.1f %6.2f %6.2f\n", n, perSpecies * n, ratio,
         100.0 * (double)nonZero / ((double)n * n), rowChain, limit, floor, fastest, measured,
         measured / rowChain, measured / limit);
  freeSparseRows(&rows);
  free(adjMat);
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<int> cases;
  for (int a = 1; a < argc; a++) cases.push_back(atoi(argv[a]));
  if (cases.size() % 3 != 0) {
    fprintf(stderr, "usage: %s [n quartets-per-species ratio] ...\n", argv[0]);
    return 2;
  }
  if (cases.empty())
    cases = {200, 100, 2, 500, 100, 2, 1000, 100, 2, 1000, 10, 2, 2000, 100, 2, 5000, 100, 2};
  double step = stepLatency(), throughput = stepThroughput(), norm = normalizeLatency();
  printf("one step: %.3f ns on its own, %.3f ns side by side; one normalisation: %.3f ns\n", step,
         throughput, norm);
  printf(
      "limits and sweep times in ms; row chain: every row waits for the one before;\n"
      "dependencies: the longest chain of the steps' own dependencies; throughput:\n"
      "every step at its side-by-side cost\n");
  printf("%6s %9s %5s %6s %9s %9s %9s %9s %9s %6s %6s\n", "n", "quartets", "ratio", "dense%",
         "row chain", "depends", "through", "least", "median", "/row", "/dep");
  for (size_t c = 0; c < cases.size(); c += 3)
    measure(cases[c], cases[c + 1], cases[c + 2], step, throughput, norm);
  return 0;
}
