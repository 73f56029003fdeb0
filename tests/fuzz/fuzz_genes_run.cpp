// The gene-tree mode, `tavrin genes=`, from its argument list as main() hands
// it over: the input's gene trees as genes=, and after a NUL a map file as
// usemap=; the first byte adds map=, support= and table= and picks lambda=,
// or, without lambda=, adds contract=50, root=A or root=A,B, and report=.
// The run's trees and lists live until the process ends, so every block an
// input still holds is released after it, on both paths.  A map whose ids
// pass kMostId is not given: the run's tables have an entry per id up to the
// largest, which a few bytes could make gigabytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "fuzz_driver.h"
#include "io/name_map.h"
#include "reconstruction/driver.h"
#include "reconstruction/genes_run.h"

namespace {

constexpr int kMostId = 100000;

memoryFile genesFile, mapFile;

void runBytes(const uint8_t *data, size_t size) {
  if (size == 0) return;
  unsigned flags = data[0];
  std::vector<std::string> parts = splitAtNul(data + 1, size - 1, 2);
  fillMemoryFile(genesFile, (const uint8_t *)parts[0].data(), parts[0].size());
  std::vector<std::string> args = {"tavrin", "genes=" + genesFile.path, "otre=out.tre",
                                   "threads=1"};
  if (flags & 1) args.push_back("map=ids.map");
  if (flags & 2) args.push_back("support=support.tre");
  if (flags & 4) args.push_back("table=support.tsv");
  if (flags & 8) {
    args.push_back("lambda=" + std::to_string((flags >> 4) + 1) + "e-1");
  } else {
    if (flags & 16) args.push_back("contract=50");
    if (flags & 32) args.push_back(flags & 64 ? "root=A,B" : "root=A");
    if (flags & 128) args.push_back("report=report.html");
  }
  if (parts.size() == 2) {
    nameMap map;
    std::string error;
    bool small = true;
    if (readNameMap(parts[1].data(), parts[1].size(), &map, &error))
      for (int id : map.ids)
        if (id > kMostId) small = false;
    if (small) {
      fillMemoryFile(mapFile, (const uint8_t *)parts[1].data(), parts[1].size());
      args.push_back("usemap=" + mapFile.path);
    }
  }
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  int code = runInput(
      [&] {
        printf("%s", kBanner);
        runGeneTrees((int)args.size(), argv.data());
      },
      true);
  expectExit(code, {EXIT_BAD_INPUT}, "tavrin genes=");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startFuzzProcess();
  genesFile = makeMemoryFile("genes");
  mapFile = makeMemoryFile("map");
  beginWarmUp();
  const char seed[] = "\x0f((A,B),(C,D));\n((A,C),(B,(D,E)));\n";
  runBytes((const uint8_t *)seed, sizeof seed - 1);
  endWarmUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  runBytes(data, size);
  return 0;
}
