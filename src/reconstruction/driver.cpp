/*
 * Turns a run's command line into settings and builds its usage and help text. parseParms and
 * readRunThreads each scan argv for prefixes written into their code, while keysUsage, keysHelp
 * and unknownArgument walk a key table up to its null entry, so a new table entry alone is shown
 * but not parsed here. File names and the unknown argument are returned as pointers into argv,
 * which must outlive them.
 */
#include "reconstruction/driver.h"

#include <cstdio>
#include <cstring>

#include "base/cores.h"
#include "base/exit_codes.h"
#include "base/fatal.h"

const char kBanner[] =
    "Tavrin version 1.0, species trees from quartet topologies, by the Tavrin developers\n";

const char kDefaultTreeFile[] = "ZELTtree.dat";

const runKey kQuartetRunKeys[] = {
    {"qrtt=", "<quartets-file>", "", true, "the quartet file to read (required)"},
    {"otre=", "<output tree name>", "(def ZELTtree.dat)", false,
     "the tree file to write (default ZELTtree.dat)"},
    {"threads=", "<count>", "(def: the cores the process may use)", false,
     "threads of each level's search, 1 to 1024 (default: the cores it may use)"},
    {"search=", "design|local|deep", "", false,
     "search past the design's tree: design scores it, local climbs from it by subtree moves, "
     "deep also runs the cluster program over its clusters and those of four fast-mode trees "
     "(up to 10000 species); keeps the best"},
    {nullptr, nullptr, nullptr, false, nullptr},
};

std::string keysUsage(const runKey keys[]) {
  std::string usage;
  for (const runKey *k = keys; k->key != nullptr; k++) {
    if (!usage.empty()) usage += ' ';
    if (k->required) {
      usage += std::string(k->key) + k->value;
    } else {
      usage += std::string("[") + k->key + k->value;
      // The first character is read without a null test, so an entry with no default needs ""
      // here, not nullptr.
      if (k->fallback[0] != '\0') usage += std::string(" ") + k->fallback;
      usage += ']';
    }
  }
  return usage;
}

std::string keysHelp(const runKey keys[]) {
  std::string help;
  for (const runKey *k = keys; k->key != nullptr; k++)
    help += std::string("  ") + k->key + k->value + "\n      " + k->help + "\n";
  return help;
}

const char *unknownArgument(int argc, char **argv, const runKey keys[]) {
  for (int i = 1; i < argc; i++) {
    const char *equals = strchr(argv[i], '=');
    bool known = false;
    if (equals != nullptr) {
      // The length takes in the first '=' as the listed keys do: "otre=a=b" gives 5 and is
      // compared as "otre=", so a value may itself contain '='.
      size_t length = (size_t)(equals - argv[i]) + 1;
      for (const runKey *k = keys; k->key != nullptr && !known; k++)
        known = strlen(k->key) == length && strncmp(argv[i], k->key, length) == 0;
    }
    if (!known) return argv[i];
  }
  return nullptr;
}

const char *programName(int argc, char **argv) {
  return argc > 0 && argv[0] != nullptr ? argv[0] : "tavrin";
}

void parseParms(int argc, char **argv, char **qrtFile, char **outFile) {
  *qrtFile = nullptr;
  for (int i = 1; i < argc; i++) {
    // Both keys are five characters long; a key of another length needs both its numbers changed.
    if (strncmp(argv[i], "qrtt=", 5) == 0) *qrtFile = argv[i] + 5;
    if (strncmp(argv[i], "otre=", 5) == 0) *outFile = argv[i] + 5;
  }
  // A bare "qrtt=" passes this test, since it leaves a pointer to an empty string.
  if (*qrtFile == nullptr) {
    fatal(EXIT_USAGE,
          "ERROR !!!!!  Invalid input"
          "\nUsage: %s  qrtt=<quartets-file> [otre=<output tree name> (def ZELTtree.dat)]\n",
          programName(argc, argv));
  }
}

int readRunThreads(int argc, char **argv) {
  const char *text = nullptr;
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], "threads=", 8) == 0) text = argv[i] + 8;
  int threads = usableCores();
  // Only the last value is checked: with "threads=x threads=4" the x goes unreported. Without the
  // argument the core count stands.
  if (text != nullptr && !readThreadCount(text, &threads)) {
    fatal(EXIT_USAGE,
          "ERROR !!!!!  Invalid input: threads=%s is not a whole number from 1 to %d"
          "\nUsage: %s  qrtt=<quartets-file> [otre=<output tree name> (def ZELTtree.dat)] "
          "[threads=<count> (def: the cores the process may use)]\n",
          text, kMaxThreads, programName(argc, argv));
  }
  return threads;
}
