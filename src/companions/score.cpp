#include "companions/score.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "companions/tool_common.h"
#include "general/exit_codes.h"
#include "general/quartets.h"

void parseScoreParms(int argc, char **argv, scoreParms *parms) {
  const char *const keys[] = {"tree", "qrtt", "map", nullptr};
  const char *values[3];
  readToolArgs(argc, argv, keys, values);
  parms->treeFile = values[0];
  parms->qrtFile = values[1];
  parms->mapFile = values[2];
  if (parms->treeFile == nullptr || parms->treeFile[0] == '\0')
    toolUsageError("tree= needs the name of the tree file");
  if (parms->qrtFile == nullptr || parms->qrtFile[0] == '\0')
    toolUsageError("qrtt= needs the name of the quartet file");
  if (parms->mapFile != nullptr && parms->mapFile[0] == '\0')
    toolUsageError("map= needs the name of the map file");
}

bool treeSpeciesIds(const nameTree &tree, const nameMap *map, const char *treeFile,
                    const char *mapFile, std::vector<int> *idOfRank, std::string *error) {
  idOfRank->clear();
  std::unordered_set<int> seen;
  for (const nameNode &node : tree.nodes) {
    if (node.sons != 0) continue;
    int id = 0;
    if (map == nullptr) {
      if (!readSpeciesId(node.label, &id)) {
        *error = std::string(treeFile) + ": leaf '" + node.label +
                 "' is not a species id (give map= for names)";
        return false;
      }
    } else {
      auto found = map->idOfName.find(node.label);
      if (found == map->idOfName.end()) {
        *error =
            std::string(treeFile) + ": leaf '" + node.label + "' is not in the map file " + mapFile;
        return false;
      }
      id = found->second;
    }
    if (!seen.insert(id).second) {
      *error = std::string(treeFile) + ": species " + std::to_string(id) + " labels two leaves";
      return false;
    }
    idOfRank->push_back(id);
  }
  return true;
}

bool speciesTableFits(long long largestId, long long leaves) {
  return largestId + 1 <= 4 * leaves + (1LL << 20);
}

void buildSpeciesRanks(const std::vector<int> &idOfRank, speciesRanks *ranks) {
  int largest = -1;
  for (int id : idOfRank)
    if (id > largest) largest = id;
  ranks->largestId = largest;
  ranks->table.clear();
  ranks->sparse.clear();
  int leaves = (int)idOfRank.size();
  if (leaves == 0) return;
  if (speciesTableFits(largest, leaves)) {
    ranks->table.assign((size_t)largest + 1, -1);
    for (int rank = 0; rank < leaves; rank++) ranks->table[(size_t)idOfRank[(size_t)rank]] = rank;
  } else {
    ranks->sparse.reserve((size_t)leaves);
    for (int rank = 0; rank < leaves; rank++) ranks->sparse[idOfRank[(size_t)rank]] = rank;
  }
}

void scoreQuartet(const quartetJudge *judge, const speciesRanks *ranks, const int sp[4],
                  scoreCounts *counts) {
  counts->quartets++;
  int r[4];
  for (int k = 0; k < 4; k++) {
    r[k] = rankOfSpecies(ranks, sp[k]);
    if (r[k] < 0) {
      counts->missing++;
      return;
    }
  }
  // Distinct species have distinct leaves, so a repeated rank is a repeated id.
  if (r[0] == r[1] || r[0] == r[2] || r[0] == r[3] || r[1] == r[2] || r[1] == r[3] ||
      r[2] == r[3]) {
    counts->repeated++;
    return;
  }
  int pairing = quartetPairing(judge, r);
  if (pairing == 0)
    counts->satisfied++;
  else if (pairing > 0)
    counts->contradicted++;
  else
    counts->unresolved++;
}

