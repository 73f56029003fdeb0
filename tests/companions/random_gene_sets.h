// Random gene-tree sets for the tests: Newick text of random trees (polytomies,
// one-son nodes, two-son roots) over random subsets of a pool of taxon names
// that are plain, quoted, or digits only.
#ifndef TAVRIN_RANDOM_GENE_SETS_H
#define TAVRIN_RANDOM_GENE_SETS_H

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "companions/random_trees.h"

// Newick text of a pre-order father array, leaves named from `names` in rank
// order, with a branch length now and then.
inline std::string newickOf(const std::vector<int> &father, const std::vector<std::string> &names,
                            std::mt19937 *rng) {
  size_t count = father.size();
  std::vector<std::vector<int>> sons(count);
  for (size_t i = 1; i < count; i++) sons[(size_t)father[i]].push_back((int)i);
  std::string out;
  size_t rank = 0;
  // Iterative pre-order with explicit closing.
  struct frame {
    int node;
    size_t next;
  };
  std::vector<frame> stack = {{0, 0}};
  auto finish = [&](int node) {
    if (node != 0 && (*rng)() % 3 == 0) out += ":" + std::to_string((*rng)() % 100) + ".5";
  };
  if (sons[0].empty()) {
    out += names[rank++];
  } else {
    out += "(";
  }
  while (!stack.empty()) {
    frame &top = stack.back();
    int node = top.node;
    if (sons[(size_t)node].empty()) {
      stack.pop_back();
      continue;
    }
    if (top.next == sons[(size_t)node].size()) {
      out += ")";
      finish(node);
      stack.pop_back();
      continue;
    }
    if (top.next > 0) out += ",";
    int son = sons[(size_t)node][top.next++];
    if (sons[(size_t)son].empty()) {
      out += names[rank++];
      finish(son);
    } else {
      out += "(";
      stack.push_back({son, 0});
    }
  }
  return out + ";\n";
}

// The taxon names of a set: plain, quoted, and with digits only.
inline std::string taxonName(int k) {
  if (k % 7 == 3) return "'Taxon " + std::to_string(k) + "'";
  if (k % 5 == 1) return std::to_string(100 + k);
  return "t" + std::to_string(k);
}

// A random gene-tree set: `trees` trees over subsets of `taxa` taxa.
inline std::string randomGeneSet(std::mt19937 *rng, int taxa, int trees) {
  static const treeKind kinds[] = {
      {"binary", 2, false, false},     {"binary, two-son root", 2, false, true},
      {"polytomies", 5, false, false}, {"unary nodes", 3, true, false},
      {"wide", 0, false, false},
  };
  std::string text;
  for (int t = 0; t < trees; t++) {
    std::vector<int> pool((size_t)taxa);
    for (int k = 0; k < taxa; k++) pool[(size_t)k] = k;
    std::shuffle(pool.begin(), pool.end(), *rng);
    int leaves = taxa - (int)((*rng)() % (unsigned)(taxa / 3 + 1));
    if (leaves < 1) leaves = 1;
    pool.resize((size_t)leaves);
    std::vector<std::string> names;
    for (int k : pool) names.push_back(taxonName(k));
    const treeKind &kind = kinds[(*rng)() % 5];
    text += newickOf(randomTree(rng, leaves, kind), names, rng);
  }
  return text;
}

// A random gene-tree set with several individuals per species: `trees` trees
// whose leaves are drawn from 1 to `most` individuals of each of `taxa`
// species, some trees missing some.  With `individuals` (not null) leaves are
// named i<species>_<k> and *individuals receives their map, species by
// species in either line form; without, a leaf repeats its species' name.
inline std::string randomIndividualGeneSet(std::mt19937 *rng, int taxa, int trees, int most,
                                           std::string *individuals) {
  static const treeKind kinds[] = {
      {"binary", 2, false, false},     {"binary, two-son root", 2, false, true},
      {"polytomies", 5, false, false}, {"unary nodes", 3, true, false},
      {"wide", 0, false, false},
  };
  std::vector<int> count((size_t)taxa);
  for (int &c : count) c = 1 + (int)((*rng)() % (unsigned)most);
  auto leafName = [&](int species, int k) {
    if (individuals == nullptr) return taxonName(species);
    return "i" + std::to_string(species) + "_" + std::to_string(k);
  };
  if (individuals != nullptr) {
    individuals->clear();
    for (int s = 0; s < taxa; s++) {
      std::string species = "S" + std::to_string(s);
      if ((*rng)() % 2 == 0) {
        *individuals += species + ":";
        for (int k = 0; k < count[(size_t)s]; k++)
          *individuals += (k > 0 ? "," : "") + leafName(s, k);
        *individuals += "\n";
      } else {
        for (int k = 0; k < count[(size_t)s]; k++)
          *individuals += leafName(s, k) + ((*rng)() % 2 ? "\t" : "  ") + species + "\n";
      }
    }
  }
  std::string text;
  for (int t = 0; t < trees; t++) {
    std::vector<std::string> names;
    int dropped = (int)((*rng)() % (unsigned)(taxa / 3 + 1));
    for (int s = 0; s < taxa; s++) {
      if ((int)((*rng)() % (unsigned)taxa) < dropped) continue;
      for (int k = 0; k < count[(size_t)s]; k++)
        if (k == 0 || (*rng)() % 4 != 0) names.push_back(leafName(s, k));
    }
    if (names.empty()) names.push_back(leafName(0, 0));
    std::shuffle(names.begin(), names.end(), *rng);
    const treeKind &kind = kinds[(*rng)() % 5];
    text += newickOf(randomTree(rng, (int)names.size(), kind), names, rng);
  }
  return text;
}

#endif
