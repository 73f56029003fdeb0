/*
 * Turns gene tree text into pre-order father arrays with species ids per leaf, and derives from
 * them exact quartet counts and the witness quartets that fix the order of ids. Reading parses a
 * tree, contracts weak branches if asked, resolves its leaf labels to ids and then adds its counts
 * to the set; the ordering and view routines work later on the finished set. The routines lean on
 * fathers being numbered below their sons: a backward sweep carries totals up to the root, a
 * forward one meets fathers first. A leaf's rank, its position among the leaves in pre-order,
 * links the id lists to the nodes.
 */
#include "genetrees/gene_set.h"

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>

#include "genetrees/repeat_patterns.h"
#include "genetrees/weak_branches.h"
#include "io/name_tree.h"
#include "io/quartets.h"

namespace {

// A name as a message shows it: a tab, line end or NUL inside spelled out.
std::string shownName(const std::string &name) {
  std::string shown;
  for (char c : name) {
    if (c == '\t')
      shown += "\\t";
    else if (c == '\n')
      shown += "\\n";
    else if (c == '\r')
      shown += "\\r";
    else if (c == '\0')
      shown += "\\0";
    else
      shown += c;
  }
  return shown;
}

// printf into a string.
std::string formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char *format, ...) {
  // The first vsnprintf only measures the text and uses up its argument list, so the second call
  // needs the copy taken beforehand.
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  int size = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // The extra byte takes the NUL that vsnprintf writes; the resize below drops it again.
  std::string text((size_t)size + 1, '\0');
  vsnprintf(&text[0], text.size(), format, again);
  va_end(again);
  text.resize((size_t)size);
  return text;
}

// Each node's leaf count and the rank of its first leaf, so that its leaves
// are the ranks low..low+leaves-1.
void leafRanges(const int *father, int count, std::vector<int> *leaves, std::vector<int> *low) {
  // For fathers -1 0 1 1 0 0 the leaves are nodes 2, 3, 4 and 5 with ranks 0 to 3; node 1 gets
  // leaves 2 and low 0, so it covers ranks 0..1, and the root gets leaves 4 and low 0.
  leaves->assign((size_t)count, 0);
  low->assign((size_t)count, 0);
  std::vector<char> inner((size_t)count, 0);
  for (int i = 1; i < count; i++) inner[(size_t)father[i]] = 1;
  int seen = 0;
  // In pre-order the leaves below v come directly after those already seen, so the running count
  // is the rank of v's first leaf.
  for (int v = 0; v < count; v++) {
    (*low)[(size_t)v] = seen;
    if (!inner[(size_t)v]) {
      (*leaves)[(size_t)v] = 1;
      seen++;
    }
  }
  // Sons are numbered above their fathers, so a node's total is complete before it is added to its
  // father. The root is left out because it has no father.
  for (int v = count - 1; v > 0; v--) (*leaves)[(size_t)father[v]] += (*leaves)[(size_t)v];
}

}  // namespace

// ---- counting -----------------------------------------------------------

