// The generator of our own against the recurrence written out literally, and
// against the C library's rand() where that is the same generator; then whole
// programs built with either, on every end-to-end case, every example and
// simulated input of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/random_draws.h"
#include "io/run_log.h"
#include "reconstruction/run_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Seeds that take each path of the seeding: 0 (taken as 1), small ones, the
// largest positive 32-bit value, and seeds that are negative as signed values.
const unsigned kSeeds[] = {0u,          1u,          2u,          7u,         12345u,
                           2147483647u, 2147483648u, 3000000000u, 4294967295u};

// The first `count` draws from `seed` by the recurrence as it is written: the
// whole sequence r[0..343 + count] in one array.
std::vector<int> drawsByTheRecurrence(unsigned seed, size_t count) {
  if (seed == 0) seed = 1;
  std::vector<int64_t> r(344 + count);
  r[0] = (int32_t)seed;
  for (int i = 1; i <= 30; i++) {
    // 16807 * r[i-1] mod 2147483647 with the remainder taken as positive.
    int64_t value = (16807 * r[i - 1]) % 2147483647;
    if (value < 0) value += 2147483647;
    r[i] = value;
  }
  for (int i = 31; i <= 33; i++) r[i] = r[i - 31];
  for (size_t i = 34; i < r.size(); i++) r[i] = (int64_t)(uint32_t)(r[i - 31] + r[i - 3]);
  std::vector<int> draws(count);
  for (size_t k = 0; k < count; k++) draws[k] = (int)((uint32_t)r[k + 344] >> 1);
  return draws;
}

TEST(randomDraws, FollowTheRecurrence) {
  for (unsigned seed : kSeeds) {
    SCOPED_TRACE(seed);
    std::vector<int> want = drawsByTheRecurrence(seed, 200000);
    randomState state;
    seedRandomState(&state, seed);
    for (size_t k = 0; k < want.size(); k++) ASSERT_EQ(nextRandomOf(&state), want[k]) << k;
  }
}

TEST(randomDraws, TheProcessStreamIsTheSeededState) {
  for (unsigned seed : kSeeds) {
    randomState state;
    seedRandomState(&state, seed);
    seedRandom(seed);
    for (int k = 0; k < 1000; k++) ASSERT_EQ(nextRandom(), nextRandomOf(&state)) << seed;
  }
  // A copy of a state goes on from the same place.
  randomState a;
  seedRandomState(&a, 5);
  for (int k = 0; k < 77; k++) nextRandomOf(&a);
  randomState b = a;
  for (int k = 0; k < 1000; k++) ASSERT_EQ(nextRandomOf(&a), nextRandomOf(&b));
}

#ifdef __GLIBC__

// 10^8 draws of the unseeded stream (seed 1), and a million from every seed.
TEST(randomDraws, EqualTheCLibrarysRand) {
  randomState state;
  seedRandomState(&state, 1);
  srand(1);
  for (long k = 0; k < 100000000; k++) {
    int want = rand();
    int got = nextRandomOf(&state);
    if (got != want) FAIL() << "draw " << k << ": " << got << " against " << want;
  }
  for (unsigned seed : kSeeds) {
    seedRandomState(&state, seed);
    srand(seed);
    for (long k = 0; k < 1000000; k++) ASSERT_EQ(nextRandomOf(&state), rand()) << seed << " " << k;
  }
  EXPECT_EQ(kRandomMax, RAND_MAX);
}

#endif

// ---- whole programs --------------------------------------------------------

// Every file in `dir` with its bytes, the run log's time stamps masked.
std::vector<std::pair<std::string, std::string>> contents(const std::string &dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto &entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) {
      std::string text = readFile(entry.path());
      if (entry.path().filename() == kRunLog) {
        // Dated entries: every line that starts with a day name.
        std::istringstream lines(text);
        std::string line, masked;
        while (std::getline(lines, line))
          masked +=
              (line.size() > 3 && line[3] == ' ' && isupper(line[0]) ? "<date>" : line) + "\n";
        text = masked;
      }
      files.emplace_back(fs::relative(entry.path(), dir).string(), text);
    }
  std::sort(files.begin(), files.end());
  return files;
}

