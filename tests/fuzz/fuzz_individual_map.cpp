// Individual maps (readIndividualMap) and the gene trees read through one
// (readGeneSet).  The input is an individual map's text, then after a NUL the
// text of a gene tree file.  A map read must hold every individual once, each
// with a species of its own list; a gene set read through it has no more
// species than the map and every leaf id among the set's ids.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz_driver.h"
#include "genetrees/gene_set.h"
#include "io/individual_map.h"

namespace {

void runBytes(const uint8_t *data, size_t size) {
  std::vector<std::string> parts = splitAtNul(data, size, 2);
  individualMap map;
  std::string error;
  if (!readIndividualMap(parts[0].data(), parts[0].size(), &map, &error)) {
    if (error.empty()) abort();
    return;
  }
  if (map.individuals.empty() || map.speciesOf.size() != map.individuals.size() ||
      map.lineOf.size() != map.individuals.size() ||
      map.individualOfName.size() != map.individuals.size())
    abort();
  std::unordered_set<std::string> species(map.species.begin(), map.species.end());
  if (species.size() != map.species.size()) abort();
  for (size_t k = 0; k < map.individuals.size(); k++) {
    const std::string &name = map.individuals[k];
    if (name.empty() || name.find_first_of(" \t\n#") != std::string::npos) abort();
    if (map.individualOfName.at(name) != (int)k) abort();
    if (map.speciesOf[k] < 0 || (size_t)map.speciesOf[k] >= map.species.size()) abort();
    if (map.lineOf[k] < 1 || (k > 0 && map.lineOf[k] < map.lineOf[k - 1])) abort();
  }
  for (const std::string &s : map.species)
    if (s.empty() || s.find_first_of("\t\n#:") != std::string::npos) abort();
  if (parts.size() < 2) return;
  geneSet set;
  if (!readGeneSet("genes.tre", parts[1], geneReadOptions{nullptr, nullptr, &map, "i.txt"}, &set,
                   &error)) {
    if (error.empty()) abort();
    return;
  }
  if (set.taxa > (long long)map.species.size() || set.individuals < set.taxa) abort();
  for (const geneTree &gene : set.trees)
    for (int id : gene.idOfRank)
      if (set.map.entryOfId.count(id) == 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startFuzzProcess();
  beginWarmUp();
  const char seed[] = "A:a1,a2\nb1 B\nc1\tC # one\nD: d1 , d2\n\x00((a1,b1),(a2,c1),d1);\n";
  runBytes((const uint8_t *)seed, sizeof seed - 1);
  endWarmUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  runBytes(data, size);
  return 0;
}
