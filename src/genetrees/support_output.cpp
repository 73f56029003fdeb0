/*
 * Turns per-branch results into text: a Newick tree carrying one label per internal branch, and a
 * tab-separated table with one row per branch. Everything is joined by position: entry b of the
 * counts, supports, labels and bootstrap values belongs to branches.branches[b], so the vectors
 * must follow the order findTreeBranches gives. Both entry points, from ready counts and from gene
 * trees, first compute the supports and then go through the same tree and table writers. Text is
 * appended to the caller's strings, and a null string skips that output.
 */
#include "genetrees/support_output.h"

#include <cstdio>

#include "genetrees/gene_support.h"

namespace {

// A number as the written forms show it: six significant digits.
std::string shortNumber(double value) {
  // The longest results, such as -1.23457e-308, take 13 characters, so 32 leave ample room for the
  // terminator.
  char text[32];
  snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The table of appendSupportTable with each branch's x1 x2 x3 as given.
void appendTable(const nameTree &tree, const treeBranches &branches,
                 const std::vector<std::string> &xTexts, const std::vector<branchSupport> &support,
                 bool rooted, const std::vector<int> *bootstrap, std::string *out) {
  *out += "taxa\tx1\tx2\tx3\tf1\tf2\tf3\tn\tpp1\tpp2\tpp3\tlength";
  *out += bootstrap != nullptr ? "\tbootstrap\n" : "\n";
  std::vector<int> ranks;
  for (size_t b = 0; b < branches.branches.size(); b++) {
    const treeBranch &branch = branches.branches[b];
    const branchSupport &s = support[b];
    // A clade is one unbroken run of ranks. The listed side need not be: when it is the upper side
    // it can lie on both sides of lo..hi-1, so listedRanks has to test every rank.
    if (rooted) {
      ranks.clear();
      for (int r = branch.lo; r < branch.hi; r++) ranks.push_back(r);
    } else {
      listedRanks(branches, branch, &ranks);
    }
    for (size_t k = 0; k < ranks.size(); k++) {
      if (k > 0) *out += ',';
      *out += newickLabel(tree.nodes[(size_t)branches.nodeOfRank[(size_t)ranks[k]]].label);
    }
    *out += xTexts[b];
    for (int i = 0; i < 3; i++) *out += "\t" + shortNumber(s.f[i]);
    *out += "\t" + shortNumber(s.n);
    for (int i = 0; i < 3; i++) *out += "\t" + (s.supported ? shortNumber(s.pp[i]) : "NA");
    *out += "\t" + shortNumber(s.length);
    if (bootstrap != nullptr) *out += "\t" + std::to_string((*bootstrap)[b]);
    *out += '\n';
  }
}

}  // namespace

void supportOfBranches(const std::vector<branchCounts> &counts, double lambda,
                       std::vector<branchSupport> *support) {
  // Sizes the result to match counts and drops whatever the caller's vector held.
  support->assign(counts.size(), branchSupport());
  for (size_t b = 0; b < counts.size(); b++)
    computeBranchSupport(counts[b], lambda, &(*support)[b]);
}

// Appends `tree` with every internal branch's node labelled labels[b] and,
// with `lengths`, of length (*lengths)[b] (both on each son for the branch
// through a two-son root), and no other label or length.
static void appendBranchLabelledTree(const nameTree &tree, const treeBranches &branches,
                                     const std::vector<std::string> &labels,
                                     const std::vector<std::string> *lengths, std::string *out) {
  // The edits go to a copy, so the caller's tree keeps its labels and lengths.
  nameTree written = tree;
  for (nameNode &node : written.nodes) {
    node.length.clear();
    // Leaves have no sons and keep their names; internal labels go, so nodes that no branch claims
    // stay bare.
    if (node.sons > 0) node.label.clear();
  }
  for (size_t b = 0; b < branches.branches.size(); b++) {
    const treeBranch &branch = branches.branches[b];
    // partner is -1 except for the branch through a two-son root, where both sons receive the same
    // label.
    for (int end : {branch.node, branch.partner}) {
      if (end < 0) continue;
      written.nodes[(size_t)end].label = labels[b];
      if (lengths != nullptr) written.nodes[(size_t)end].length = (*lengths)[b];
    }
  }
  writeNameTree(written, out);
  *out += '\n';
}

void appendSupportTree(const nameTree &tree, const treeBranches &branches,
                       const std::vector<branchSupport> &support, std::string *out) {
  std::vector<std::string> labels, lengths;
  for (size_t b = 0; b < branches.branches.size(); b++) {
    const branchSupport &s = support[b];
    labels.push_back(s.supported ? shortNumber(s.pp[0]) : std::string());
    // The two halves lie end to end across the root, so a length of 1.5 is written as 0.75 on each
    // son and the path still sums to 1.5.
    lengths.push_back(shortNumber(branches.branches[b].partner >= 0 ? s.length / 2 : s.length));
  }
  appendBranchLabelledTree(tree, branches, labels, &lengths, out);
}

void appendBootstrapTree(const nameTree &tree, const treeBranches &branches,
                         const std::vector<int> &percent, std::string *out) {
  std::vector<std::string> labels;
  for (int p : percent) labels.push_back(std::to_string(p));
  appendBranchLabelledTree(tree, branches, labels, nullptr, out);
}

void appendSupportTable(const nameTree &tree, const treeBranches &branches,
                        const std::vector<branchCounts> &counts,
                        const std::vector<branchSupport> &support, bool rooted, std::string *out) {
  std::vector<std::string> xTexts(counts.size());
  // Each text starts with its own tab, since appendTable puts no separator between the taxa and
  // the x columns.
  for (size_t b = 0; b < counts.size(); b++)
    for (int i = 0; i < 3; i++) xTexts[b] += "\t" + wideDecimal(counts[b].x[i]);
  appendTable(tree, branches, xTexts, support, rooted, nullptr, out);
}

void supportTexts(const nameTree &tree, const treeBranches &branches,
                  const std::vector<branchCounts> &counts, double lambda, bool rooted,
                  std::string *treeText, std::string *tableText) {
  std::vector<branchSupport> support;
  supportOfBranches(counts, lambda, &support);
  if (treeText != nullptr) appendSupportTree(tree, branches, support, treeText);
  if (tableText != nullptr) appendSupportTable(tree, branches, counts, support, rooted, tableText);
}

void geneSupportTexts(const nameTree &tree, const int *treeSpecies, const geneTreeView *genes,
                      size_t geneCount, int threads, double lambda, bool rooted,
                      std::string *treeText, std::string *tableText,
                      const std::vector<int> *bootstrap) {
  std::vector<int> father = nameTreeFathers(tree);
  treeBranches branches;
  findTreeBranches(father.data(), (int)father.size(), &branches);
  int largest = -1;
  for (size_t i = 0; i < father.size(); i++)
    if (treeSpecies[i] > largest) largest = treeSpecies[i];
  // Inverts leaf to species into species to rank, with -1 for ids no leaf has. Leaves of species
  // 4, 0, 2 in rank order give {1, -1, 2, -1, 0}.
  std::vector<int> rankOfSpecies((size_t)largest + 1, -1);
  for (int r = 0; r < branches.leaves; r++) {
    int id = treeSpecies[(size_t)branches.nodeOfRank[(size_t)r]];
    if (id >= 0) rankOfSpecies[(size_t)id] = r;
  }
  std::vector<branchShares> shares;
  geneBranchShares(branches, rankOfSpecies.data(), largest, genes, geneCount, threads, &shares);
  std::vector<branchSupport> support(shares.size());
  for (size_t b = 0; b < shares.size(); b++)
    computeBranchSupportOfShares(shares[b].f, lambda, &support[b]);
  if (treeText != nullptr) appendSupportTree(tree, branches, support, treeText);
  if (tableText != nullptr) {
    std::vector<std::string> xTexts(shares.size());
    // Without repeats the count is an integer and is written exactly, as 1234567. With repeats the
    // repeatedX part is added as a double, and the sum is rounded to six digits, as 1.23457e+06.
    for (size_t b = 0; b < shares.size(); b++)
      for (int i = 0; i < 3; i++)
        xTexts[b] +=
            "\t" + (shares[b].repeats ? shortNumber((double)shares[b].x[i] + shares[b].repeatedX[i])
                                      : wideDecimal(shares[b].x[i]));
    appendTable(tree, branches, xTexts, support, rooted, bootstrap, tableText);
  }
}
