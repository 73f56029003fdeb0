#include "general/quartets.h"

#include <cstdint>
#include <cstdlib>

#include "general/alloc.h"
#include "general/exit_codes.h"
#include "general/fatal.h"

namespace {

// The C locale's white space, which delimits tokens.
inline bool isTokenSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The literal character the format wants after number k (0, 1, 2).
const char kSeparatorAfter[3] = {',', '|', ','};

// Magnitudes are kept up to one past the int range, enough to tell an
// out-of-range number and never overflowing.
constexpr int64_t kMagnitudeCap = (int64_t)INT_MAX + 2;

// The characters of one token, read one at a time from a file and kept for
// messages as far as they fit.
struct tokenReader {
  FILE *file;
  quartetToken *token;
  size_t length;
  int c;  // the current character: the token's next, or white space or EOF past its end
};

inline void advance(tokenReader *r) {
  if (r->length < kShownTokenChars) r->token->shown[r->length] = (char)r->c;
  r->length++;
  r->c = getc_unlocked(r->file);
}

}  // namespace

// The parse follows the format literally: an optional sign and at least one
// digit for each number, then the one separator the format wants.  Anything
// else, white space, EOF and a NUL (which ends the text the format sees)
// included, stops the parse; the rest of the token is then skipped.
int scanQuartetToken(FILE *file, int sp[4], quartetToken *token) {
  tokenReader r = {file, token, 0, getc_unlocked(file)};
  while (r.c != EOF && isTokenSpace(r.c)) r.c = getc_unlocked(file);
  int converted = 0;
  while (converted < 4) {
    bool negative = false;
    if (r.c == '+' || r.c == '-') {
      negative = r.c == '-';
      advance(&r);
    }
    if (!isDigit(r.c)) break;
    int64_t magnitude = 0;
    do {
      magnitude = magnitude * 10 + (r.c - '0');
      if (magnitude > kMagnitudeCap) magnitude = kMagnitudeCap;
      advance(&r);
    } while (isDigit(r.c));
    int64_t value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    sp[converted++] = (int)value;
    if (converted < 4) {
      if (r.c != kSeparatorAfter[converted - 1]) break;
      advance(&r);
    }
  }
  while (r.c != EOF && !isTokenSpace(r.c)) advance(&r);
  token->shown[r.length < kShownTokenChars ? r.length : kShownTokenChars] = '\0';
  token->length = r.length;
  if (converted == 4) return 1;
  return feof(file) ? 0 : -1;
}

int getQrt(qrtNode *q, FILE *file, int *maxEle) {
  quartetToken token;
  int status = scanQuartetToken(file, q->sp, &token);
  if (status == 0) return 0;
  // Only the messages need to know whether the shown token was cut.
  const char *more = token.length > kShownTokenChars ? "..." : "";
  if (status < 0)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: invalid quartet: %s%s\n\n", token.shown, more);
  for (int k = 0; k < 4; k++) {
    if (q->sp[k] < 0)
      fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: negative species id in quartet: %s%s\n\n",
            token.shown, more);
    if (q->sp[k] > kMaxSpeciesId)
      fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: species id above %d in quartet: %s%s\n\n",
            kMaxSpeciesId, token.shown, more);
  }
  for (int k = 0; k < 4; k++)
    if (q->sp[k] > *maxEle) *maxEle = q->sp[k];
  return 1;
}

void addElement2list(eleNode **list, int ele) {
  eleNode *e = (eleNode *)my_malloc(sizeof(eleNode));
  e->ele = ele;
  e->next = *list;
  *list = e;
}

int readQuartets(const char *fileName, qrtNode **quartets, eleNode **elements, int *maxEle) {
  FILE *file = fopen(fileName, "r");
  if (file == nullptr) fatal(EXIT_RUN_DONE, "open for %s failed\n", fileName);
  setvbuf(file, nullptr, _IOFBF, 1 << 20);

  qrtNode *head = (qrtNode *)my_malloc(sizeof(qrtNode));
  head->next = nullptr;
  // The first record is counted before it is read; an input without any
  // quartet would leave its ids unset, so it is refused here.
  if (!getQrt(head, file, maxEle))
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: no quartet in %s\n\n", fileName);
  int count = 1;
  qrtNode *last = head;
  qrtNode *spare = (qrtNode *)my_malloc(sizeof(qrtNode));
  while (getQrt(spare, file, maxEle)) {
    last->next = spare;
    last = spare;
    last->next = nullptr;
    spare = (qrtNode *)my_malloc(sizeof(qrtNode));
    count++;
    if (count % 1000000 == 0) printf("Read %ld quartets\n", (long)count);
  }
  free(spare);
  fclose(file);
  *quartets = head;
  printf("\n\n\nNumber of quartets is %d, max element %d\n\n", count, *maxEle);

  int *seen = (int *)my_calloc((size_t)*maxEle + 8, sizeof(int));
  for (qrtNode *q = head; q != nullptr; q = q->next)
    for (int k = 0; k < 4; k++)
      if (!seen[q->sp[k]]) {
        seen[q->sp[k]] = 1;
        addElement2list(elements, q->sp[k]);
      }
  free(seen);
  return count;
}
