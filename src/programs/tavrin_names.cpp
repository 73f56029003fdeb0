// tavrin-names: species ids to taxon names in trees, and back.
#include "companions/names.h"
#include "general/resource_guards.h"

int main(int argc, char **argv) {
  guardResources("tavrin-names");
  return runNames(argc, argv);
}
