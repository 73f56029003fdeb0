// The reader's lists built in memory from model quartets, and a tree's text as
// the fast run writes it: what the fast mode's tests feed solveFast and compare.
#ifndef TAVRIN_TESTS_FAST_READER_LISTS_H
#define TAVRIN_TESTS_FAST_READER_LISTS_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/quartets.h"
#include "reconstruction/model_quartets.h"
#include "records.h"
#include "tree/printers.h"

// The reader's lists for `quartets`, species i named label[i] (i when no
// labels are given), each distinct quartet one record.
struct readerLists {
  std::vector<qrtNode> records;
  qrtNode *quartets = nullptr;
  eleNode *elements = nullptr;
  int maxEle = -1;
  int64_t count = 0;
  readerLists(const std::vector<modelQuartet> &model, const std::vector<int> &label = {},
              uint32_t bigCount = 0) {
    records.resize(model.size());
    for (size_t i = 0; i < model.size(); i++) {
      for (int k = 0; k < 4; k++) {
        int s = model[i].sp[k];
        records[i].sp[k] = label.empty() ? s : label[(size_t)s];
        maxEle = std::max(maxEle, records[i].sp[k]);
      }
      records[i].count = bigCount != 0 ? bigCount - (uint32_t)(i % 3) : 1 + (uint32_t)(i % 3 == 0);
      records[i].next = i + 1 < model.size() ? &records[i + 1] : nullptr;
      count += records[i].count;
    }
    quartets = records.empty() ? nullptr : &records[0];
    listQuartetElements(quartets, maxEle, &elements);
  }
};

// The tree under `root` as the run writes it.
inline std::string newickOf(treeNode *root) {
  char *text = nullptr;
  size_t size = 0;
  FILE *file = open_memstream(&text, &size);
  print_tree2file(root, file);
  fputs(";\n", file);
  fclose(file);
  std::string tree(text, size);
  free(text);
  return tree;
}

#endif