// Runs `args` in two copies of `input` (a directory to copy, or none), once
// with our generator's program and once with the C library's, and expects the
// same exit code, standard output and files.
void expectSameRuns(const char *ours, const char *theirs, const fs::path &input,
                    const std::vector<std::string> &args) {
  scratchDir a, b;
  if (!input.empty() && fs::exists(input)) {
    fs::copy(input, a.path, fs::copy_options::recursive);
    fs::copy(input, b.path, fs::copy_options::recursive);
  }
  runResult x = runTavrin(a.path, args, {-1, 0}, ours);
  runResult y = runTavrin(b.path, args, {-1, 0}, theirs);
  EXPECT_EQ(x.exitCode, y.exitCode);
  EXPECT_EQ(maskTimes(x.out), maskTimes(y.out));
  EXPECT_EQ(contents(a.path), contents(b.path));
}

#ifdef __GLIBC__

TEST(randomDrawsInPrograms, EveryCaseGivesWhatTheCLibrarysRandGives) {
  for (const auto &entry : fs::directory_iterator(TAVRIN_CASES)) {
    if (!entry.is_directory()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    expectSameRuns(TAVRIN_BIN, TAVRIN_LIBC_RAND_BIN, entry.path() / "in",
                   splitArgs(readFile(entry.path() / "args")));
  }
}

TEST(randomDrawsInPrograms, EveryExampleGivesWhatTheCLibrarysRandGives) {
  const std::string examples = TAVRIN_EXAMPLES;
  for (const char *quartets : {"five.qrt", "sim40.qrt"}) {
    SCOPED_TRACE(quartets);
    expectSameRuns(TAVRIN_BIN, TAVRIN_LIBC_RAND_BIN, examples,
                   {std::string("qrtt=") + quartets, "otre=out.tre"});
  }
  for (const char *genes : {"genes.tre", "sim-genes.tre"}) {
    SCOPED_TRACE(genes);
    expectSameRuns(TAVRIN_BIN, TAVRIN_LIBC_RAND_BIN, examples,
                   {std::string("genes=") + genes, "otre=out.tre", "support=s.tre", "table=s.tsv"});
  }
}

// tavrin-sim in each of its modes, seeded and not, and tavrin on what it
// wrote: model trees, quartets and gene trees all come from the draws.
TEST(randomDrawsInPrograms, SimulatedInputAndItsTreesAreTheSame) {
  const std::vector<std::vector<std::string>> sims = {
      {"species=30", "quartets=600", "wrong=0.1", "qrtt=q.qrt", "otre=m.tre"},
      {"species=120", "quartets=6000", "wrong=0.2", "mode=balanced", "seed=3", "qrtt=q.qrt",
       "otre=m.tre"},
      {"species=200", "quartets=20000", "wrong=0.1", "seed=4000000000", "qrtt=q.qrt", "otre=m.tre"},
      {"species=60", "quartets=3000", "wrong=0.3", "seed=0", "qrtt=q.qrt", "otre=m.tre"},
      {"species=15", "genes=40", "length=random", "missing=0.1", "collapse=0.05", "seed=9",
       "gtre=g.tre", "otre=m.tre", "olen=l.tre"},
      {"species=25", "genes=60", "mode=balanced", "gtre=g.tre", "otre=m.tre"},
      {"species=15", "genes=40", "individuals=1-3", "imap=i.map", "error=0.2", "labels=yes",
       "missing=0.2", "gtre=g.tre", "otre=m.tre"},
  };
  for (const auto &args : sims) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    expectSameRuns(TAVRIN_SIM_BIN, TAVRIN_SIM_LIBC_RAND_BIN, "", args);
    scratchDir input;
    ASSERT_EQ(runTavrin(input.path, args, {-1, 0}, TAVRIN_SIM_BIN).exitCode, 0);
    bool genes = fileExists(input.file("g.tre"));
    expectSameRuns(TAVRIN_BIN, TAVRIN_LIBC_RAND_BIN, input.path,
                   {genes ? "genes=g.tre" : "qrtt=q.qrt", "otre=out.tre"});
  }
}

#endif

}  // namespace
