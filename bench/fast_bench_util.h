// What the fast mode's bench programs share: a key's value on the command
// line and the tree written as the run writes it.
#ifndef TAVRIN_BENCH_FAST_BENCH_UTIL_H
#define TAVRIN_BENCH_FAST_BENCH_UTIL_H

#include <cstdio>
#include <cstring>

#include "io/atomic_output_files.h"
#include "records.h"
#include "tree/printers.h"

// The value of the last argument that starts with `key` ("threads=", say), or
// null.
inline const char *keyValue(int argc, char **argv, const char *key) {
  const char *value = nullptr;
  size_t length = strlen(key);
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], key, length) == 0) value = argv[i] + length;
  return value;
}

// The tree under `root` into `treeFile`, whole or not at all.
inline void writeFastTree(const char *treeFile, treeNode *root) {
  treeOutput out;
  openTreeOutput(treeFile, &out);
  print_tree2file(root, out.file);
  fputs(";\n", out.file);
  closeTreeOutput(&out);
}

#endif
