// The relaxation sweeps of one cut against their critical-path limit.
//
// Every step of a row's chain, v[k] + (u[k] * step) * w rounded to float,
// needs the step before it, and in the in-place order a row's step for a
// column j < i needs row j of this sweep final and normalised, for j > i row j
// of the last sweep.  The longest chain of such dependencies over all 280
// sweeps, with each step costing the measured latency of one step and each
// normalisation the measured latency of one normalisation, is the least time
// any schedule of the same arithmetic can take on this core.  This program
// measures the two latencies, computes the chain, times relaxSphere on the
// same matrix and prints the measured time beside the limit.
//   sweep_limit [n quartets-per-species ratio] ...
// Without arguments it runs the sizes of the bench/README.md table.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// The longest dependency chain of the sweeps over `rows`, in nanoseconds.
// done[j] is when row j's vector was last made final: this sweep's for rows
// already passed, the last sweep's for the rest, just as the vectors are.
// Also counts the steps on that chain's rows.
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

void measure(int n, int perSpecies, int ratio, double step, double norm) {
  int64_t *adjMat = quartetMatrix(n, perSpecies * n, ratio, 2026);
  sparseRows rows;
  buildSparseRows(n, adjMat, &rows);
  std::vector<float> start(3 * (size_t)n), vectors;
  srand(1);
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
  double limit = chainLimit(&rows, step, norm) * 1e-6;
  size_t nonZero = rows.start[n];
  printf("%6d %9d %6d %10zu %8.1f %10.1f %10.1f %10.1f %7.2f\n", n, perSpecies * n, ratio, nonZero,
         100.0 * (double)nonZero / ((double)n * n), limit, fastest, measured, measured / limit);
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
  if (cases.empty()) cases = {200, 100, 2, 1000, 100, 2, 1000, 10, 2, 1000, 100, 64, 2000, 100, 2};
  double step = stepLatency(), norm = normalizeLatency();
  printf("one step %.3f ns, one normalisation %.3f ns\n", step, norm);
  printf("%6s %9s %6s %10s %8s %10s %10s %10s %7s\n", "n", "quartets", "ratio", "non-zeros",
         "dense %", "limit ms", "least ms", "median ms", "median/limit");
  for (size_t c = 0; c < cases.size(); c += 3)
    measure(cases[c], cases[c + 1], cases[c + 2], step, norm);
  return 0;
}
