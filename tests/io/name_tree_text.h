// Name trees from and to Newick text in the tests: one tree or every tree
// read (a failure to read is a test failure) and a tree written back.
#ifndef TAVRIN_TESTS_IO_NAME_TREE_TEXT_H
#define TAVRIN_TESTS_IO_NAME_TREE_TEXT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/name_tree.h"

// The first tree of `text`.
inline nameTree readOne(const std::string &text) {
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  nameTree tree;
  std::string error;
  EXPECT_EQ(readNameTree(&in, &tree, &error), 1) << text << ": " << error;
  return tree;
}

// Every tree of `text`.
inline std::vector<nameTree> readTrees(const std::string &text) {
  std::vector<nameTree> trees;
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  nameTree tree;
  std::string error;
  int got;
  while ((got = readNameTree(&in, &tree, &error)) == 1) trees.push_back(tree);
  EXPECT_EQ(got, 0) << error;
  return trees;
}

// The tree's Newick text.
inline std::string written(const nameTree &tree) {
  std::string out;
  writeNameTree(tree, &out);
  return out;
}

#endif