// A 4-set is unresolved when its four leaves lie in four different branches at
// one node, and that node is unique.  At a node whose branches (the sons'
// subtrees and, below the root, the rest of the tree) hold s_1..s_d leaves,
// such 4-sets number e4(s_1..s_d), the fourth elementary symmetric sum, built
// up one branch at a time.
void countTreeQuartets(const int *father, int count, wideCount *resolved, wideCount *unresolved) {
  assert(count >= 1 && father[0] == -1);
  std::vector<int> leaves, low;
  leafRanges(father, count, &leaves, &low);
  // The sons of node v are son[first[v]] .. son[first[v + 1] - 1].
  std::vector<int> first((size_t)count + 1, 0), son((size_t)(count - 1), 0);
  // Son counts are stored one slot up, so that the running sum below turns them into start
  // positions.
  for (int i = 1; i < count; i++) {
    assert(father[i] >= 0 && father[i] < i);
    first[(size_t)father[i] + 1]++;
  }
  for (int v = 0; v < count; v++) first[(size_t)v + 1] += first[(size_t)v];
  // A moving copy of the starts; filling it in increasing i keeps each node's sons in pre-order.
  std::vector<int> next(first.begin(), first.end() - 1);
  for (int i = 1; i < count; i++) son[(size_t)next[(size_t)father[i]]++] = i;

  long long all = leaves[0];
  wideCount unresolvedSum = 0;
  for (int v = 0; v < count; v++) {
    int begin = first[(size_t)v], end = first[(size_t)v + 1];
    if (end - begin < 2) continue;  // at most two branches
    wideCount e1 = 0, e2 = 0, e3 = 0, e4 = 0;
    // The sums are updated from e4 down to e1 so that each one uses the lower sum without the
    // current branch. For branches 1, 1, 1, 2 the first three give e1 = 3, e2 = 3, e3 = 1, and the
    // last gives e4 = 1 * 2 = 2. In such a tree of five leaves 2 of the 5 4-sets are unresolved
    // and 3 resolved.
    auto branch = [&](long long size) {
      wideCount s = (wideCount)size;
      e4 += e3 * s;
      e3 += e2 * s;
      e2 += e1 * s;
      e1 += s;
    };
    for (int k = begin; k < end; k++) branch(leaves[(size_t)son[(size_t)k]]);
    // The leaves not below v form the branch above it; the root has no such branch.
    if (v > 0) branch(all - leaves[(size_t)v]);
    unresolvedSum += e4;
  }
  *unresolved = unresolvedSum;
  *resolved = choose4(all) - unresolvedSum;
}

void countTreeSpeciesQuartets(const int *father, int count, const int *idOfRank,
                              wideCount *resolved, wideCount *unresolved) {
  // Counts the 4-sets of four different species from the species' leaf numbers alone, and then
  // splits them into resolved and unresolved, with the costlier pattern count used only where a
  // polytomy makes the split necessary.
  std::vector<int> leaves, low;
  leafRanges(father, count, &leaves, &low);
  int all = leaves[0];
  // The species of the tree as 0..n-1, and the leaves of each.
  std::vector<int> local(idOfRank, idOfRank + all);
  std::sort(local.begin(), local.end());
  local.erase(std::unique(local.begin(), local.end()), local.end());
  // As many distinct ids as leaves means no species repeats, so the plain leaf count is already
  // the answer.
  if ((int)local.size() == all) {
    countTreeQuartets(father, count, resolved, unresolved);
    return;
  }
  std::vector<long long> leavesOf(local.size(), 0);
  for (int r = 0; r < all; r++)
    leavesOf[(size_t)(std::lower_bound(local.begin(), local.end(), idOfRank[r]) - local.begin())]++;
  // The fourth symmetric sum, this time over leaves per species, counts every choice of four
  // leaves from four different species. Leaves A, A, B, C, D give sizes 2, 1, 1, 1 and so e4 = 2.
  wideCount e1 = 0, e2 = 0, e3 = 0, e4 = 0;
  for (long long size : leavesOf) {
    wideCount c = (wideCount)size;
    e4 += e3 * c;
    e3 += e2 * c;
    e2 += e1 * c;
    e1 += c;
  }
  // Only a node of four branches or more leaves a 4-set unresolved.
  std::vector<int> sons((size_t)count, 0);
  for (int i = 1; i < count; i++) sons[(size_t)father[i]]++;
  bool polytomy = false;
  // Below the root the side above the node counts as one more branch, so three sons are enough
  // there while the root needs four.
  for (int v = 0; v < count && !polytomy; v++) polytomy = sons[(size_t)v] + (v > 0) >= 4;
  // Without such a node each 4-set counted in e4 is resolved. With fewer than four species there
  // is no 4-set to count at all.
  if (!polytomy || local.size() < 4) {
    *resolved = local.size() < 4 ? 0 : e4;
    *unresolved = 0;
    return;
  }
  // The resolved ones from the pairs of leaves of one species.
  std::vector<int> species((size_t)count, -1);
  // idOfRank has one entry per leaf in pre-order, so walking the nodes in order and advancing at
  // each leaf matches ids to nodes.
  int rank = 0;
  for (int v = 0; v < count; v++)
    if (sons[(size_t)v] == 0) species[(size_t)v] = idOfRank[rank++];
  // The view borrows father and the local species array, so both must outlive the count that uses
  // it.
  geneTreeView view = {father, species.data(), count};
  *resolved = countDistinctSpeciesQuartets(view, nullptr);
  *unresolved = e4 - *resolved;
}

