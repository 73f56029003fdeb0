// tavrin-score: counts how many quartets of a quartet file one tree satisfies,
// contradicts or leaves unresolved.
#include "companions/score.h"
#include "companions/tool_common.h"

namespace {

const char kScoreUsage[] =
    "Usage: tavrin-score tree=<tree file> qrtt=<quartet file> [map=<map file>]\n"
    "  tree  one Newick tree; leaves labelled with species ids, or with names when map= is "
    "given\n"
    "  qrtt  quartets a,b|c,d as tavrin reads them\n"
    "  map   id<TAB>name lines tying the names to species ids\n";

}  // namespace

int main(int argc, char **argv) {
  startTool("tavrin-score", kScoreUsage);
  scoreParms parms;
  parseScoreParms(argc, argv, &parms);
  return runScore(&parms);
}