namespace {

// Reads the one tree of the file `path` into *tree.
void readOneTree(const char *path, nameTree *tree) {
  std::string text, error;
  readWholeFile(path, "tree file", &text);
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  int status = readNameTree(&in, tree, &error);
  if (status < 0) toolFail(EXIT_BAD_INPUT, "%s: %s", path, error.c_str());
  if (status == 0) toolFail(EXIT_BAD_INPUT, "%s holds no tree", path);
  nameTree second;
  status = readNameTree(&in, &second, &error);
  if (status < 0) toolFail(EXIT_BAD_INPUT, "%s: %s", path, error.c_str());
  if (status > 0)
    toolFail(EXIT_BAD_INPUT, "%s holds more than one tree (the second starts on line %ld)", path,
             second.line);
}

// Scores every quartet of the file `path`, refusing it as tavrin would refuse
// it.
void scoreQuartetFile(const char *path, const quartetJudge *judge, const speciesRanks *ranks,
                      scoreCounts *counts) {
  FILE *file = fopen(path, "r");
  if (file == nullptr)
    toolFail(EXIT_BAD_INPUT, "cannot open the quartet file %s: %s", path, strerror(errno));
  setvbuf(file, nullptr, _IOFBF, 1 << 20);
  quartetToken token;
  int sp[4];
  int status;
  while ((status = scanQuartetToken(file, sp, &token)) == 1) {
    for (int k = 0; k < 4; k++) {
      const char *more = token.length > kShownTokenChars ? "..." : "";
      if (sp[k] < 0)
        toolFail(EXIT_BAD_INPUT, "%s: negative species id in quartet: %s%s", path, token.shown,
                 more);
      if (sp[k] > kMaxSpeciesId)
        toolFail(EXIT_BAD_INPUT, "%s: species id above %d in quartet: %s%s", path, kMaxSpeciesId,
                 token.shown, more);
    }
    scoreQuartet(judge, ranks, sp, counts);
  }
  // A read error looks like the end of the input to the token reader (a
  // directory opens but cannot be read).
  if (ferror(file)) {
    int error = errno;
    toolFail(EXIT_BAD_INPUT, "cannot read the quartet file %s: %s", path, strerror(error));
  }
  if (status < 0)
    toolFail(EXIT_BAD_INPUT, "%s: invalid quartet: %s%s", path, token.shown,
             token.length > kShownTokenChars ? "..." : "");
  fclose(file);
  if (counts->quartets == 0) toolFail(EXIT_BAD_INPUT, "%s holds no quartet", path);
}

}  // namespace

int runScore(const scoreParms *parms) {
  nameTree tree;
  readOneTree(parms->treeFile, &tree);

  nameMap map;
  if (parms->mapFile != nullptr) {
    std::string text, error;
    readWholeFile(parms->mapFile, "map file", &text);
    if (!readNameMap(text.data(), text.size(), &map, &error))
      toolFail(EXIT_BAD_INPUT, "%s: %s", parms->mapFile, error.c_str());
  }

  std::vector<int> idOfRank;
  std::string error;
  if (!treeSpeciesIds(tree, parms->mapFile != nullptr ? &map : nullptr, parms->treeFile,
                      parms->mapFile, &idOfRank, &error))
    toolFail(EXIT_BAD_INPUT, "%s", error.c_str());
  speciesRanks ranks;
  buildSpeciesRanks(idOfRank, &ranks);

  std::vector<int> father(tree.nodes.size());
  for (size_t i = 0; i < father.size(); i++) father[i] = tree.nodes[i].father;
  quartetJudge judge;
  bool built = buildQuartetJudge(father.data(), (int)father.size(), &judge);
  assert(built);
  (void)built;

  scoreCounts counts = {0, 0, 0, 0, 0, 0};
  scoreQuartetFile(parms->qrtFile, &judge, &ranks, &counts);

  printf("quartets: %lld\n", counts.quartets);
  printf("satisfied: %lld\n", counts.satisfied);
  printf("contradicted: %lld\n", counts.contradicted);
  printf("unresolved: %lld\n", counts.unresolved);
  printf("missing species: %lld\n", counts.missing);
  printf("repeated species: %lld\n", counts.repeated);
  printf("satisfied fraction: %.6f\n", (double)counts.satisfied / (double)counts.quartets);
  return 0;
}
