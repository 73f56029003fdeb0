#include "tree/sim.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/alloc.h"
#include "base/exit_codes.h"
#include "base/fatal.h"
#include "base/help_version.h"
#include "base/rand_int.h"
#include "base/random_draws.h"
#include "io/atomic_output_files.h"
#include "io/file_names.h"
#include "tree/printers.h"
#include "tree/sampling.h"

namespace {

const char kSimUsage[] =
    "Usage: tavrin-sim species=<count> quartets=<count> qrtt=<quartet file> otre=<tree file>\n"
    "                  [wrong=<fraction> (def 0)] [mode=balanced|random (def random)]\n"
    "                  [seed=<unsigned integer> (def: the unseeded generator)]\n"
    "       tavrin-sim species=<count> genes=<count> gtre=<gene tree file> otre=<tree file>\n"
    "                  [length=<coalescent units>|random (def 1)] [missing=<fraction> (def 0)]\n"
    "                  [collapse=<length> (def 0)] [olen=<tree file with lengths>]\n"
    "                  [individuals=<count>|<low>-<high>] [imap=<map file>]\n"
    "                  [error=<fraction> (def 0)] [labels=yes|no (def no)]\n"
    "                  [quartets=<count> qrtt=<quartet file> [wrong=<fraction>]]\n"
    "                  [mode=balanced|random] [seed=<unsigned integer>]\n"
    "  species   species in the model tree, ids 0..count-1, 4 to 1000000000\n"
    "            (to 1000000 with genes=)\n"
    "  quartets  quartets to draw from it, 1 to 1000000000000\n"
    "  wrong     share of the quartets given a wrong topology, 0 to 1\n"
    "  genes     gene trees to draw under the multispecies coalescent, 1 to 1000000000\n"
    "  length    every internal branch of the model tree, in coalescent units;\n"
    "            random draws each uniformly from 0.1 to 2\n"
    "  missing   share of the taxa removed from each gene tree, at least 4 left\n"
    "  collapse  gene-tree internal branches shorter than this become polytomies\n"
    "  individuals  lineages per species, 1 to 1000, or a range drawn for each species;\n"
    "            leaves s<species>_i<k>, their coalescences start below the deepest\n"
    "            speciation by length= (1 with random); missing= removes species\n"
    "  imap      writes the individuals' map, one species:ind1,ind2,... line a species\n"
    "  error     chance of a nearest-neighbour interchange on each internal gene-tree branch\n"
    "  labels    yes writes a support label from 0 to 100 on each internal gene-tree\n"
    "            branch, 30 to 100 on the true gene tree's branches, 0 to 70 on others\n";

[[noreturn]] void usageError(const char *format, const char *detail) {
  printf("tavrin-sim: ");
  printf(format, detail);
  fatal(EXIT_USAGE, "\n%s", kSimUsage);
}

// A decimal number from `low` up, finite, nothing else.
bool readNumber(const char *text, double low, double *value) {
  char *end = nullptr;
  errno = 0;
  double v = strtod(text, &end);
  if (*text == '\0' || *end != '\0' || errno != 0 || !(v >= low) || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// A whole decimal number from `low` to `high`, nothing else.
bool readWhole(const char *text, long long low, long long high, long long *value) {
  if (*text < '0' || *text > '9') return false;
  char *end = nullptr;
  errno = 0;
  long long v = strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// individuals=: a count, or a range low-high with low <= high, each from 1 to
// kMaxSimIndividuals.
bool readIndividuals(const char *text, int *low, int *high) {
  const char *dash = strchr(text, '-');
  long long a = 0, b = 0;
  if (dash == nullptr) {
    if (!readWhole(text, 1, kMaxSimIndividuals, &a)) return false;
    *low = *high = (int)a;
    return true;
  }
  std::string first(text, (size_t)(dash - text));
  if (!readWhole(first.c_str(), 1, kMaxSimIndividuals, &a) ||
      !readWhole(dash + 1, 1, kMaxSimIndividuals, &b) || a > b)
    return false;
  *low = (int)a;
  *high = (int)b;
  return true;
}

}  // namespace

void parseSimParms(int argc, char **argv, simParms *parms) {
  // --help or --version anywhere answers with exit code 0 before anything else.
  answerHelpOrVersion(argc, argv, "tavrin-sim", kSimUsage);
  const char *species = nullptr, *quartets = nullptr, *wrong = nullptr, *mode = nullptr,
             *seed = nullptr, *genes = nullptr, *length = nullptr, *missing = nullptr,
             *collapse = nullptr, *individuals = nullptr, *error = nullptr, *labels = nullptr;
  const char *geneOnly = nullptr;  // the last gene-tree argument, refused without genes=
  parms->qrtFile = nullptr;
  parms->treeFile = nullptr;
  parms->geneFile = nullptr;
  parms->lengthFile = nullptr;
  parms->mapFile = nullptr;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    const char *value = strchr(arg, '=');
    if (value == nullptr) usageError("an argument is not key=value: %s", arg);
    size_t keyLength = (size_t)(value - arg);
    value++;
    auto is = [&](const char *key) {
      return keyLength == strlen(key) && strncmp(arg, key, keyLength) == 0;
    };
    if (is("species"))
      species = value;
    else if (is("quartets"))
      quartets = value;
    else if (is("wrong"))
      wrong = value;
    else if (is("mode"))
      mode = value;
    else if (is("seed"))
      seed = value;
    else if (is("qrtt"))
      parms->qrtFile = value;
    else if (is("otre"))
      parms->treeFile = value;
    else if (is("genes"))
      genes = value;
    else if (is("gtre"))
      parms->geneFile = value, geneOnly = arg;
    else if (is("olen"))
      parms->lengthFile = value, geneOnly = arg;
    else if (is("length"))
      length = value, geneOnly = arg;
    else if (is("missing"))
      missing = value, geneOnly = arg;
    else if (is("collapse"))
      collapse = value, geneOnly = arg;
    else if (is("individuals"))
      individuals = value, geneOnly = arg;
    else if (is("imap"))
      parms->mapFile = value, geneOnly = arg;
    else if (is("error"))
      error = value, geneOnly = arg;
    else if (is("labels"))
      labels = value, geneOnly = arg;
    else
      usageError("unknown argument: %s", arg);
  }
  long long number = 0;
  if (species == nullptr) usageError("%s", "species= is missing");
  if (!readWhole(species, 4, kMaxSimSpecies, &number))
    usageError("species=%s is not a whole number from 4 to 1000000000", species);
  parms->species = (int)number;

  parms->genes = 0;
  if (genes == nullptr) {
    if (quartets == nullptr) usageError("%s", "quartets= is missing");
  } else {
    if (!readWhole(genes, 1, kMaxSimGenes, &number))
      usageError("genes=%s is not a whole number from 1 to 1000000000", genes);
    parms->genes = number;
    if (parms->species > kMaxSimGeneSpecies)
      usageError("species=%s is more than gene trees take (1000000)", species);
  }
  parms->quartets = 0;
  if (quartets != nullptr) {
    if (!readWhole(quartets, 1, kMaxSimQuartets, &number))
      usageError("quartets=%s is not a whole number from 1 to 1000000000000", quartets);
    parms->quartets = number;
    if (parms->qrtFile == nullptr || parms->qrtFile[0] == '\0')
      usageError("%s", "qrtt= needs the name of the quartet file to write");
  } else {
    if (parms->qrtFile != nullptr) usageError("%s", "qrtt= needs quartets=");
    if (wrong != nullptr) usageError("%s", "wrong= needs quartets=");
  }
  if (parms->treeFile == nullptr || parms->treeFile[0] == '\0')
    usageError("%s", "otre= needs the name of the tree file to write");
  if (genes == nullptr) {
    if (geneOnly != nullptr) usageError("%s needs genes=", geneOnly);
  } else {
    if (parms->geneFile == nullptr || parms->geneFile[0] == '\0')
      usageError("%s", "gtre= needs the name of the gene tree file to write");
    if (parms->lengthFile != nullptr && parms->lengthFile[0] == '\0')
      usageError("%s", "olen= needs the name of the file to write");
    if (parms->mapFile != nullptr && parms->mapFile[0] == '\0')
      usageError("%s", "imap= needs the name of the map file to write");
    if (parms->mapFile != nullptr && individuals == nullptr)
      usageError("%s", "imap= needs individuals=");
  }

  parms->wrong = 0;
  if (wrong != nullptr) {
    char *end = nullptr;
    errno = 0;
    double share = strtod(wrong, &end);
    if (*wrong == '\0' || *end != '\0' || errno != 0 || !(share >= 0 && share <= 1))
      usageError("wrong=%s is not a number from 0 to 1", wrong);
    parms->wrong = share;
  }

  parms->mode = 1;
  if (mode != nullptr) {
    if (strcmp(mode, "balanced") == 0)
      parms->mode = 0;
    else if (strcmp(mode, "random") != 0)
      usageError("mode=%s is neither balanced nor random", mode);
  }

  parms->seeded = seed != nullptr;
  parms->seed = 0;
  if (seed != nullptr) {
    if (!readWhole(seed, 0, UINT_MAX, &number))
      usageError("seed=%s is not a whole number from 0 to 4294967295", seed);
    parms->seed = (unsigned)number;
  }

  parms->length = 1;
  if (length != nullptr && strcmp(length, "random") == 0)
    parms->length = -1;
  else if (length != nullptr && !readNumber(length, 0, &parms->length))
    usageError("length=%s is neither random nor a number of 0 or more", length);
  parms->missing = 0;
  if (missing != nullptr) {
    double share = 0;
    if (!readNumber(missing, 0, &share) || share > 1)
      usageError("missing=%s is not a number from 0 to 1", missing);
    double removed = floor((double)parms->species * share + 0.5);
    if ((double)parms->species - removed < 4)
      usageError("missing=%s leaves fewer than 4 taxa in a gene tree", missing);
    parms->missing = (int)removed;
  }
  parms->collapse = 0;
  if (collapse != nullptr && !readNumber(collapse, 0, &parms->collapse))
    usageError("collapse=%s is not a number of 0 or more", collapse);

  parms->individualsLow = parms->individualsHigh = 0;
  if (individuals != nullptr &&
      !readIndividuals(individuals, &parms->individualsLow, &parms->individualsHigh))
    usageError("individuals=%s is neither a count nor a range low-high from 1 to 1000",
               individuals);
  parms->error = 0;
  if (error != nullptr && (!readNumber(error, 0, &parms->error) || parms->error > 1))
    usageError("error=%s is not a number from 0 to 1", error);
  parms->labels = false;
  if (labels != nullptr) {
    if (strcmp(labels, "yes") == 0)
      parms->labels = true;
    else if (strcmp(labels, "no") != 0)
      usageError("labels=%s is neither yes nor no", labels);
  }

  // One file written over another would lose the first.
  const char *files[5] = {parms->qrtFile, parms->treeFile, parms->geneFile, parms->lengthFile,
                          parms->mapFile};
  const char *keys[5] = {"qrtt=", "otre=", "gtre=", "olen=", "imap="};
  for (int a = 0; a < 5; a++)
    for (int b = a + 1; b < 5; b++)
      if (files[a] != nullptr && files[b] != nullptr && namesOneFile(files[a], files[b])) {
        printf("tavrin-sim: %s and %s name one file: %s", keys[a], keys[b], files[a]);
        fatal(EXIT_USAGE, "\n%s", kSimUsage);
      }
}

long long simWrongCount(long long quartets, double wrong) {
  return (long long)floor((double)quartets * wrong + 0.5);
}

// ---- gene trees under the multispecies coalescent ---------------------------
//
// Time runs from the leaves up, in coalescent units.  Every species holds one
// lineage at time 0, so a pendant branch of the model tree never sees a
// coalescence and its length does not matter: each is taken as long as it
// must be for the leaves to sit at time 0 beneath the deepest speciation.
// An internal node's time is then its depth below the root subtracted from
// the deepest internal node's depth.  Along the branch above a model node the
// k lineages that enter it coalesce at rate k(k-1)/2: a waiting time -log(1-u)
// / rate from one uniform draw u, and when it ends within the branch, two of
// the lineages drawn at random join.  Lineages left at the top of the branch
// go on into the father's branch; the root's branch has no end.
//
// With individuals= a species holds several lineages, its individuals, and
// they coalesce in its pendant branch like any others.  The leaves then sit
// below the deepest speciation by length= (1 with length=random), every
// speciation moving up by as much, so that each pendant branch has a length.
//
// The draws of one gene tree, in order: for each model node in post-order
// (sons in the order of the model tree's son lists, reversed by the walk; see
// modelPostOrder), the waiting times and pairs of its branch; then, with
// missing=, the taxa removed, by a partial shuffle of the species (with
// individuals=, a species removed takes all its individuals with it); then,
// with error=, the interchanges, and with labels=yes, the labels (see
// editGeneTree).

namespace {

double uniformDraw() { return (double)nextRandom() / ((double)kRandomMax + 1.0); }

// The model tree's nodes, each before its father.  An explicit stack keeps a
// deep random tree off the call stack.
std::vector<treeNode *> modelPostOrder(treeNode *root) {
  std::vector<treeNode *> order, stack = {root};
  while (!stack.empty()) {
    treeNode *node = stack.back();
    stack.pop_back();
    order.push_back(node);
    for (treeNode *son = node->son; son != nullptr; son = son->brother) stack.push_back(son);
  }
  std::reverse(order.begin(), order.end());
  return order;
}

// The length of each model node's branch by node id: -1 (no end) at the root,
// 0 on a leaf, and the given or drawn length on every other node; length=random
// draws one per internal node below the root in pre-order.
std::vector<double> modelLengths(treeNode *root, int nodes, double length) {
  std::vector<double> lengths((size_t)nodes, 0);
  std::vector<treeNode *> stack = {root};
  while (!stack.empty()) {
    treeNode *node = stack.back();
    stack.pop_back();
    if (node->son != nullptr && node != root)
      lengths[(size_t)node->id] =
          length >= 0
              ? length
              : kSimRandomLengthLow + (kSimRandomLengthHigh - kSimRandomLengthLow) * uniformDraw();
    // Pushed in reverse so that the first son is taken first.
    std::vector<treeNode *> sons;
    for (treeNode *son = node->son; son != nullptr; son = son->brother) sons.push_back(son);
    for (size_t k = sons.size(); k-- > 0;) stack.push_back(sons[k]);
  }
  lengths[(size_t)root->id] = -1;
  return lengths;
}

// The model tree with its internal branch lengths, leaves bare ("%.6g").
void printLengthTree(treeNode *node, const std::vector<double> &lengths, treeNode *root,
                     FILE *file) {
  if (node->son == nullptr) {
    fprintf(file, "%d", node->val);
    return;
  }
  fputc('(', file);
  for (treeNode *son = node->son; son != nullptr; son = son->brother) {
    printLengthTree(son, lengths, root, file);
    if (son->brother != nullptr) fputc(',', file);
  }
  fputc(')', file);
  if (node != root) fprintf(file, ":%.6g", lengths[(size_t)node->id]);
}

// One gene tree: nodes 0..n-1 are the leaves (species ids), the others come
// in order of their coalescence, so every node comes before its father.
struct geneTree {
  std::vector<int> father;     // -1 at the root and on removed nodes
  std::vector<double> height;  // time of the node; 0 at a leaf
};

// The leaves of species s are firstLeaf[s] to firstLeaf[s + 1] - 1, one per
// individual (leaf s alone without individuals=).
void drawGeneTree(const std::vector<treeNode *> &order, const std::vector<double> &lengths,
                  const std::vector<double> &times, const std::vector<int> &firstLeaf,
                  geneTree *gene, std::vector<std::vector<int>> *lineages) {
  int leaves = firstLeaf.back();
  gene->father.assign((size_t)leaves, -1);
  gene->height.assign((size_t)leaves, 0);
  for (treeNode *node : order) {
    std::vector<int> &here = (*lineages)[(size_t)node->id];
    here.clear();
    if (node->son == nullptr) {
      for (int v = firstLeaf[(size_t)node->val]; v < firstLeaf[(size_t)node->val + 1]; v++)
        here.push_back(v);
    } else {
      for (treeNode *son = node->son; son != nullptr; son = son->brother) {
        std::vector<int> &below = (*lineages)[(size_t)son->id];
        here.insert(here.end(), below.begin(), below.end());
        below.clear();
      }
    }
    double start = times[(size_t)node->id], length = lengths[(size_t)node->id];
    double t = 0;
    while (here.size() > 1) {
      double k = (double)here.size();
      double wait = -log(1.0 - uniformDraw()) / (k * (k - 1) / 2);
      if (length >= 0 && t + wait > length) break;
      t += wait;
      int i = randInt((int)here.size());
      int j = randInt((int)here.size() - 1);
      if (j >= i) j++;
      int joined = (int)gene->father.size();
      gene->father.push_back(-1);
      gene->height.push_back(start + t);
      gene->father[(size_t)here[(size_t)i]] = joined;
      gene->father[(size_t)here[(size_t)j]] = joined;
      // The new lineage takes i's place, j's place takes the last one.
      here[(size_t)i] = joined;
      here[(size_t)j] = here.back();
      here.pop_back();
    }
  }
}

// Removes `missing` of the n species, a subset drawn uniformly, with all
// their leaves, then passes over every node left with one son (its son takes
// its place); keeps node numbers.
void removeTaxa(geneTree *gene, const std::vector<int> &firstLeaf, int missing,
                std::vector<int> *shuffle) {
  if (missing == 0) return;
  int n = (int)firstLeaf.size() - 1, leaves = firstLeaf.back();
  std::vector<int> &species = *shuffle;
  species.resize((size_t)n);
  for (int i = 0; i < n; i++) species[(size_t)i] = i;
  size_t nodes = gene->father.size();
  std::vector<char> gone(nodes, 0);
  for (int i = 0; i < missing; i++) {
    int k = i + randInt(n - i);
    std::swap(species[(size_t)i], species[(size_t)k]);
    int s = species[(size_t)i];
    for (int v = firstLeaf[(size_t)s]; v < firstLeaf[(size_t)s + 1]; v++) gone[(size_t)v] = 1;
  }
  // Fathers come after their sons: count each node's kept sons, then let each
  // node stand for itself, for its one kept son, or for nothing.
  std::vector<int> kept(nodes, 0), first(nodes, -1), stand(nodes, -1);
  for (size_t v = 0; v < nodes; v++) {
    if (v >= (size_t)leaves) {
      if (kept[v] == 0)
        gone[v] = 1;
      else if (kept[v] == 1)
        stand[v] = first[v];
    }
    if (!gone[v] && stand[v] < 0) stand[v] = (int)v;
    int f = gene->father[v];
    if (f >= 0 && !gone[v]) {
      if (kept[(size_t)f]++ == 0) first[(size_t)f] = stand[v];
    }
  }
  // Link every kept node with two or more sons, or leaf, to the node that
  // stands for its nearest such ancestor.
  std::vector<int> father(nodes, -1);
  for (size_t v = 0; v < nodes; v++) {
    if (gone[v] || stand[v] != (int)v) continue;
    int f = gene->father[v];
    while (f >= 0 && stand[(size_t)f] != f) f = gene->father[(size_t)f];
    father[v] = f;
  }
  gene->father.swap(father);
}

// The written form of a gene tree: which nodes stay after collapse= and where
// each hangs.  up[v] is the kept node v hangs under (-1 at the root and off
// the tree); a node is in the tree when it has a father or sons; a contracted
// node's sons hang under its own `up`.  Returns the root.
int contractGeneTree(const geneTree &gene, int leaves, double collapse, std::vector<int> *up,
                     std::vector<char> *contracted, std::vector<char> *inTree) {
  size_t nodes = gene.father.size();
  const std::vector<int> &father = gene.father;
  int root = -1;
  up->assign(nodes, -1);
  contracted->assign(nodes, 0);
  inTree->assign(nodes, 0);
  for (size_t v = 0; v < nodes; v++)
    if (father[v] >= 0) (*inTree)[v] = 1, (*inTree)[(size_t)father[v]] = 1;
  for (size_t v = nodes; v-- > 0;) {
    if (!(*inTree)[v]) continue;
    int f = father[v];
    if (f < 0) {
      root = (int)v;
      continue;
    }
    if (v >= (size_t)leaves && gene.height[(size_t)f] - gene.height[v] < collapse)
      (*contracted)[v] = 1;
    (*up)[v] = (*contracted)[(size_t)f] ? (*up)[(size_t)f] : f;
  }
  return root;
}

void writeLeaf(int leaf, const std::vector<std::string> &names, FILE *file) {
  if (names.empty())
    fprintf(file, "%d", leaf);
  else
    fputs(names[(size_t)leaf].c_str(), file);
}

// Writes the gene tree: leaves by species id (or by name with individuals=),
// sons in node order, every branch with its length ("%.6g"); internal
// branches shorter than `collapse` are contracted, their sons joining the
// father.
void writeGeneTree(const geneTree &gene, int leaves, const std::vector<std::string> &names,
                   double collapse, FILE *file, std::vector<int> *work) {
  size_t nodes = gene.father.size();
  std::vector<int> up;
  std::vector<char> contracted, inTree;
  int root = contractGeneTree(gene, leaves, collapse, &up, &contracted, &inTree);
  // Sons of each written node, in node order (a compressed table).
  std::vector<int> sons(nodes + 1, 0);
  for (size_t v = 0; v < nodes; v++)
    if (inTree[v] && !contracted[v] && up[v] >= 0) sons[(size_t)up[v] + 1]++;
  for (size_t v = 0; v < nodes; v++) sons[v + 1] += sons[v];
  std::vector<int> &table = *work;
  table.assign((size_t)sons[nodes], 0);
  std::vector<int> fill(sons.begin(), sons.end() - 1);
  for (size_t v = 0; v < nodes; v++)
    if (inTree[v] && !contracted[v] && up[v] >= 0) table[(size_t)fill[(size_t)up[v]]++] = (int)v;
  // Depth first with an explicit stack of (node, next son).
  std::vector<std::pair<int, int>> stack = {{root, sons[(size_t)root]}};
  fputc('(', file);
  while (!stack.empty()) {
    auto &[v, next] = stack.back();
    if (v >= leaves && next < sons[(size_t)v + 1]) {
      if (next > sons[(size_t)v]) fputc(',', file);
      int son = table[(size_t)next++];
      if (son < leaves) {
        writeLeaf(son, names, file);
        fprintf(file, ":%.6g", gene.height[(size_t)up[(size_t)son]]);
      } else {
        fputc('(', file);
        stack.push_back({son, sons[(size_t)son]});
      }
      continue;
    }
    int done = v;
    stack.pop_back();
    if (done >= leaves) fputc(')', file);
    if (done != root)
      fprintf(file, ":%.6g", gene.height[(size_t)up[(size_t)done]] - gene.height[(size_t)done]);
  }
  fputs(";\n", file);
}

// A leaf's share of a split's fingerprint (splitmix64 of its number): a set
// of leaves is known by the exclusive or of its leaves' shares, without a
// draw.
uint64_t leafPrint(int leaf) {
  uint64_t z = (uint64_t)leaf + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Estimation error and support labels, on the gene tree as collapse= leaves
// it.  Each node keeps the length of its own branch throughout.
//
// error=: the internal nodes below the root are visited in node order, each
// one uniform draw, and with chance `error` the branch above node v (father
// f) gets a nearest-neighbour interchange: a son of v drawn at random trades
// places with a son of f other than v drawn at random.  Below a root of two
// sons both son branches are one branch of the unrooted tree: it is visited
// at the lower-numbered son (v), and only when the other son (w) is internal,
// and its interchange trades a son of v with a son of w.  Branches are taken
// as the tree stands when their turn comes.
//
// labels=yes: then every internal branch below the root gets a whole label,
// in node order, one draw each: from kSimTrueLabelLow to kSimTrueLabelHigh
// when its split (unrooted) is one of the gene tree's before the
// interchanges, from kSimErrorLabelLow to kSimErrorLabelHigh when an
// interchange made it.  The two son branches of a two-son root are one
// branch and carry the same label, drawn at the lower-numbered son.
//
// Writes the tree like writeGeneTree, with each label after its node's ')'.
// Returns the number of interchanges.
long long editGeneTree(const geneTree &gene, int leaves, const std::vector<std::string> &names,
                       double collapse, double error, bool labels, FILE *file) {
  size_t nodes = gene.father.size();
  std::vector<int> up;
  std::vector<char> contracted, inTree;
  int root = contractGeneTree(gene, leaves, collapse, &up, &contracted, &inTree);
  std::vector<std::vector<int>> sons(nodes);
  std::vector<int> father(nodes, -1);
  std::vector<double> length(nodes, 0);
  std::vector<int> kept;  // the written nodes in node order, so sons before fathers
  for (size_t v = 0; v < nodes; v++) {
    if (!inTree[v] || contracted[v]) continue;
    kept.push_back((int)v);
    if (up[v] < 0) continue;
    father[v] = up[v];
    sons[(size_t)up[v]].push_back((int)v);
    length[v] = gene.height[(size_t)up[v]] - ((int)v < leaves ? 0 : gene.height[v]);
  }
  // Each node's clade as a fingerprint and a size; a split is known by the
  // smaller fingerprint of its two sides.
  std::vector<uint64_t> print(nodes, 0);
  std::vector<int> size(nodes, 0);
  auto clades = [&](const std::vector<int> &order) {
    for (int v : order) {
      if (v < leaves) {
        print[(size_t)v] = leafPrint(v), size[(size_t)v] = 1;
        continue;
      }
      print[(size_t)v] = 0, size[(size_t)v] = 0;
      for (int son : sons[(size_t)v])
        print[(size_t)v] ^= print[(size_t)son], size[(size_t)v] += size[(size_t)son];
    }
  };
  clades(kept);
  uint64_t all = print[(size_t)root];
  int present = size[(size_t)root];
  auto splitOf = [&](int v) { return std::min(print[(size_t)v], all ^ print[(size_t)v]); };
  std::vector<uint64_t> trueSplits;
  for (int v : kept)
    if (v >= leaves && v != root) trueSplits.push_back(splitOf(v));
  std::sort(trueSplits.begin(), trueSplits.end());

  auto twoSonRoot = [&](int v) {
    return father[(size_t)v] == root && sons[(size_t)root].size() == 2;
  };
  auto otherSon = [&](int f, int v) {
    return sons[(size_t)f][0] == v ? sons[(size_t)f][1] : sons[(size_t)f][0];
  };
  auto replaceSon = [&](int f, int from, int to) {
    for (int &son : sons[(size_t)f])
      if (son == from) son = to;
    father[(size_t)to] = f;
  };
  long long interchanges = 0;
  if (error > 0) {
    for (int v : kept) {
      if (v < leaves || v == root) continue;
      int f = father[(size_t)v], w = -1;
      if (twoSonRoot(v)) {
        w = otherSon(root, v);
        if (w < leaves || w < v) continue;
      }
      if (!(uniformDraw() < error)) continue;
      std::vector<int> &mine = sons[(size_t)v];
      int a = mine[(size_t)randInt((int)mine.size())];
      int b;
      if (w >= 0) {
        b = sons[(size_t)w][(size_t)randInt((int)sons[(size_t)w].size())];
        replaceSon(w, b, a);
      } else {
        // The k-th of f's sons other than v.
        std::vector<int> &theirs = sons[(size_t)f];
        size_t k = (size_t)randInt((int)theirs.size() - 1);
        size_t at = (size_t)(std::find(theirs.begin(), theirs.end(), v) - theirs.begin());
        if (k >= at) k++;
        b = theirs[k];
        replaceSon(f, b, a);
      }
      replaceSon(v, a, b);
      interchanges++;
    }
  }

  std::vector<int> label(nodes, -1);
  if (labels) {
    // The clades after the interchanges: fathers after sons by a walk from the
    // root, reversed.
    std::vector<int> order, stack = {root};
    while (!stack.empty()) {
      int v = stack.back();
      stack.pop_back();
      order.push_back(v);
      for (int son : sons[(size_t)v]) stack.push_back(son);
    }
    std::reverse(order.begin(), order.end());
    clades(order);
    for (int v : kept) {
      if (v < leaves || v == root) continue;
      if (twoSonRoot(v)) {
        int w = otherSon(root, v);
        if (w >= leaves && w < v) {
          label[(size_t)v] = label[(size_t)w];
          continue;
        }
      }
      bool trivial = size[(size_t)v] <= 1 || size[(size_t)v] >= present - 1;
      bool holds = trivial || std::binary_search(trueSplits.begin(), trueSplits.end(), splitOf(v));
      label[(size_t)v] =
          holds ? kSimTrueLabelLow + randInt(kSimTrueLabelHigh - kSimTrueLabelLow + 1)
                : kSimErrorLabelLow + randInt(kSimErrorLabelHigh - kSimErrorLabelLow + 1);
    }
  }

  // Depth first with an explicit stack of (node, next son).
  std::vector<std::pair<int, size_t>> stack = {{root, 0}};
  fputc('(', file);
  while (!stack.empty()) {
    auto &[v, next] = stack.back();
    if (next < sons[(size_t)v].size()) {
      if (next > 0) fputc(',', file);
      int son = sons[(size_t)v][next++];
      if (son < leaves) {
        writeLeaf(son, names, file);
        fprintf(file, ":%.6g", length[(size_t)son]);
      } else {
        fputc('(', file);
        stack.push_back({son, 0});
      }
      continue;
    }
    int done = v;
    stack.pop_back();
    fputc(')', file);
    if (done == root) continue;
    if (label[(size_t)done] >= 0) fprintf(file, "%d", label[(size_t)done]);
    fprintf(file, ":%.6g", length[(size_t)done]);
  }
  fputs(";\n", file);
  return interchanges;
}

}  // namespace

int runSim(const simParms *parms) {
  if (parms->seeded) seedRandom(parms->seed);
  int n = parms->species;
  treeNode **leaves = (treeNode **)my_calloc((size_t)n, sizeof(treeNode *));
  int nodeCounter = 0;
  treeNode *root = make_tree(0, n - 1, parms->mode, &nodeCounter, leaves);

  treeOutput treeOut, qrtOut, geneOut, lenOut, mapOut;
  long long m = parms->quartets;
  openOutputFile(parms->treeFile, "model tree file", &treeOut);
  if (m > 0) openOutputFile(parms->qrtFile, "quartet file", &qrtOut);
  if (parms->genes > 0) openOutputFile(parms->geneFile, "gene tree file", &geneOut);
  if (parms->lengthFile != nullptr)
    openOutputFile(parms->lengthFile, "model tree file with lengths", &lenOut);
  if (parms->mapFile != nullptr) openOutputFile(parms->mapFile, "map file", &mapOut);
  print_tree2file(root, treeOut.file);
  fputs(";\n", treeOut.file);

  long long interchanges = 0;
  int individualCount = 0;
  long long wrongLeft = simWrongCount(m, parms->wrong);
  long long wrongCount = wrongLeft;
  for (long long t = 0; t < m; t++) {
    long q[4];
    while (genRandomQuartet(n - 1, q, leaves) == 0) {
    }
    // Selection sampling: wrong with chance (wrong ones left) / (quartets
    // left), so that exactly wrongCount are wrong.
    double u = (double)nextRandom() / ((double)kRandomMax + 1.0);
    if ((double)(m - t) * u < (double)wrongLeft) {
      wrongLeft--;
      // q[0] pairs with q[2] or with q[3] instead of q[1].
      long partner = q[2 + randInt(2)];
      long other = partner == q[2] ? q[3] : q[2];
      fprintf(qrtOut.file, "%ld,%ld|%ld,%ld\n", q[0], partner, q[1], other);
    } else {
      fprintf(qrtOut.file, "%ld,%ld|%ld,%ld\n", q[0], q[1], q[2], q[3]);
    }
    if (m >= kSimProgressStep && (t + 1) % kSimProgressStep == 0 && t + 1 < m)
      fprintf(stderr, "tavrin-sim: %lld of %lld quartets\n", t + 1, m);
  }

  if (parms->genes > 0) {
    std::vector<double> lengths = modelLengths(root, nodeCounter, parms->length);
    std::vector<treeNode *> order = modelPostOrder(root);
    // Each model node's time: the deepest internal node's depth less its own.
    std::vector<double> depth((size_t)nodeCounter, 0), times((size_t)nodeCounter, 0);
    double deepest = 0;
    for (size_t k = order.size(); k-- > 0;) {
      treeNode *node = order[k];
      if (node->father != nullptr)
        depth[(size_t)node->id] = depth[(size_t)node->father->id] + lengths[(size_t)node->id];
      if (node->son != nullptr) deepest = std::max(deepest, depth[(size_t)node->id]);
    }
    bool several = parms->individualsLow > 0;
    // With individuals the leaves sit below the deepest speciation.
    double tip = !several ? 0 : parms->length >= 0 ? parms->length : 1;
    for (treeNode *node : order)
      if (node->son != nullptr) times[(size_t)node->id] = deepest - depth[(size_t)node->id] + tip;
    if (several)
      for (treeNode *node : order)
        if (node->son == nullptr) lengths[(size_t)node->id] = times[(size_t)node->father->id];
    if (parms->lengthFile != nullptr) {
      printLengthTree(root, lengths, root, lenOut.file);
      fputs(";\n", lenOut.file);
    }
    // Each species' leaves, and their names with individuals=.
    std::vector<int> firstLeaf((size_t)n + 1, 0);
    for (int s = 0; s < n; s++) {
      int count = 1;
      if (several)
        count = parms->individualsLow +
                (parms->individualsHigh > parms->individualsLow
                     ? randInt(parms->individualsHigh - parms->individualsLow + 1)
                     : 0);
      firstLeaf[(size_t)s + 1] = firstLeaf[(size_t)s] + count;
    }
    int leafCount = firstLeaf[(size_t)n];
    individualCount = leafCount;
    std::vector<std::string> names;
    if (several) {
      names.resize((size_t)leafCount);
      for (int s = 0; s < n; s++) {
        if (parms->mapFile != nullptr) fprintf(mapOut.file, "%d:", s);
        for (int v = firstLeaf[(size_t)s]; v < firstLeaf[(size_t)s + 1]; v++) {
          names[(size_t)v] =
              "s" + std::to_string(s) + "_i" + std::to_string(v - firstLeaf[(size_t)s] + 1);
          if (parms->mapFile != nullptr)
            fprintf(mapOut.file, "%s%s", v > firstLeaf[(size_t)s] ? "," : "",
                    names[(size_t)v].c_str());
        }
        if (parms->mapFile != nullptr) fputc('\n', mapOut.file);
      }
    }
    bool edited = parms->error > 0 || parms->labels;
    geneTree gene;
    std::vector<std::vector<int>> lineages((size_t)nodeCounter);
    std::vector<int> work, shuffle;
    long long g = parms->genes;
    for (long long t = 0; t < g; t++) {
      drawGeneTree(order, lengths, times, firstLeaf, &gene, &lineages);
      removeTaxa(&gene, firstLeaf, parms->missing, &shuffle);
      if (edited)
        interchanges += editGeneTree(gene, leafCount, names, parms->collapse, parms->error,
                                     parms->labels, geneOut.file);
      else
        writeGeneTree(gene, leafCount, names, parms->collapse, geneOut.file, &work);
      if (g >= kSimGeneProgressStep && (t + 1) % kSimGeneProgressStep == 0 && t + 1 < g)
        fprintf(stderr, "tavrin-sim: %lld of %lld gene trees\n", t + 1, g);
    }
  }

  finishOutputFile(&treeOut);
  if (m > 0) finishOutputFile(&qrtOut);
  if (parms->genes > 0) finishOutputFile(&geneOut);
  if (parms->lengthFile != nullptr) finishOutputFile(&lenOut);
  if (parms->mapFile != nullptr) finishOutputFile(&mapOut);
  if (parms->mapFile != nullptr) commitOutputFile(&mapOut);
  if (parms->lengthFile != nullptr) commitOutputFile(&lenOut);
  if (parms->genes > 0) commitOutputFile(&geneOut);
  if (m > 0) commitOutputFile(&qrtOut);
  commitOutputFile(&treeOut);
  if (parms->genes == 0) {
    printf("tavrin-sim: a %s model tree over %d species in %s, %lld quartets (%lld wrong) in %s\n",
           parms->mode == 0 ? "balanced" : "random", n, parms->treeFile, m, wrongCount,
           parms->qrtFile);
    return 0;
  }
  printf("tavrin-sim: a %s model tree over %d species in %s, %lld gene trees in %s",
         parms->mode == 0 ? "balanced" : "random", n, parms->treeFile, parms->genes,
         parms->geneFile);
  if (parms->individualsLow > 0) {
    printf(", %d individuals", individualCount);
    if (parms->mapFile != nullptr) printf(" (map in %s)", parms->mapFile);
  }
  if (parms->error > 0) printf(", %lld interchanges", interchanges);
  if (m > 0) printf(", %lld quartets (%lld wrong) in %s", m, wrongCount, parms->qrtFile);
  printf("\n");
  return 0;
}
