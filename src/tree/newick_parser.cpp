#include "tree/newick_parser.h"

#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/alloc.h"
#include "base/exit_codes.h"
#include "base/fatal.h"
#include "base/substring.h"
#include "io/input_files.h"
#include "tree/newick_checks.h"
#include "tree/nodes.h"
#include "tree/printers.h"

// ---- lengths ---------------------------------------------------------------

// Rounds a length to single precision as the hardware does, also for a value
// beyond the largest float, whose plain conversion the language leaves
// undefined: such a value becomes the largest float while it lies within half
// a unit of it, and infinity beyond.
static float toFloat(double value) {
  if (!(std::fabs(value) > FLT_MAX)) return (float)value;
  const double halfwayPastMax = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  float sign = std::signbit(value) ? -1.0f : 1.0f;
  return std::fabs(value) < halfwayPastMax ? sign * FLT_MAX : sign * INFINITY;
}

double getLen(const char *text, int *position) {
  printf("\n\nAt getLen\n\n");
  int i = *position + 1;
  if (text[i] == '-') {
    printf("Found a negative len at %d\n", i);
    i++;
  }
  for (; text[i] >= '0' && text[i] <= '9'; i++) printf("digit %d is %c\n", i, text[i]);
  if (text[i] == '.') {
    printf("found a dot at %d\n", i);
    for (i++; text[i] >= '0' && text[i] <= '9'; i++) printf("digit %d is %c, \n", i, text[i]);
  }
  int n = i - (*position + 1);
  printf("len is %d\n", n);
  if (n > kMaxLengthText)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR: length at %d is longer than %d characters\n", *position,
          kMaxLengthText);
  char copy[kMaxLengthText + 1];
  memcpy(copy, text + *position + 1, (size_t)n);
  copy[n] = '\0';
  printf("the string len is %s, len is %d\n", copy, n);
  *position = i;
  // A sign or a dot without digits converts to nothing; it is read as 0.
  double value = 0.0;
  if (sscanf(copy, "%lg", &value) != 1) value = 0.0;
  printf("len received is %f\n", value);
  if (value < 0) printf("Negative len was found %f\n", value);
  return value;
}

// ---- leaves ----------------------------------------------------------------

// The value of a label that starts with a digit: its leading decimal number,
// or -1 when that number does not fit in an int.
static int labelValue(const char *label) {
  long long value = 0;
  for (const char *c = label; *c >= '0' && *c <= '9'; c++) {
    value = value * 10 + (*c - '0');
    if (value > INT_MAX) return -1;
  }
  return (int)value;
}

// The leaf readers of both grammars: they differ only in whether a ":" ends
// the label and starts a length.
static treeNode *readLeaf(const char *text, int *position, int *nodeCounter, treeNode **leaves,
                          long long tableSize, bool weighted) {
  int start = *position;
  treeNode *leaf = newNode(nullptr, (*nodeCounter)++);
  printf("in get leaf, starting at %d, char %c\n", start, text[start]);
  int i = start;
  while (text[i] != '\0' && text[i] != '(' && text[i] != ')' && text[i] != ',' &&
         !(weighted && text[i] == ':'))
    i++;
  printf("found a delimiter %c at %d\n", text[i], i);
  if (i - start > kMaxLabel)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR: leaf label at %d is longer than %d characters\n", start,
          kMaxLabel);
  char label[kMaxLabel + 2];
  getStr(label, (int)sizeof label, text + start, i - start);
  printf("found leaf %s\n", label);
  int value = labelValue(label);
  if (value < 0 || value >= tableSize)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR: leaf %s is outside the leaf table of %lld entries\n", label,
          tableSize);
  leaf->val = value;
  leaves[value] = leaf;
  if (weighted) {
    if (text[i] == ':') leaf->len = toFloat(getLen(text, &i));
    printf("returning a leaf with id %d and val %d, len: %f \n", leaf->id, leaf->val,
           (double)leaf->len);
  } else {
    printf("returning a leaf with id %d and val %d \n", leaf->id, leaf->val);
  }
  *position = i;
  return leaf;
}

treeNode *getWeightedLeaf(const char *text, int *position, int *nodeCounter, treeNode **leaves,
                          long long tableSize) {
  return readLeaf(text, position, nodeCounter, leaves, tableSize, true);
}

treeNode *getLeaf(const char *text, int *position, int *nodeCounter, treeNode **leaves,
                  long long tableSize) {
  return readLeaf(text, position, nodeCounter, leaves, tableSize, false);
}

// ---- subtrees --------------------------------------------------------------

// The subtree readers of both grammars, `depth` levels below the outermost
// subtree read.  A child is held as pending until the "," or ")" after it
// attaches it, so an empty child or a second child before a "," would attach
// nothing or lose a child: both are refused.
static treeNode *readSubtree(const char *text, int *position, int *nodeCounter, treeNode **leaves,
                             long long tableSize, bool weighted, int depth) {
  treeNode *node = newNode(nullptr, (*nodeCounter)++);
  printf("entered insert subtree. Allocated a father with id %d\n", node->id);
  treeNode *pending = nullptr;
  while (text[*position] != ')') {
    char c = text[*position];
    printf("looking at char %d: %c\n", *position, c);
    if (c == ',') {
      if (pending == nullptr)
        fatal(EXIT_BAD_INPUT, "ERROR ERROR: empty child before the ',' at %d\n", *position);
      printf("found , inserting son with root id %d and val %d under father %d\n", pending->id,
             pending->val, node->id);
      (*position)++;
      addSon(node, pending);
      pending = nullptr;
      continue;
    }
    if (c != '(' && !(c >= '0' && c <= '9'))
      fatal(EXIT_LEAF_SON, "ERROR ERROR: invalid character %c\n", c);
    if (pending != nullptr)
      fatal(EXIT_BAD_INPUT, "ERROR ERROR: no ',' before the child that starts at %d\n", *position);
    if (c == '(') {
      if (depth >= kMaxNewickDepth)
        fatal(EXIT_BAD_INPUT, "ERROR ERROR: tree nested deeper than %d levels at %d\n",
              kMaxNewickDepth, *position);
      (*position)++;
      pending = readSubtree(text, position, nodeCounter, leaves, tableSize, weighted, depth + 1);
      printf("returnd to subtree loop after finding son %d. char now is %c\n", pending->id,
             text[*position]);
      if (weighted && text[*position] == ':') pending->len = toFloat(getLen(text, position));
    } else {
      printf("found a start of a name. inserting a leaf\n");
      pending = readLeaf(text, position, nodeCounter, leaves, tableSize, weighted);
    }
  }
  printf("exited from insertSubtree loop. char is now %c\n", text[*position]);
  if (pending == nullptr)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR: empty child before the ')' at %d\n", *position);
  addSon(node, pending);
  (*position)++;
  return node;
}

