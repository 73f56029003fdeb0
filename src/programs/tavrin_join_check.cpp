// tavrin-join-check <TREE>: runs the reader-and-join self-check.
#include "base/resource_guards.h"
#include "tree/join_check.h"

int main(int argc, char **argv) {
  guardResources("tavrin-join-check");
  main1(argc, argv);
}
