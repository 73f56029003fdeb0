/*
 * Turns the leaf labels of Newick trees from species ids into names or back, optionally re-rooting
 * each tree. The arguments are checked first, then the map and tree files are read whole. Each
 * tree is parsed, relabelled, rooted if asked and appended to one output string. That string goes
 * out only after the last tree has succeeded, so a bad tree late in the input leaves no partial
 * output.
 */
#include "companions/names.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "companions/tool_common.h"
#include "io/file_names.h"
#include "io/quartets.h"
#include "tree/outgroup.h"

namespace {

const char kNamesUsage[] =
    "Usage: tavrin-names tree=<tree file> map=<map file> to=names|ids [out=<tree file>]\n"
    "                   [root=<taxon>[,<taxon>...]]\n"
    "  tree  Newick trees, each ending in ';'\n"
    "  map   id<TAB>name lines tying species ids to names\n"
    "  to    names: species ids become names; ids: names become species ids\n"
    "  out   the file to write, one tree per line (def: standard output)\n"
    "  root  root every tree at this outgroup, its leaves named as they are written out\n";

}  // namespace

bool renameLeaves(nameTree *tree, const nameMap &map, bool toNames, std::string *error) {
  for (nameNode &n : tree->nodes) {
    if (n.sons > 0) continue;
    if (toNames) {
      int id = 0;
      if (!readSpeciesId(n.label, &id)) {
        *error = "leaf '" + n.label + "' is not a species id";
        return false;
      }
      // Two steps: the id gives an index, and the index gives the name. The lookup uses the parsed
      // number, not the label's text.
      auto entry = map.entryOfId.find(id);
      if (entry == map.entryOfId.end()) {
        *error = "species " + n.label + " is not in the map file";
        return false;
      }
      n.label = map.names[(size_t)entry->second];
    } else {
      auto id = map.idOfName.find(n.label);
      if (id == map.idOfName.end()) {
        *error = "leaf '" + n.label + "' is not in the map file";
        return false;
      }
      n.label = std::to_string(id->second);
    }
  }
  return true;
}

int runNames(int argc, char **argv) {
  startTool("tavrin-names", kNamesUsage);
  const char *const keys[] = {"tree", "map", "to", "out", "root", nullptr};
  // One slot for each key before the null, in the same order; the fixed indices below depend on
  // it, so a new key must change both arrays.
  const char *values[5];
  readToolArgs(argc, argv, keys, values);
  const char *root = values[4];
  std::vector<std::string> outgroup;
  const char *treeFile = values[0], *mapFile = values[1], *to = values[2], *outFile = values[3];
  if (treeFile == nullptr || *treeFile == '\0') toolUsageError("tree= needs the tree file to read");
  if (mapFile == nullptr || *mapFile == '\0') toolUsageError("map= needs the map file to read");
  if (to == nullptr) toolUsageError("to= is missing");
  if (strcmp(to, "names") != 0 && strcmp(to, "ids") != 0)
    toolUsageError("to=%s is neither names nor ids", to);
  bool toNames = strcmp(to, "names") == 0;
  if (outFile != nullptr) {
    if (*outFile == '\0') toolUsageError("out= needs the name of the file to write");
    if (namesOneFile(outFile, treeFile) || namesOneFile(outFile, mapFile))
      toolUsageError("out= names an input file: %s", outFile);
  }

  std::string mapText, treeText, error;
  // Parsed before either file is read, so a malformed root= is reported as a usage error even when
  // the files are bad too.
  if (root != nullptr && !readOutgroupNames(root, &outgroup, &error))
    toolUsageError("%s", error.c_str());
  readWholeFile(mapFile, "map file", &mapText);
  nameMap map;
  if (!readNameMap(mapText.data(), mapText.size(), &map, &error))
    toolFail(EXIT_BAD_INPUT, "%s: %s", mapFile, error.c_str());
  readWholeFile(treeFile, "tree file", &treeText);

  newickText in;
  startNewickText(treeText.data(), treeText.size(), &in);
  nameTree tree;
  std::string out;
  int count = 0, status;
  // A status of 1 means a tree was read; the value that ends the loop is kept to tell a parse
  // error from the end of the text.
  while ((status = readNameTree(&in, &tree, &error)) == 1) {
    count++;
    if (!renameLeaves(&tree, map, toNames, &error))
      toolFail(EXIT_BAD_INPUT, "%s: tree %d (line %ld): %s", treeFile, count, tree.line,
               error.c_str());
    if (root != nullptr) {
      nameTree rooted;
      // Must follow the renaming, because the outgroup is matched against the new labels: with
      // to=names, root= takes names, not ids.
      if (!rootAtOutgroup(tree, outgroup, &rooted, &error))
        toolFail(EXIT_BAD_INPUT, "%s: tree %d (line %ld): root=%s: %s", treeFile, count, tree.line,
                 root, error.c_str());
      tree = rooted;
    }
    writeNameTree(tree, &out);
    out += '\n';
  }
  // Tested before the count, so a syntax error in the first tree gets its own message instead of
  // "holds no tree".
  if (status < 0) toolFail(EXIT_BAD_INPUT, "%s: %s", treeFile, error.c_str());
  if (count == 0) toolFail(EXIT_BAD_INPUT, "%s holds no tree", treeFile);

  // For standard output the flush is checked too, since fwrite may only fill the buffer and a full
  // disk can show first at the flush.
  if (outFile != nullptr) {
    writeWholeFile(outFile, "output tree file", out);
  } else if (fwrite(out.data(), 1, out.size(), stdout) != out.size() || fflush(stdout) != 0) {
    toolFail(EXIT_OUTPUT_FILE, "writing the trees to standard output failed");
  }
  return 0;
}
