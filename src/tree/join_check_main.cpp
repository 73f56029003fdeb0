// tavrin-join-check <TREE>: runs the reader-and-join self-check.
#include "tree/join_check.h"
#include "general/resource_guards.h"

int main(int argc, char **argv) {
  guardResources("tavrin-join-check");
  main1(argc, argv);
}