// ---- reading ------------------------------------------------------------

bool readGeneSet(const char *file, const std::string &text, const nameMap *given,
                 const char *givenFile, geneSet *set, std::string *error) {
  // The fields not listed keep their defaults: no contraction and no progress counter.
  return readGeneSet(file, text, geneReadOptions{given, givenFile, nullptr, nullptr}, set, error);
}

bool readGeneSet(const char *file, const std::string &text, const geneReadOptions &options,
                 geneSet *set, std::string *error) {
  // The set is emptied before anything is read. After a false return it can still hold the trees
  // and counts gathered before the fault, so callers must look at the result first.
  const nameMap *given = options.given;
  const individualMap *individuals = options.individuals;
  set->trees.clear();
  set->contracted = 0;
  set->map = given != nullptr ? *given : nameMap();
  set->taxa = 0;
  set->individuals = 0;
  set->resolved = 0;
  set->unresolved = 0;
  // A species' entry -> the last tree naming it, from 1, its leaves there and
  // the most it had in one tree.
  std::vector<long long> lastTree, leavesHere, mostLeaves;
  // An individual of the map -> the last tree naming it, from 1.
  std::vector<long long> individualTree(
      individuals != nullptr ? individuals->individuals.size() : 0, 0);
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  nameTree tree;
  std::string why;
  for (;;) {
    int got = readNameTree(&in, &tree, &why);
    // The tree's number from 1. It doubles as the stamp in lastTree and individualTree, where 0
    // means never seen, so neither table has to be cleared between trees.
    long long t = (long long)set->trees.size() + 1;
    if (got < 0) {
      *error = formatted("%s: tree %lld: %s", file, t, why.c_str());
      return false;
    }
    if (got == 0) break;
    // Relaxed order is enough because no other data is published through this counter.
    if (options.treesRead != nullptr) options.treesRead->fetch_add(1, std::memory_order_relaxed);
    // Contraction changes the nodes, so it has to come before the father array is copied. On
    // failure why holds the bad label itself, not a finished message.
    if (options.contract) {
      long long contracted = contractWeakBranches(&tree, options.contractBelow, &why);
      if (contracted < 0) {
        *error = formatted("%s: tree %lld (line %ld): support label '%s' is not a number", file, t,
                           tree.line, shownName(why).c_str());
        return false;
      }
      set->contracted += contracted;
    }
    set->trees.emplace_back();
    geneTree &gene = set->trees.back();
    gene.line = tree.line;
    gene.repeats = false;
    gene.father.resize(tree.nodes.size());
    gene.idOfRank.clear();
    gene.idOfRank.reserve((size_t)tree.leaves);
    // Leaves are met in node order, so appending their ids one by one makes the index in idOfRank
    // the rank.
    for (size_t i = 0; i < tree.nodes.size(); i++) {
      const nameNode &node = tree.nodes[i];
      gene.father[i] = node.father;
      if (node.sons > 0) continue;
      const std::string *speciesName = &node.label;
      if (individuals != nullptr) {
        auto found = individuals->individualOfName.find(node.label);
        if (found == individuals->individualOfName.end()) {
          *error = formatted("%s: tree %lld (line %ld): individual '%s' is not in %s", file, t,
                             tree.line, shownName(node.label).c_str(), options.individualsFile);
          return false;
        }
        // A reference, so that setting seen below stamps the individual with this tree.
        long long &seen = individualTree[(size_t)found->second];
        if (seen == t) {
          *error = formatted("%s: tree %lld (line %ld) names individual '%s' twice", file, t,
                             tree.line, node.label.c_str());
          return false;
        }
        // A stamp of 0 means no earlier tree named this individual, so it is counted once over the
        // whole set.
        if (seen == 0) set->individuals++;
        seen = t;
        // From here on the leaf goes by its species' name; several individuals may lead to the
        // same species.
        speciesName = &individuals->species[(size_t)individuals->speciesOf[(size_t)found->second]];
      }
      const std::string &name = *speciesName;
      if (!mapNameFits(name)) {
        *error = formatted(
            "%s: tree %lld (line %ld): %s '%s' holds a tab, a line end or a NUL, which a map "
            "file cannot hold",
            file, t, tree.line, individuals != nullptr ? "species" : "taxon",
            shownName(name).c_str());
        return false;
      }
      long long entry;
      auto at = set->map.idOfName.find(name);
      if (at != set->map.idOfName.end()) {
        // Ids of a given map need not equal their positions, so the id is translated to its entry.
        // In a map built here the two are the same number.
        entry = given != nullptr ? set->map.entryOfId.at(at->second) : at->second;
      } else if (given != nullptr) {
        *error = formatted("%s: tree %lld (line %ld): %s '%s' is not in %s", file, t, tree.line,
                           individuals != nullptr ? "species" : "taxon", name.c_str(),
                           options.givenFile);
        return false;
      } else {
        // Taking the number of entries so far as the new id keeps id and entry equal, which the
        // lookup above relies on.
        entry = (long long)set->map.ids.size();
        std::string unused;
        if (!addMapEntry(&set->map, entry, name, &unused)) {
          *error = formatted("%s: more than %d taxa", file, kMaxSpeciesId + 1);
          return false;
        }
      }
      // With a given map entries can turn up in any order, so the tables may grow by several slots
      // at once; the zeros mark species not yet seen.
      if ((size_t)entry >= lastTree.size()) {
        lastTree.resize((size_t)entry + 1, 0);
        leavesHere.resize((size_t)entry + 1, 0);
        mostLeaves.resize((size_t)entry + 1, 0);
      }
      size_t e = (size_t)entry;
      // The stamp already carries this tree's number, so this is a further leaf of the same
      // species.
      if (lastTree[e] == t) {
        gene.repeats = true;
        leavesHere[e]++;
      } else {
        if (lastTree[e] == 0) set->taxa++;
        lastTree[e] = t;
        leavesHere[e] = 1;
      }
      // leavesHere grows by one at a time, so each new record raises the maximum by exactly one
      // and the total stays the sum of the maxima. A species with 2 leaves in one tree and 3 in
      // the next adds 2 and then 1.
      if (leavesHere[e] > mostLeaves[e]) {
        if (individuals == nullptr) set->individuals++;
        mostLeaves[e] = leavesHere[e];
      }
      // The id from the map is stored, not the entry, since a given map may number its species
      // differently.
      gene.idOfRank.push_back(set->map.ids[e]);
    }
    // Too small for any 4-set; the tree still stays in the set and its species stay counted.
    if (tree.leaves < 4) continue;
    wideCount resolved, unresolved;
    countTreeSpeciesQuartets(gene.father.data(), (int)gene.father.size(), gene.idOfRank.data(),
                             &resolved, &unresolved);
    set->resolved = addSaturating(set->resolved, resolved);
    set->unresolved = addSaturating(set->unresolved, unresolved);
  }
  if (set->trees.empty()) {
    *error = formatted("%s holds no tree", file);
    return false;
  }
  return true;
}

