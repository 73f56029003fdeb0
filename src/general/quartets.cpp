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

// Parser states while the characters of a token go by.
enum tokenState { WANT_NUMBER, AFTER_SIGN, IN_DIGITS, STOPPED };

// The literal character the format wants after number k (0, 1, 2).
const char kSeparatorAfter[3] = {',', '|', ','};

// Magnitudes are kept up to one past the int range, enough to tell an
// out-of-range number and never overflowing.
constexpr int64_t kMagnitudeCap = (int64_t)INT_MAX + 2;

struct tokenParse {
  tokenState state;
  bool negative;
  int64_t magnitude;
  int converted;
};

void commitNumber(tokenParse *p, int sp[4]) {
  int64_t value = p->negative ? -p->magnitude : p->magnitude;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  sp[p->converted++] = (int)value;
  p->state = STOPPED;
}

// Feeds one character of the token to the parse.
inline void parseStep(tokenParse *p, int c, int sp[4]) {
  switch (p->state) {
    case STOPPED:
      return;
    case WANT_NUMBER:
      if (c == '+' || c == '-') {
        p->negative = (c == '-');
        p->magnitude = 0;
        p->state = AFTER_SIGN;
      } else if (isDigit(c)) {
        p->negative = false;
        p->magnitude = c - '0';
        p->state = IN_DIGITS;
      } else {
        p->state = STOPPED;
      }
      return;
    case AFTER_SIGN:
      if (isDigit(c)) {
        p->magnitude = c - '0';
        p->state = IN_DIGITS;
      } else {
        p->state = STOPPED;
      }
      return;
    case IN_DIGITS:
      if (isDigit(c)) {
        p->magnitude = p->magnitude * 10 + (c - '0');
        if (p->magnitude > kMagnitudeCap) p->magnitude = kMagnitudeCap;
        return;
      }
      commitNumber(p, sp);
      if (p->converted < 4 && c == kSeparatorAfter[p->converted - 1]) p->state = WANT_NUMBER;
      return;
  }
}

}  // namespace

int scanQuartetToken(FILE *file, int sp[4], quartetToken *token) {
  tokenParse p = {WANT_NUMBER, false, 0, 0};
  size_t length = 0;
  int c = getc_unlocked(file);
  while (c != EOF && isTokenSpace(c)) c = getc_unlocked(file);
  while (c != EOF && !isTokenSpace(c)) {
    if (length < kShownTokenChars) token->shown[length] = (char)c;
    length++;
    // A NUL ends the text the format sees; the rest of the token is skipped.
    if (c == 0) {
      if (p.state == IN_DIGITS) commitNumber(&p, sp);
      p.state = STOPPED;
    }
    parseStep(&p, c, sp);
    c = getc_unlocked(file);
  }
  if (p.state == IN_DIGITS) commitNumber(&p, sp);
  token->shown[length < kShownTokenChars ? length : kShownTokenChars] = '\0';
  token->length = length;
  token->converted = p.converted;
  if (p.converted == 4) return 1;
  return feof(file) ? 0 : -1;
}

int getQrt(qrtNode *q, FILE *file, int *maxEle) {
  quartetToken token;
  int status = scanQuartetToken(file, q->sp, &token);
  const char *more = token.length > kShownTokenChars ? "..." : "";
  if (status == 0) return 0;
  if (status < 0) {
    if (ferror(file))
      fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: reading the quartet file failed\n\n");
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: invalid quartet: %s%s\n\n", token.shown, more);
  }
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
