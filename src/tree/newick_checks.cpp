#include "tree/newick_checks.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/alloc.h"
#include "base/exit_codes.h"
#include "base/fatal.h"

static bool isDelimiter(char c) { return c == '(' || c == ')' || c == ','; }

// Reads a decimal int at `text` as atoi and "%d" read it (leading white space
// and a sign allowed) and returns whether one was there; *end is left after
// it.  A number beyond an int reads as -1, like a token that names no taxon,
// so that it neither counts as a leaf nor sizes a leaf table.
static bool readInt(const char *text, int *value, const char **end) {
  char *after = nullptr;
  errno = 0;
  long number = strtol(text, &after, 10);
  *end = after;
  if (after == text) return false;
  *value = (errno == ERANGE || number > INT_MAX || number < INT_MIN) ? -1 : (int)number;
  return true;
}

// The pattern "%d:%f" read into taxon and edgeLen; returns the number of
// fields converted, a field that fails keeping its value.
static int readTaxonAndLength(const char *token, int *taxon, float *edgeLen) {
  const char *end;
  if (!readInt(token, taxon, &end)) return 0;
  if (*end != ':') return 1;
  return sscanf(end + 1, "%f", edgeLen) == 1 ? 2 : 1;
}

// Reads one token's taxon and edge length into the three figures.
static void readToken(const char *token, int *pn_taxa, int *max_taxa, double *max_edgeLen) {
  int taxon = -1;
  float edgeLen = -1.0f;
  printf("next match: %s\n", token);
  const char *colon = strchr(token, ':');
  if (colon != nullptr) {
    printf("a separator : was found\n");
    int taxonLen = (int)(colon - token);
    int lenLen = (int)strlen(token) - taxonLen;
    printf("taxon len is %d, lenlen is %d\n", taxonLen, lenLen);
    int fields = readTaxonAndLength(token, &taxon, &edgeLen);
    printf("Fields read %d, taxon %d\n", fields, taxon);
    // Reading a taxon again would give the same fields; a token that starts
    // with its ":" holds an edge length alone.
    if (taxonLen == 0) sscanf(token, ":%f", &edgeLen);
  } else {
    printf("No length was supplied\n");
    const char *end;
    if (!readInt(token, &taxon, &end)) taxon = 0;
  }
  if ((double)edgeLen > *max_edgeLen) *max_edgeLen = (double)edgeLen;
  if (taxon > *max_taxa) *max_taxa = taxon;
  if (taxon >= 0)
    ++*pn_taxa;
  else
    printf("found an internal node: %s\n", token);
  printf("word is %s, taxon %d, edgeLen %f, max_taxa %d\n", token, taxon, (double)edgeLen,
         *max_taxa);
}

// The private copy is as long as the text, so a text of any length is split
// whole; positions and the balance are kept wider than an int for the same
// reason.
int valid_tree(char *text, int *pn_taxa, int *max_taxa, double *max_edgeLen) {
  printf("\n\nat  valid tree for tree: %s\n", text);
  size_t length = strlen(text);
  if (length > 0 && text[length - 1] == ';') {
    printf("tree %s ends with ';'", text);
    text[--length] = '\0';
  }

  long long balance = 0;
  for (size_t i = 0; i < length; i++) {
    if (text[i] == '(') {
      balance++;
    } else if (text[i] == ')') {
      balance--;
      if (balance < 0)
        fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: invalid tree %s\n\nBalance %lld at pos %zu\n",
              text, balance, i);
    }
  }
  if (balance != 0)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: invalid tree %s\n\nBalance %lld at the end\n", text,
          balance);

  char *copy = (char *)my_malloc(length + 1);
  memcpy(copy, text, length + 1);
  printf("tree is %s, len %zu\n", copy, length);
  // Splitting at the delimiters, consecutive ones giving no empty token.
  size_t start = 0;
  for (size_t i = 0; i <= length; i++) {
    if (i < length && !isDelimiter(copy[i])) continue;
    if (i > start) {
      copy[i] = '\0';
      readToken(copy + start, pn_taxa, max_taxa, max_edgeLen);
    }
    start = i + 1;
  }
  free(copy);
  return 1;
}

int binary_root(const char *text) {
  printf("at binary tree, tree %s\n", text);
  long long depth = 1;
  int rootCommas = 0;
  int result = 1;
  size_t length = strlen(text);
  for (size_t i = 1; i + 1 < length; i++) {
    char c = text[i];
    printf("%c, bal %lld\n", c, depth);
    if (c == ')') {
      depth--;
      if (depth == 0) fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: invalid tree %s\n", text);
    } else if (c == ',') {
      if (depth == 1 && ++rootCommas > 1) {
        printf("Tree is not binary");
        result = 0;
      }
    } else if (c == '(') {
      depth++;
    }
  }
  if (depth != 1) fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: invalid tree %s\n", text);
  return result;
}

// Each counted token is printed straight from the text, so a token of any
// length is printed whole.
void get_n_species(const char *text, int *n_species) {
  size_t length = strlen(text);
  size_t start = 0;
  for (size_t i = 0; i < length; i++) {
    if (!isDelimiter(text[i])) continue;
    if (i > start) {
      printf("found species is ");
      fwrite(text + start, 1, i - start, stdout);
      printf("\n");
      ++*n_species;
    }
    start = i + 1;
  }
}
