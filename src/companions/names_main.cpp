// tavrin-names: species ids to taxon names in trees, and back.
#include "companions/names.h"

int main(int argc, char **argv) { return runNames(argc, argv); }
