// tavrin-names: species ids to taxon names in trees, and back.
#include "base/resource_guards.h"
#include "companions/names.h"

int main(int argc, char **argv) {
  guardResources("tavrin-names");
  return runNames(argc, argv);
}