// ---- the order of the quartet lines -------------------------------------

namespace {

// The witness ranks from the leaf ranges of leafRanges.
void witnessOfRanges(const std::vector<int> &leaves, const std::vector<int> &low, int count,
                     witnessRanks *w) {
  int all = leaves[0];
  // -1 is what remains when no node qualifies, and callers test a1 for it.
  w->a1 = w->a2 = w->b1 = w->b2 = -1;
  w->aLow = w->aHigh = 0;
  for (int u = 1; u < count; u++) {
    int below = leaves[(size_t)u];
    // The branch above u separates two leaves from two others only if both sides hold at least
    // two.
    if (below < 2 || all - below < 2) continue;
    w->aLow = low[(size_t)u];
    w->aHigh = w->aLow + below;
    w->a1 = w->aLow;
    w->a2 = w->aLow + 1;
    // The two lowest ranks outside aLow..aHigh-1.
    int b[2], n = 0;
    // On reaching the first rank of A the scan jumps past its end. With A = 1..2 it takes 0, skips
    // to 3 and takes that. The test above guarantees two ranks outside, so the scan ends within
    // the leaves.
    for (int r = 0; n < 2; r++) {
      if (r == w->aLow) r = w->aHigh;
      b[n++] = r;
    }
    w->b1 = b[0];
    w->b2 = b[1];
    return;
  }
}

}  // namespace

