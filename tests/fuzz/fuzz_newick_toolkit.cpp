// The toolkit's Newick reader: readTree on a file holding the input (its
// lines joined, valid_tree, the parser with edge lengths, the token count),
// or, when the first byte is odd, the rest of the input as one text through
// binary_root, valid_tree and the older grammar's parser, as the self-check
// program takes its tree.  Every node of a tree read must be reachable once
// from its root, and each leaf must sit in the leaf table at its id or have
// been replaced there by a later leaf of the same id.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "fuzz_driver.h"
#include "tree/newick_checks.h"
#include "tree/newick_parser.h"

namespace {

memoryFile input;

// Checks the tree and releases it with its leaf table: the reader's nodes
// otherwise live until the process ends.
void checkAndRelease(treeNode *root, treeNode **leaves, int nodeCounter) {
  std::vector<treeNode *> open(1, root), all;
  while (!open.empty()) {
    treeNode *node = open.back();
    open.pop_back();
    all.push_back(node);
    if (node->val >= 0) {
      if (node->son != nullptr) abort();
      treeNode *entry = leaves[node->val];
      if (entry == nullptr || entry->val != node->val) abort();
    }
    for (treeNode *son = node->son; son != nullptr; son = son->brother) {
      if (son->father != node) abort();
      open.push_back(son);
    }
  }
  if ((int)all.size() != nodeCounter) abort();
  for (treeNode *node : all) free(node);
  free(leaves);
}

void readFile() {
  treeNode **leaves = nullptr;
  int taxa = 0, maxTaxa = -1, nodeCounter = 0;
  double maxLength = -1.0;
  treeNode *root =
      readTree(input.path.c_str(), nullptr, &leaves, &taxa, &maxTaxa, &maxLength, &nodeCounter);
  checkAndRelease(root, leaves, nodeCounter);
}

void readText(const char *given) {
  binary_root(given);
  std::string text(given);
  int taxa = 0, maxTaxa = -1, nodeCounter = 0;
  double maxLength = -1.0;
  valid_tree(&text[0], &taxa, &maxTaxa, &maxLength);
  treeNode **leaves = nullptr;
  treeNode *root = parseTreeOld(text.c_str(), maxTaxa, &leaves, &nodeCounter);
  int species = 0;
  get_n_species(text.c_str(), &species);
  checkAndRelease(root, leaves, nodeCounter);
}

// The text as the toolkit reads it: from a file, its lines without their
// line ends, each up to its first NUL; as one argument, up to the first NUL.
std::string toolkitText(const uint8_t *data, size_t size, bool fromFile) {
  std::string text;
  bool cut = false;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '\n' && fromFile)
      cut = false;
    else if (data[i] == 0 && !fromFile)
      break;
    else if (data[i] == 0)
      cut = true;
    else if (!cut)
      text.push_back((char)data[i]);
  }
  return text;
}

// A text with a number above this anywhere is passed over (fuzz_driver.h):
// its label would size the leaf table.  Labels beyond the int range count,
// as the checks read any digits with "%d", whose value past the range is
// anything.  Compressed files go as they are.
constexpr long long kMostLabel = 1000000;

void runBytes(const uint8_t *data, size_t size) {
  if (size == 0) return;
  std::string seen = toolkitText(data + 1, size - 1, data[0] % 2 == 0);
  if (holdsNumberBetween((const uint8_t *)seen.data(), seen.size(), kMostLabel, LLONG_MAX)) return;
  if (data[0] % 2 == 0) {
    fillMemoryFile(input, data + 1, size - 1);
    expectExit(runInput(readFile), {EXIT_BAD_INPUT, EXIT_LEAF_SON}, "readTree");
  } else {
    std::string text((const char *)data + 1, size - 1);
    expectExit(runInput([&] { readText(text.c_str()); }), {EXIT_BAD_INPUT, EXIT_LEAF_SON},
               "the older grammar's reader");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startFuzzProcess();
  input = makeMemoryFile("tree");
  beginWarmUp();
  const char tree[] = "\x02((1:1,2:2):0.5,(3,4));\n";
  runBytes((const uint8_t *)tree, strlen(tree));
  endWarmUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  runBytes(data, size);
  return 0;
}