treeNode *insertWeightedSubtree(const char *text, int *position, int *nodeCounter,
                                treeNode **leaves, long long tableSize) {
  return readSubtree(text, position, nodeCounter, leaves, tableSize, true, 0);
}

treeNode *insertSubtree(const char *text, int *position, int *nodeCounter, treeNode **leaves,
                        long long tableSize) {
  return readSubtree(text, position, nodeCounter, leaves, tableSize, false, 0);
}

// ---- whole texts -----------------------------------------------------------

static treeNode *parseText(const char *text, int max_taxa, treeNode ***leafTable, int *nodeCounter,
                           bool weighted) {
  size_t length = strlen(text);
  if ((long long)length > kMaxNewickText)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR: tree text of %zu characters is too long\n", length);
  long long size = (long long)max_taxa + 4;
  if ((long long)length > size) size = (long long)length;
  printf("vec sizes is %lld\n", size);
  treeNode **leaves = (treeNode **)my_calloc((size_t)size, sizeof(treeNode *));
  *leafTable = leaves;
  printf("\n\nin parse Tree. Tree is %s\n\n", text);
  if (text[0] != '(') fatal(EXIT_BAD_INPUT, "ERROR ERROR: invalid tree %s\n", text);
  int position = 1;
  treeNode *root = readSubtree(text, &position, nodeCounter, leaves, size, weighted, 0);
  printf("\n\nthe tree read:\n");
  print_tree(root, 1);
  printf("\n\nnumber of nodes created %d\n", *nodeCounter);
  return root;
}

treeNode *parseTree(const char *text, int max_taxa, treeNode ***leafTable, int *nodeCounter) {
  return parseText(text, max_taxa, leafTable, nodeCounter, true);
}

treeNode *parseTreeOld(const char *text, int max_taxa, treeNode ***leafTable, int *nodeCounter) {
  return parseText(text, max_taxa, leafTable, nodeCounter, false);
}

// ---- tree files ------------------------------------------------------------

treeNode *readTree(const char *path, char **unused, treeNode ***leafTable, int *pn_taxa,
                   int *max_taxa, double *max_edgeLen, int *nodeCounter) {
  (void)unused;
  printf("IN readree for tree file %s\n", path);
  FILE *treeFile = openSeekableInputFile(path);
  if (treeFile == nullptr) fatal(EXIT_RUN_DONE, "open for %s failed\n", path);
  long size = fseek(treeFile, 0, SEEK_END) == 0 ? ftell(treeFile) : -1;
  if (size < 0) fatal(EXIT_BAD_INPUT, "ERROR ERROR: cannot tell the size of %s\n", path);
  printf("size for file %s: %ld\n", path, size);
  if (size > kMaxNewickText)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR: tree file %s of %ld bytes is too long\n", path, size);
  rewind(treeFile);

  // The line buffer has one byte more than a whole file and its terminator
  // need, so that every read can take at least one character and the end of
  // even an empty file is reached.
  char *line = (char *)malloc((size_t)size + 2);
  if (line == nullptr) fatal(EXIT_BAD_INPUT, "Malloc for buffer failed\n");
  char *text = (char *)malloc((size_t)size + 1);
  if (text == nullptr) fatal(EXIT_BAD_INPUT, "Malloc for tree failed\n");
  text[0] = '\0';
  size_t used = 0;
  while (!feof(treeFile)) {
    printf("Not feof\n");
    if (fgets(line, (int)size + 2, treeFile) == nullptr) {
      printf("EOF reached\n");
      assert(feof(treeFile));
      break;
    }
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
      printf("found a newline at the end\n");
      line[--length] = '\0';
    } else {
      printf("no newline at the end\n");
    }
    printf("Line read  %s\n", line);
    // A file that grows while it is read must not run past the text buffer.
    if (used + length > (size_t)size)
      fatal(EXIT_BAD_INPUT, "ERROR ERROR: tree file %s changed while it was read\n", path);
    memcpy(text + used, line, length + 1);
    used += length;
    printf("tree %s\n", text);
  }
  fclose(treeFile);
  free(line);
  printf("tree: %s\n", text);

  valid_tree(text, pn_taxa, max_taxa, max_edgeLen);
  treeNode *root = parseTree(text, *max_taxa, leafTable, nodeCounter);
  // The count of tokens includes the lengths of internal edges, which the leaf
  // count of valid_tree leaves out; it is reported, not compared.
  int n_species = 0;
  get_n_species(text, &n_species);
  printf("\n\n\nNumber of species is %d \n\n", n_species);
  free(text);
  return root;
}
