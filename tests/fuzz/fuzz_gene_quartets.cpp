// tavrin-quartets' gene-tree path: readGeneSet on the input's gene trees
// (with the map after a NUL as usemap=, when there is one), then, as the tool
// does, every resolved quartet of each tree, or random 4-sets when the first
// byte asks for a sample, and the order of ids in the quartet file.  The
// first byte's top bit contracts the branches below 0.5 (or 50, by the next
// bit) as contract= does.  The
// lines written must number exactly the resolved 4-sets the set counts, each
// in its written form.  Sets resolving more than kMostLines quartets are read
// and counted but not listed, to keep an input fast.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "companions/gene_quartets.h"
#include "companions/quartet_judge.h"
#include "fuzz_driver.h"
#include "genetrees/gene_set.h"
#include "io/name_map.h"

namespace {

constexpr long long kMostLines = 20000;

// Each line "a,b|c,d\n" with a < b, c < d, a < c, all ids of the map.
void checkLines(const std::string &text, const geneSet &set) {
  size_t pos = 0;
  while (pos < text.size()) {
    int sp[4];
    int used = 0;
    if (sscanf(text.c_str() + pos, "%d,%d|%d,%d\n%n", &sp[0], &sp[1], &sp[2], &sp[3], &used) != 4 ||
        used == 0)
      abort();
    if (!(sp[0] < sp[1] && sp[2] < sp[3] && sp[0] < sp[2])) abort();
    for (int id : sp)
      if (set.map.entryOfId.count(id) == 0) abort();
    pos += (size_t)used;
  }
}

void runBytes(const uint8_t *data, size_t size) {
  if (size == 0) return;
  long long sample = data[0] % 4 == 0 ? 0 : data[0] % 64 + 1;
  std::vector<std::string> parts = splitAtNul(data + 1, size - 1, 2);
  nameMap given;
  std::string error;
  bool withMap = parts.size() == 2;
  if (withMap && !readNameMap(parts[1].data(), parts[1].size(), &given, &error)) return;
  geneSet set;
  geneReadOptions options = {withMap ? &given : nullptr, "ids.map", nullptr, nullptr};
  options.contract = (data[0] & 128) != 0;
  options.contractBelow = data[0] & 64 ? 50 : 0.5;
  if (!readGeneSet("genes.tre", parts[0], options, &set, &error)) {
    if (error.empty()) abort();
    return;
  }
  if (set.resolved + set.unresolved == 0 && set.resolved != 0) abort();
  std::vector<int> order;
  quartetFileOrder(set, &order);
  if (sample == 0 && set.resolved > (wideCount)kMostLines) return;
  quartetSink sink;
  startQuartetSink(nullptr, &sink);
  splitMix rng;
  seedSplitMix(data[0], &rng);
  long long skipped = 0;
  quartetJudge judge;
  wideCount drawn = 0;
  bool repeats = false;  // 4-sets with a species twice are drawn but neither written nor skipped
  for (const geneTree &gene : set.trees) {
    repeats = repeats || gene.repeats;
    int count = (int)gene.father.size();
    if (gene.idOfRank.size() < 4) continue;
    if (sample == 0) {
      writeResolvedQuartets(gene.father.data(), count, gene.idOfRank.data(), &sink);
    } else {
      if (!buildQuartetJudge(gene.father.data(), count, &judge)) abort();
      wideCount all = choose4((long long)gene.idOfRank.size());
      drawn += (wideCount)sample < all ? (wideCount)sample : all;
      sampleTreeQuartets(&judge, gene.idOfRank.data(), sample, &rng, &sink, &skipped);
    }
  }
  if (sample == 0 && (wideCount)sink.lines != set.resolved) abort();
  if (sample != 0 && !repeats && (wideCount)(sink.lines + skipped) != drawn) abort();
  if (sample != 0 && (wideCount)(sink.lines + skipped) > drawn) abort();
  checkLines(sink.text, set);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  expectExit(runInput([&] { runBytes(data, size); }), {}, "the gene-tree quartets");
  return 0;
}
