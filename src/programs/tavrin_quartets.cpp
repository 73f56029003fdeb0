// tavrin-quartets: gene trees with taxon names to a quartet file and a map
// file (companions/quartets_tool.h).
#include "base/resource_guards.h"
#include "companions/quartets_tool.h"

int main(int argc, char **argv) {
  guardResources("tavrin-quartets");
  return runQuartetsTool(argc, argv);
}
