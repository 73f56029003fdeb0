#include "reconstruction/driver.h"

#include <cstdio>
#include <cstring>

#include "base/cores.h"
#include "base/exit_codes.h"
#include "base/fatal.h"

const char kBanner[] =
    "Tavrin version 1.0, species trees from quartet topologies, by the Tavrin developers\n";

const char kDefaultTreeFile[] = "ZELTtree.dat";

const char *programName(int argc, char **argv) {
  return argc > 0 && argv[0] != nullptr ? argv[0] : "tavrin";
}

void parseParms(int argc, char **argv, char **qrtFile, char **outFile) {
  *qrtFile = nullptr;
  for (int i = 1; i < argc; i++) {
    if (strncmp(argv[i], "qrtt=", 5) == 0) *qrtFile = argv[i] + 5;
    if (strncmp(argv[i], "otre=", 5) == 0) *outFile = argv[i] + 5;
  }
  if (*qrtFile == nullptr) {
    printf("ERROR !!!!!  Invalid input");
    fatal(EXIT_USAGE,
          "\nUsage: %s  qrtt=<quartets-file> [otre=<output tree name> (def ZELTtree.dat)]\n",
          programName(argc, argv));
  }
}

int readRunThreads(int argc, char **argv) {
  const char *text = nullptr;
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], "threads=", 8) == 0) text = argv[i] + 8;
  int threads = usableCores();
  if (text != nullptr && !readThreadCount(text, &threads)) {
    printf("ERROR !!!!!  Invalid input: threads=%s is not a whole number from 1 to %d", text,
           kMaxThreads);
    fatal(EXIT_USAGE,
          "\nUsage: %s  qrtt=<quartets-file> [otre=<output tree name> (def ZELTtree.dat)] "
          "[threads=<count> (def: the cores the process may use)]\n",
          programName(argc, argv));
  }
  return threads;
}
