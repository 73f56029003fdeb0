// The support tree with every gene tree's 4-sets pooled, as the tools wrote it
// before each gene tree became one observation: f = (x summed over the gene
// trees) / (the 4-sets of the species tree around the branch).  For
// support_calibration.sh, beside tavrin-score's.
//   pooled-support <tree file> <gene tree file> <support tree file>
// The tree's leaves are named as the gene trees' taxa; lambda is 0.5.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "genetrees/gene_set.h"
#include "genetrees/gene_support.h"
#include "genetrees/support_output.h"
#include "genetrees/tree_branches.h"
#include "io/name_tree.h"

namespace {

std::string wholeFile(const char *name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    fprintf(stderr, "pooled-support: cannot read %s\n", name);
    exit(8);
  }
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: pooled-support <tree file> <gene tree file> <support tree file>\n");
    return 2;
  }
  std::string treeText = wholeFile(argv[1]), genesText = wholeFile(argv[2]), error;
  newickText in;
  startNewickText(treeText.data(), treeText.size(), &in);
  nameTree tree;
  if (readNameTree(&in, &tree, &error) != 1) {
    fprintf(stderr, "pooled-support: %s: %s\n", argv[1], error.c_str());
    return 8;
  }
  geneSet set;
  if (!readGeneSet(argv[2], genesText, nullptr, nullptr, &set, &error)) {
    fprintf(stderr, "pooled-support: %s\n", error.c_str());
    return 8;
  }
  std::vector<std::vector<int>> species;
  std::vector<geneTreeView> views;
  makeGeneTreeViews(set, &species, &views);

  std::vector<int> father = nameTreeFathers(tree);
  treeBranches branches;
  findTreeBranches(father.data(), (int)father.size(), &branches);
  int largest = -1;
  std::vector<int> idOfNode(father.size(), -1);
  for (size_t i = 0; i < father.size(); i++) {
    if (tree.nodes[i].sons != 0) continue;
    auto found = set.map.idOfName.find(tree.nodes[i].label);
    if (found != set.map.idOfName.end()) idOfNode[i] = found->second;
    if (idOfNode[i] > largest) largest = idOfNode[i];
  }
  std::vector<int> rankOfSpecies((size_t)largest + 1, -1);
  for (int r = 0; r < branches.leaves; r++) {
    int id = idOfNode[(size_t)branches.nodeOfRank[(size_t)r]];
    if (id >= 0) rankOfSpecies[(size_t)id] = r;
  }
  std::vector<branchCounts> counts;
  geneBranchCounts(branches, rankOfSpecies.data(), largest, views.data(), views.size(), 4, &counts);
  std::string out;
  supportTexts(tree, branches, counts, 0.5, false, &out, nullptr);
  FILE *file = fopen(argv[3], "w");
  if (file == nullptr || fwrite(out.data(), 1, out.size(), file) != out.size() || fclose(file)) {
    fprintf(stderr, "pooled-support: cannot write %s\n", argv[3]);
    return 9;
  }
  return 0;
}
