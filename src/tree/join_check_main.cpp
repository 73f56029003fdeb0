// tavrin-join-check <TREE>: runs the reader-and-join self-check.
#include "tree/join_check.h"

int main(int argc, char **argv) { main1(argc, argv); }