void findWitnessRanks(const int *father, int count, witnessRanks *w) {
  std::vector<int> leaves, low;
  leafRanges(father, count, &leaves, &low);
  witnessOfRanges(leaves, low, count, w);
}

void witnessQuartets(const int *father, int count, const int *idOfRank,
                     std::vector<std::array<int, 4>> *lines) {
  lines->clear();
  std::vector<int> leaves, low;
  leafRanges(father, count, &leaves, &low);
  witnessRanks w;
  witnessOfRanges(leaves, low, count, &w);
  if (w.a1 < 0) return;
  // The written form of ids a, b against c, d.
  auto add = [&](int a, int b, int c, int d) {
    // Sorts within each pair, then puts the pair with the smaller first id in front: 5 2|1 7
    // becomes 2 5|1 7 and then 1 7|2 5.
    if (a > b) std::swap(a, b);
    if (c > d) std::swap(c, d);
    if (a > c) {
      std::swap(a, c);
      std::swap(b, d);
    }
    lines->push_back({a, b, c, d});
  };
  const int *id = idOfRank;
  add(id[w.a1], id[w.a2], id[w.b1], id[w.b2]);
  int all = leaves[0];
  // Each remaining leaf gets one line that the branch above u resolves, so a tree of L leaves
  // gives L - 3 lines. With A = 0..1 of five leaves and ids equal to ranks, the lines are 0 1|2 3
  // and 0 1|2 4.
  for (int v = 0; v < all; v++) {
    if (v == w.a1 || v == w.a2 || v == w.b1 || v == w.b2) continue;
    if (v >= w.aLow && v < w.aHigh)
      add(id[v], id[w.a1], id[w.b1], id[w.b2]);
    else
      add(id[w.a1], id[w.a2], id[v], id[w.b1]);
  }
}

