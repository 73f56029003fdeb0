// Reading a large quartet file: the reader of the run (records, list, element
// set) against the formatted token read and parse it replaces, and the bare
// token scan.  The file is generated once, 10,000,000 quartets over 1,000
// species by default (TAVRIN_BENCH_QUARTETS sets the count), and kept under
// /tmp for later runs; TAVRIN_BENCH_FILE names another file to read instead.
// The merging reader runs beside the tests' unmerged reader, one record per
// token, which is what it replaced.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "io/quartets.h"
#include "io/unmerged_reader.h"

namespace {

long quartetCount() {
  const char *text = getenv("TAVRIN_BENCH_QUARTETS");
  return text != nullptr ? atol(text) : 10000000L;
}

const std::string &benchFile() {
  static std::string name;
  if (!name.empty()) return name;
  if (getenv("TAVRIN_BENCH_FILE") != nullptr) return name = getenv("TAVRIN_BENCH_FILE");
  long count = quartetCount();
  name = "/tmp/tavrin-bench-" + std::to_string(count) + ".qrt";
  if (access(name.c_str(), R_OK) == 0) return name;
  std::string temp = name + ".part";
  FILE *out = fopen(temp.c_str(), "w");
  if (out == nullptr) abort();
  std::mt19937 gen(2026);
  for (long i = 0; i < count; i++) {
    int sp[4];
    for (int k = 0; k < 4; k++) {
      bool repeated;
      do {
        sp[k] = (int)(gen() % 1000);
        repeated = false;
        for (int j = 0; j < k; j++) repeated |= sp[j] == sp[k];
      } while (repeated);
    }
    fprintf(out, "%d,%d|%d,%d\n", sp[0], sp[1], sp[2], sp[3]);
  }
  if (fclose(out) != 0 || rename(temp.c_str(), name.c_str()) != 0) abort();
  return name;
}

// Runs `body` with standard output sent to /dev/null, so the reader's
// progress lines stay out of the benchmark's table.
template <class F>
void quietly(F body) {
  fflush(stdout);
  int saved = dup(1);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
  body();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
}

// Times whole reads of the bench file by `reader`.  The merging reader's
// records live in its blocks until the process ends; the unmerged reader's
// (`freeRecords`) are released one by one, outside the timing, as are the
// element records of both.
void timeReader(benchmark::State &state,
                int64_t (*reader)(const char *, qrtNode **, eleNode **, int *), bool freeRecords) {
  const std::string &name = benchFile();
  for (auto _ : state) {
    qrtNode *quartets = nullptr;
    eleNode *elements = nullptr;
    int maxEle = -1;
    int64_t count = 0;
    quietly([&] { count = reader(name.c_str(), &quartets, &elements, &maxEle); });
    state.PauseTiming();
    for (qrtNode *q = quartets; freeRecords && q != nullptr;) {
      qrtNode *next = q->next;
      free(q);
      q = next;
    }
    for (eleNode *e = elements; e != nullptr;) {
      eleNode *next = e->next;
      free(e);
      e = next;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(count);
  }
}

void BM_readQuartets(benchmark::State &state) {
  timeReader(state, readQuartets, false);
  state.SetItemsProcessed(state.iterations() * quartetCount());
}

void BM_readQuartetsUnmerged(benchmark::State &state) {
  timeReader(state, readQuartetsUnmerged, true);
}

void BM_scanTokensOnly(benchmark::State &state) {
  const std::string &name = benchFile();
  for (auto _ : state) {
    FILE *file = fopen(name.c_str(), "r");
    setvbuf(file, nullptr, _IOFBF, 1 << 20);
    int sp[4];
    quartetToken token;
    long sum = 0;
    while (scanQuartetToken(file, sp, &token) == 1) sum += sp[3];
    fclose(file);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * quartetCount());
}

// The formatted form: a whitespace-delimited read into a 100-character buffer,
// then a formatted parse of the buffer, token by token.
void BM_formattedTokenRead(benchmark::State &state) {
  const std::string &name = benchFile();
  for (auto _ : state) {
    FILE *file = fopen(name.c_str(), "r");
    char buffer[100];
    int sp[4];
    long sum = 0;
    while (fscanf(file, "%99s", buffer) == 1 &&
           sscanf(buffer, "%d,%d|%d,%d", &sp[0], &sp[1], &sp[2], &sp[3]) == 4)
      sum += sp[3];
    fclose(file);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * quartetCount());
}

BENCHMARK(BM_readQuartetsUnmerged)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_readQuartets)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_readQuartetsUnmerged)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_scanTokensOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_formattedTokenRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
