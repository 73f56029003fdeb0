// tavrin-draw: a tree with taxon names as an SVG picture.
#include "base/resource_guards.h"
#include "companions/draw.h"

int main(int argc, char **argv) {
  guardResources("tavrin-draw");
  return runDraw(argc, argv);
}
