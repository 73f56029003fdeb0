// Map files (readNameMap) and the whole of tavrin-names (runNames) on them.
// The input is a map file's text, then after a NUL the text of a tree file,
// and the first byte picks to=names or to=ids.  A map read must come back the
// same through the writer; runNames reads both files by name and writes out=.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "companions/names.h"
#include "companions/tool_common.h"
#include "fuzz_driver.h"
#include "io/name_map.h"

namespace {

memoryFile mapFile, treeFile;

void checkMap(const std::string &text) {
  nameMap map;
  std::string error;
  if (!readNameMap(text.data(), text.size(), &map, &error)) {
    if (error.empty()) abort();
    return;
  }
  std::string written;
  writeNameMap(map, &written);
  nameMap back;
  if (!readNameMap(written.data(), written.size(), &back, &error)) abort();
  if (back.ids != map.ids || back.names != map.names) abort();
  for (size_t k = 0; k < map.ids.size(); k++)
    if (map.idOfName.at(map.names[k]) != map.ids[k] || map.entryOfId.at(map.ids[k]) != (int)k)
      abort();
}

void runBytes(const uint8_t *data, size_t size) {
  if (size == 0) return;
  bool toNames = data[0] % 2 == 0;
  std::vector<std::string> parts = splitAtNul(data + 1, size - 1, 2);
  checkMap(parts[0]);
  if (parts.size() < 2) return;
  fillMemoryFile(mapFile, (const uint8_t *)parts[0].data(), parts[0].size());
  fillMemoryFile(treeFile, (const uint8_t *)parts[1].data(), parts[1].size());
  std::string treeArg = "tree=" + treeFile.path, mapArg = "map=" + mapFile.path;
  std::string toArg = toNames ? "to=names" : "to=ids", outArg = "out=renamed.tre";
  char *argv[] = {(char *)"tavrin-names", &treeArg[0], &mapArg[0], &toArg[0], &outArg[0], nullptr};
  expectExit(runInput([&] { runNames(5, argv); }), {EXIT_BAD_INPUT}, "tavrin-names");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startFuzzProcess();
  mapFile = makeMemoryFile("map");
  treeFile = makeMemoryFile("tree");
  beginWarmUp();
  const char seed[] =
      "\x00"
      "0\tA\n1\tB\n2\tC\n3\tD\n\x00((0,1),(2,3));\n";
  runBytes((const uint8_t *)seed, sizeof seed - 1);
  endWarmUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  runBytes(data, size);
  return 0;
}
