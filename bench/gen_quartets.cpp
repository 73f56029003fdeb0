// Writes model input for whole-run timing: m quartets induced by a random
// binary tree over species 0..n-1, over distinct 4-sets, with a fraction of
// them replaced by a wrong topology.  The model tree itself goes to a second
// file when one is named, so a run's tree can be checked against it.
//   gen_quartets n m wrongFraction seed outFile [treeFile]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reconstruction/model_quartets.h"

namespace {

int usage() {
  fprintf(stderr,
          "usage: gen_quartets n m wrongFraction seed outFile [treeFile]\n"
          "  n              species, 4..10000 (ids 0..n-1)\n"
          "  m              quartets over distinct 4-sets, at most n choose 4\n"
          "  wrongFraction  share of them given a wrong topology, 0..1\n"
          "  seed           seed of the generator (an unsigned integer)\n"
          "  outFile        the quartet file to write\n"
          "  treeFile       where to write the model tree in Newick form (optional)\n");
  return 2;
}

bool parseNumber(const char *text, unsigned long long &value) {
  if (*text == '\0' || *text == '-') return false;
  char *end = nullptr;
  errno = 0;
  value = strtoull(text, &end, 10);
  return errno == 0 && *end == '\0';
}

bool writeText(const char *path, const std::string &text) {
  FILE *out = fopen(path, "wb");
  if (out == nullptr) {
    fprintf(stderr, "gen_quartets: cannot open %s: %s\n", path, strerror(errno));
    return false;
  }
  bool ok = fwrite(text.data(), 1, text.size(), out) == text.size();
  ok = (fclose(out) == 0) && ok;
  if (!ok) fprintf(stderr, "gen_quartets: writing %s failed: %s\n", path, strerror(errno));
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 6 && argc != 7) return usage();
  unsigned long long n = 0, m = 0, seed = 0;
  if (!parseNumber(argv[1], n) || !parseNumber(argv[2], m) || !parseNumber(argv[4], seed))
    return usage();
  char *end = nullptr;
  double wrong = strtod(argv[3], &end);
  if (*end != '\0' || !(wrong >= 0 && wrong <= 1)) return usage();
  if (n < 4 || n > 10000) return usage();  // the path table holds n * n ints
  double sets = (double)n * (double)(n - 1) * (double)(n - 2) * (double)(n - 3) / 24;
  if ((double)m > sets) {
    fprintf(stderr, "gen_quartets: %llu species have only %.0f 4-sets\n", n, sets);
    return usage();
  }

  modelRandom rng(seed);
  modelTree tree = randomModelTree((int)n, rng);
  std::vector<modelQuartet> quartets = randomQuartets(tree, (size_t)m, wrong, rng);
  if (!writeText(argv[5], quartetText(quartets))) return 1;
  if (argc == 7 && !writeText(argv[6], modelNewick(tree))) return 1;
  return 0;
}