void representativeRanks(const int *father, int count, const int *idOfRank, std::vector<int> *rep) {
  rep->clear();
  std::vector<int> leaves, low;
  leafRanges(father, count, &leaves, &low);
  int all = leaves[0];
  // The lowest rank of each species.
  std::unordered_map<int, int> firstOf;
  // emplace succeeds only at a species' first occurrence, so rep holds lowest ranks, already in
  // increasing order.
  for (int r = 0; r < all; r++)
    if (firstOf.emplace(idOfRank[r], r).second) rep->push_back(r);
  if ((int)rep->size() == all) {
    witnessRanks w;
    witnessOfRanges(leaves, low, count, &w);
    if (w.a1 < 0) rep->clear();
    return;
  }
  // The lowest-ranked leaves can fall together in a polytomy while other leaves of the same
  // species are resolved, so this choice is tested on the restricted tree before it is accepted.
  if (rep->size() >= 4) {
    std::vector<int> restricted, ids;
    restrictedTree(father, count, idOfRank, *rep, &restricted, &ids);
    witnessRanks w;
    findWitnessRanks(restricted.data(), (int)restricted.size(), &w);
    if (w.a1 >= 0) return;
  }
  rep->clear();
  // The first species of a part, in rank order, up to four, each with its
  // lowest rank there.
  std::vector<std::pair<int, int>> below, outside;
  // Four species per side are enough: the two chosen on one side can rule out at most two of the
  // four on the other.
  auto firstFour = [&](int from, int to, std::vector<std::pair<int, int>> *out) {
    for (int r = from; r < to && out->size() < 4; r++) {
      bool known = false;
      for (const std::pair<int, int> &p : *out) known = known || p.first == idOfRank[r];
      if (!known) out->push_back({idOfRank[r], r});
    }
  };
  for (int u = 1; u < count; u++) {
    int lo = low[(size_t)u], hi = lo + leaves[(size_t)u];
    if (hi - lo < 2 || all - (hi - lo) < 2) continue;
    below.clear();
    outside.clear();
    firstFour(lo, hi, &below);
    if (below.size() < 2) continue;
    // Ranks before u come first and those after it only fill up the list, which keeps the outside
    // species in rank order.
    firstFour(0, lo, &outside);
    if (outside.size() < 4) {
      // the leaves after u, once those before it give fewer than four species
      std::vector<std::pair<int, int>> after;
      // Collecting four here suffices even with repeats: if k species are already listed, at most
      // k of these four are dropped, leaving the 4 - k still needed.
      firstFour(hi, all, &after);
      for (const std::pair<int, int> &p : after) {
        bool known = false;
        for (const std::pair<int, int> &q : outside) known = known || q.first == p.first;
        if (!known && outside.size() < 4) outside.push_back(p);
      }
    }
    if (outside.size() < 2) continue;
    for (size_t i = 0; i < below.size(); i++)
      for (size_t j = i + 1; j < below.size(); j++)
        for (size_t k = 0; k < outside.size(); k++)
          for (size_t l = k + 1; l < outside.size(); l++) {
            int a = below[i].first, b = below[j].first, c = outside[k].first, d = outside[l].first;
            // Species within one list differ already, so only clashes between the two sides need
            // testing.
            if (c == a || c == b || d == a || d == b) continue;
            std::unordered_map<int, int> chosen = {{a, below[i].second},
                                                   {b, below[j].second},
                                                   {c, outside[k].second},
                                                   {d, outside[l].second}};
            // A chosen species keeps the leaf that was picked for it and any other its lowest
            // rank. That gives one leaf per species, and scanning by rank leaves rep increasing,
            // as restrictedTree requires.
            for (int r = 0; r < all; r++) {
              auto at = chosen.find(idOfRank[r]);
              if (at != chosen.end() ? at->second == r : firstOf.at(idOfRank[r]) == r)
                rep->push_back(r);
            }
            return;
          }
  }
}

void restrictedTree(const int *father, int count, const int *idOfRank, const std::vector<int> &rep,
                    std::vector<int> *restrictedFather, std::vector<int> *idOfRep) {
  std::vector<char> inner((size_t)count, 0), kept((size_t)count, 0);
  for (int i = 1; i < count; i++) inner[(size_t)father[i]] = 1;
  size_t next = 0;
  int rank = 0;
  idOfRep->clear();
  for (int v = 0; v < count; v++)
    if (!inner[(size_t)v]) {
      // rep is read in step with the ranks, which works only if it is strictly increasing; a rank
      // out of order would never be matched.
      if (next < rep.size() && rep[next] == rank) {
        kept[(size_t)v] = 1;
        idOfRep->push_back(idOfRank[rank]);
        next++;
      }
      rank++;
    }
  // Going backwards, one pass marks all ancestors of the kept leaves.
  for (int v = count - 1; v > 0; v--)
    if (kept[(size_t)v]) kept[(size_t)father[v]] = 1;
  std::vector<int> newId((size_t)count, -1);
  restrictedFather->clear();
  // A kept node's father is kept too and comes earlier, so its new number is already known. Nodes
  // left with one son are not removed: fathers -1 0 1 1 0 0 with rep 0, 2, 3 become -1 0 1 0 0.
  for (int v = 0; v < count; v++) {
    if (!kept[(size_t)v]) continue;
    newId[(size_t)v] = (int)restrictedFather->size();
    restrictedFather->push_back(v > 0 ? newId[(size_t)father[v]] : -1);
  }
}

