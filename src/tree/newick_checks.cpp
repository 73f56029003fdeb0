#include "tree/newick_checks.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "general/alloc.h"
#include "general/exit_codes.h"
#include "general/fatal.h"

static bool isDelimiter(char c) { return c == '(' || c == ')' || c == ','; }

// The leading decimal integer of `token` as atoi reads it (leading white space
// and a sign allowed, no digits giving 0), with a value beyond an int clamped to
// the nearest int instead of wrapping.
static int leadingInt(const char *token) {
  long value = strtol(token, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return (int)value;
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
    int fields = sscanf(token, "%d:%f", &taxon, &edgeLen);
    printf("Fields read %d, taxon %d\n", fields, taxon);
    if (taxonLen > 0)
      sscanf(token, "%d:%f", &taxon, &edgeLen);
    else
      sscanf(token, ":%f", &edgeLen);
  } else {
    printf("No length was supplied\n");
    taxon = leadingInt(token);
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
