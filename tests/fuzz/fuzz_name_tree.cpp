// The companions' Newick reader (readNameTree), tree after tree over the
// whole input.  Every tree read must come back the same through the writer:
// its text read again gives the same nodes, labels and lengths.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_driver.h"
#include "io/name_tree.h"

namespace {

bool sameTree(const nameTree &a, const nameTree &b) {
  if (a.nodes.size() != b.nodes.size() || a.leaves != b.leaves) return false;
  for (size_t i = 0; i < a.nodes.size(); i++) {
    const nameNode &x = a.nodes[i], &y = b.nodes[i];
    if (x.father != y.father || x.sons != y.sons || x.label != y.label || x.length != y.length)
      return false;
  }
  return true;
}

void readAll(const std::string &text) {
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  nameTree tree;
  std::string error;
  int status;
  while ((status = readNameTree(&in, &tree, &error)) == 1) {
    std::vector<int> fathers = nameTreeFathers(tree);
    if (fathers.size() != tree.nodes.size()) abort();
    for (size_t i = 1; i < fathers.size(); i++)
      if (fathers[i] < 0 || (size_t)fathers[i] >= i) abort();
    std::string written;
    writeNameTree(tree, &written);
    newickText again;
    startNewickText(written.data(), written.size(), &again);
    nameTree back;
    std::string backError;
    if (readNameTree(&again, &back, &backError) != 1 || !sameTree(tree, back)) abort();
  }
  if (status < 0 && error.empty()) abort();
  if (status == 0 && in.pos != text.size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text((const char *)data, size);
  expectExit(runInput([&] { readAll(text); }), {}, "readNameTree");
  return 0;
}