void speciesWitnessQuartets(const int *father, int count, const int *idOfRank,
                            std::vector<std::array<int, 4>> *lines) {
  std::vector<int> rep;
  representativeRanks(father, count, idOfRank, &rep);
  lines->clear();
  // No representatives means that no quartet of four species is resolved, so the lines stay empty.
  if (rep.empty()) return;
  std::vector<int> restricted, ids;
  restrictedTree(father, count, idOfRank, rep, &restricted, &ids);
  witnessQuartets(restricted.data(), (int)restricted.size(), ids.data(), lines);
}

void treeQuartetIds(const geneTree &gene, std::vector<int> *ids) {
  ids->clear();
  if (gene.idOfRank.size() < 4) return;
  std::vector<std::array<int, 4>> lines;
  // The witnesses hold every species of the tree, so its later lines bring
  // no id of their own.
  if (gene.repeats)
    speciesWitnessQuartets(gene.father.data(), (int)gene.father.size(), gene.idOfRank.data(),
                           &lines);
  else
    witnessQuartets(gene.father.data(), (int)gene.father.size(), gene.idOfRank.data(), &lines);
  // Ids index the seen table directly, so they must not be negative.
  int highest = *std::max_element(gene.idOfRank.begin(), gene.idOfRank.end());
  std::vector<char> seen((size_t)highest + 1, 0);
  // First occurrence follows the lines in order and, within a line, the written order a, b, c, d.
  for (const std::array<int, 4> &line : lines)
    for (int id : line)
      if (!seen[(size_t)id]) {
        seen[(size_t)id] = 1;
        ids->push_back(id);
      }
}

void quartetFileOrder(const geneSet &set, std::vector<int> *ids) {
  ids->clear();
  // Without any species highest stays -1 and the table has size 0.
  int highest = -1;
  for (int id : set.map.ids) highest = std::max(highest, id);
  std::vector<char> seen((size_t)(highest + 1), 0);
  std::vector<int> here;
  for (const geneTree &gene : set.trees) {
    // The tree's own order is merged behind the ids already found, so an earlier tree decides a
    // shared id's place.
    treeQuartetIds(gene, &here);
    for (int id : here)
      if (!seen[(size_t)id]) {
        seen[(size_t)id] = 1;
        ids->push_back(id);
      }
  }
}

int makeGeneTreeViews(const geneSet &set, std::vector<std::vector<int>> *species,
                      std::vector<geneTreeView> *views) {
  // The outer vector gets its full size first and each inner one is filled once before its address
  // is taken, so the views stay valid until the set or *species is changed.
  species->assign(set.trees.size(), std::vector<int>());
  views->assign(set.trees.size(), geneTreeView{nullptr, nullptr, 0});
  int largest = -1;
  for (size_t t = 0; t < set.trees.size(); t++) {
    const std::vector<int> &father = set.trees[t].father;
    std::vector<int> &sp = (*species)[t];
    std::vector<char> internal(father.size(), 0);
    for (size_t i = 1; i < father.size(); i++) internal[(size_t)father[i]] = 1;
    sp.assign(father.size(), -1);
    size_t rank = 0;
    for (size_t i = 0; i < father.size(); i++)
      if (!internal[i]) {
        sp[i] = set.trees[t].idOfRank[rank++];
        if (sp[i] > largest) largest = sp[i];
      }
    (*views)[t] = {father.data(), sp.data(), (int)father.size()};
  }
  return largest;
}

void sonArrays(const int *father, int count, std::vector<int> *sonStart, std::vector<int> *sons) {
  sonStart->assign((size_t)count + 1, 0);
  for (int v = 1; v < count; v++) (*sonStart)[(size_t)father[v] + 1]++;
  for (int v = 0; v < count; v++) (*sonStart)[(size_t)v + 1] += (*sonStart)[(size_t)v];
  sons->assign((size_t)(count > 0 ? count - 1 : 0), 0);
  // The last start is only an end mark, so it gets no fill position; for count 0 this leaves fill
  // empty.
  std::vector<int> fill(sonStart->begin(), sonStart->end() - 1);
  for (int v = 1; v < count; v++) (*sons)[(size_t)fill[(size_t)father[v]]++] = v;
}
