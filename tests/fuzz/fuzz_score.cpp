// tavrin-score through runScore, with its tree prepared from the input: the
// tree file's text, after a NUL the quartet file (or, when the first byte is
// odd, the gene tree file), after another NUL the map file when there is one.
// The first byte's next bits ask for support= and table=, then contract=0.5
// (with gene trees) and root= at the tree's first leaf, or its first two
// (or, without root=, report=, which draws the support tree); its last bit
// reads the tree file as a file of trees (trees=, through runScoreTrees,
// without support=, table=, root= and report=).  A map whose ids
// pass kMostId is not given, as for the gene-tree run: the gene-tree route
// has tables with an entry per id up to the largest.
#include <cstdint>
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "companions/score.h"
#include "companions/score_trees.h"
#include "companions/tool_common.h"
#include "fuzz_driver.h"
#include "io/name_map.h"
#include "io/name_tree.h"
#include "tree/outgroup.h"

namespace {

constexpr int kMostId = 100000;

memoryFile treeFile, dataFile, mapFile;

void runBytes(const uint8_t *data, size_t size) {
  if (size == 0) return;
  unsigned flags = data[0];
  std::vector<std::string> parts = splitAtNul(data + 1, size - 1, 3);
  if (parts.size() < 2) return;
  fillMemoryFile(treeFile, (const uint8_t *)parts[0].data(), parts[0].size());
  fillMemoryFile(dataFile, (const uint8_t *)parts[1].data(), parts[1].size());
  scoreParms parms = {};
  parms.treeFile = treeFile.path.c_str();
  parms.lambda = 0.5;
  parms.threads = 1;
  if (flags & 1)
    parms.genesFile = dataFile.path.c_str();
  else
    parms.qrtFile = dataFile.path.c_str();
  if (flags & 2) parms.supportFile = "support.tre";
  if (flags & 4) parms.tableFile = "support.tsv";
  if ((flags & 8) && parms.genesFile != nullptr) {
    parms.contract = "0.5";
    parms.contractBelow = 0.5;
  }
  std::string root;
  if ((flags & 48) == 32) parms.reportFile = "report.html";
  if (flags & 16) {
    newickText in;
    startNewickText(parts[0].data(), parts[0].size(), &in);
    nameTree tree;
    std::string error;
    if (readNameTree(&in, &tree, &error) == 1) {
      for (const nameNode &node : tree.nodes)
        if (node.sons == 0 && parms.outgroup.size() < (flags & 32 ? 2u : 1u))
          parms.outgroup.push_back(node.label);
      root = "first leaves";
      parms.root = root.c_str();
    }
  }
  if (parts.size() == 3) {
    nameMap map;
    std::string error;
    bool small = true;
    if (readNameMap(parts[2].data(), parts[2].size(), &map, &error))
      for (int id : map.ids)
        if (id > kMostId) small = false;
    if (!small) return;
    fillMemoryFile(mapFile, (const uint8_t *)parts[2].data(), parts[2].size());
    parms.mapFile = mapFile.path.c_str();
  }
  if (flags & 128) {
    parms.treesFile = parms.treeFile;
    parms.treeFile = nullptr;
    parms.supportFile = parms.tableFile = parms.root = parms.reportFile = nullptr;
    parms.outgroup.clear();
    expectExit(runInput([&] { runScoreTrees(&parms); }), {EXIT_BAD_INPUT}, "tavrin-score");
    return;
  }
  expectExit(runInput([&] { runScore(&parms); }), {EXIT_BAD_INPUT}, "tavrin-score");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startFuzzProcess();
  startTool("tavrin-score", "");
  treeFile = makeMemoryFile("tree");
  dataFile = makeMemoryFile("data");
  mapFile = makeMemoryFile("map");
  beginWarmUp();
  const char quartets[] =
      "\x06((0,1),(2,3));\x00"
      "0,1|2,3\n0,2|1,3\n";
  runBytes((const uint8_t *)quartets, sizeof quartets - 1);
  const char genes[] = "\x07((A,B),(C,D));\x00((A,B),(C,D));\n((A,C),(B,D));\n";
  runBytes((const uint8_t *)genes, sizeof genes - 1);
  endWarmUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  runBytes(data, size);
  return 0;
}
