#include "io/quartets.h"

#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "base/alloc.h"
#include "base/exit_codes.h"
#include "base/fatal.h"
#include "io/input_files.h"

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

// ---- the merging reader ----------------------------------------------------
//
// Records come from a pool of large blocks, in the order they are made, so the
// k-th record made is the k-th distinct quartet of the file and the list is
// the pool in order.  Records are never released one by one; the pool lives
// as long as the process.
//
// The distinct records seen so far are found again through a hash table of
// bucket heads beside the records: heads[b] is the number of the newest record
// of bucket b, and a record's `readerLink` the number of the next older one.
// The table doubles when it holds one and a half records a bucket, and goes
// once reading ends, before anything else is allocated, so it adds nothing to
// the peak of a run whose level tables outweigh it.  Once reading ends, the
// `next` fields are set to the list order.
namespace {

// A block with its allocation's header and the skip to a record boundary
// fills 1 MiB of whole pages.
constexpr size_t kPoolBlock = 32767;
constexpr uint32_t kNoLink = UINT32_MAX;

struct recordPool {
  std::vector<qrtNode *> blocks;
  size_t used = 0;  // records made
};

// Every block the readers have allocated, as allocated, for
// releaseQuartetRecords.
std::vector<char *> &allBlocks() {
  static std::vector<char *> blocks;
  return blocks;
}

inline qrtNode *recordAt(const recordPool *pool, size_t index) {
  return pool->blocks[index / kPoolBlock] + index % kPoolBlock;
}

// A block starts on a record boundary of memory, so that no record straddles
// two cache lines.
qrtNode *newRecord(recordPool *pool) {
  if (pool->used % kPoolBlock == 0) {
    char *block = (char *)my_malloc(kPoolBlock * sizeof(qrtNode) + 16);
    allBlocks().push_back(block);
    uintptr_t skip = (sizeof(qrtNode) - (uintptr_t)block % sizeof(qrtNode)) % sizeof(qrtNode);
    pool->blocks.push_back((qrtNode *)(block + skip));
  }
  return recordAt(pool, pool->used++);
}

inline uint64_t quartetHash(const int sp[4]) {
  uint64_t x = ((uint64_t)(uint32_t)sp[0] << 32) | (uint32_t)sp[1];
  uint64_t y = ((uint64_t)(uint32_t)sp[2] << 32) | (uint32_t)sp[3];
  uint64_t h = x * 0x9E3779B97F4A7C15ull ^ (y + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 31;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}

inline bool sameQuartet(const int a[4], const int b[4]) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

struct recordTable {
  recordPool pool;
  std::vector<uint32_t> heads;  // bucket -> its newest record's number; kNoLink when empty
  uint64_t mask = 0;            // heads.size() - 1, a power of two less one
  uint32_t countCap = 0;
  // Records that continue a full record, by the quartet's first record, in
  // the order they were made.
  std::unordered_map<const qrtNode *, std::vector<qrtNode *>> continued;
};

inline qrtNode *linked(const recordTable *t, uint32_t index) {
  return index == kNoLink ? nullptr : recordAt(&t->pool, index);
}

// Returns the record of `sp` or null.
inline qrtNode *findRecord(const recordTable *t, const int sp[4], uint64_t h) {
  for (qrtNode *r = linked(t, t->heads[h & t->mask]); r != nullptr; r = linked(t, r->readerLink))
    if (sameQuartet(r->sp, sp)) return r;
  return nullptr;
}

// Gives the table `buckets` buckets (a power of two) and enters every record
// again.  The old heads go first, so the two never live at once.
void rebuildTable(recordTable *t, size_t buckets) {
  std::vector<uint32_t>().swap(t->heads);
  t->heads.assign(buckets, kNoLink);
  t->mask = buckets - 1;
  for (size_t i = 0; i < t->pool.used; i++) {
    qrtNode *r = recordAt(&t->pool, i);
    uint32_t &head = t->heads[quartetHash(r->sp) & t->mask];
    r->readerLink = head;
    head = (uint32_t)i;
  }
}

// Makes the record for a quartet not seen before and puts it in front of its
// bucket's chain.
void addRecord(recordTable *t, const int sp[4], uint64_t h) {
  size_t index = t->pool.used;
  if (index >= (size_t)kNoLink)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: more than %u distinct quartets\n\n", kNoLink);
  qrtNode *q = newRecord(&t->pool);
  for (int k = 0; k < 4; k++) q->sp[k] = sp[k];
  q->count = 1;
  q->next = nullptr;
  uint32_t &head = t->heads[h & t->mask];
  q->readerLink = head;
  head = (uint32_t)index;
  size_t buckets = t->heads.size();
  if (t->pool.used > buckets + buckets / 2) rebuildTable(t, 2 * buckets);
}

// Adds one copy to the quartet whose first record is `first`: to the last
// record of the quartet, or to a new record after it once that one is full.
void addCopy(recordTable *t, qrtNode *first) {
  if (first->count < t->countCap) {
    first->count++;
    return;
  }
  std::vector<qrtNode *> &more = t->continued[first];
  if (!more.empty() && more.back()->count < t->countCap) {
    more.back()->count++;
    return;
  }
  qrtNode *q = (qrtNode *)my_malloc(sizeof(qrtNode));
  allBlocks().push_back((char *)q);
  for (int k = 0; k < 4; k++) q->sp[k] = first->sp[k];
  q->count = 1;
  q->readerLink = kNoLink;
  q->next = nullptr;
  more.push_back(q);
}

// Links the records in the order they were made, a full record's
// continuations right after it; returns the head.
qrtNode *linkRecords(recordTable *t) {
  qrtNode **tail = nullptr;
  qrtNode *head = recordAt(&t->pool, 0);
  for (size_t i = 0; i < t->pool.used; i++) {
    qrtNode *q = recordAt(&t->pool, i);
    if (tail != nullptr) *tail = q;
    tail = &q->next;
    if (!t->continued.empty()) {
      auto found = t->continued.find(q);
      if (found != t->continued.end())
        for (qrtNode *more : found->second) {
          *tail = more;
          tail = &more->next;
        }
    }
  }
  *tail = nullptr;
  return head;
}

}  // namespace

int64_t readQuartetsCapped(const char *fileName, qrtNode **quartets, eleNode **elements,
                           int *maxEle, uint32_t countCap) {
  int64_t size = -1;
  FILE *file = openInputFile(fileName, &size);
  if (file == nullptr) fatal(EXIT_RUN_DONE, "open for %s failed\n", fileName);
  setvbuf(file, nullptr, _IOFBF, 1 << 20);

  recordTable table;
  table.countCap = countCap;
  // The table starts at the size the file would need if every 32 bytes held
  // a new quartet (most files hold 15 to 20 bytes a token, so few grow it
  // much), within 1,024 and 2^23 heads: growing means entering every record
  // again, which on a large file costs more than the reading.
  size_t buckets = 1024;
  if (size > 0)
    while (buckets < ((size_t)1 << 23) && buckets * 32 < (size_t)size) buckets *= 2;
  rebuildTable(&table, buckets);
  // Tokens are read kAhead ahead of their lookup, which then finds their
  // bucket head and first record in cache: when a token is read its head is
  // fetched, and half-way to its lookup the record the head names.  The
  // table may grow in between; a fetch is only a hint.  A token's lines and
  // refusals come as it is read, as without the wait.
  constexpr int kAhead = 64;
  struct pendingToken {
    qrtNode q;
    uint64_t h;
  } pending[kAhead];
  int64_t count = 0;
  int64_t looked = 0;
  bool more = true;
  while (true) {
    while (more && count - looked < kAhead) {
      pendingToken *p = &pending[count % kAhead];
      more = getQrt(&p->q, file, maxEle) != 0;
      if (!more) break;
      p->h = quartetHash(p->q.sp);
      __builtin_prefetch(&table.heads[p->h & table.mask]);
      count++;
      if (count % 1000000 == 0) printf("Read %ld quartets\n", (long)count);
    }
    if (looked == count) break;
    if (looked + kAhead / 2 < count) {
      const pendingToken *p = &pending[(looked + kAhead / 2) % kAhead];
      uint32_t first = table.heads[p->h & table.mask];
      if (first != kNoLink) __builtin_prefetch(recordAt(&table.pool, first));
    }
    // And a quarter of the way from it, the second record of the chain.
    if (looked + kAhead / 4 < count) {
      const pendingToken *p = &pending[(looked + kAhead / 4) % kAhead];
      uint32_t first = table.heads[p->h & table.mask];
      if (first != kNoLink) {
        uint32_t second = recordAt(&table.pool, first)->readerLink;
        if (second != kNoLink) __builtin_prefetch(recordAt(&table.pool, second));
      }
    }
    pendingToken *p = &pending[looked % kAhead];
    qrtNode *found = findRecord(&table, p->q.sp, p->h);
    if (found == nullptr)
      addRecord(&table, p->q.sp, p->h);
    else
      addCopy(&table, found);
    looked++;
  }
  std::vector<uint32_t>().swap(table.heads);
  if (count == 0) fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: no quartet in %s\n\n", fileName);
  fclose(file);
  qrtNode *head = linkRecords(&table);
  *quartets = head;
  printf("\n\n\nNumber of quartets is %lld, max element %d\n\n", (long long)count, *maxEle);

  listQuartetElements(head, *maxEle, elements);
  return count;
}

void listQuartetElements(const qrtNode *quartets, int maxEle, eleNode **elements) {
  int *seen = (int *)my_calloc((size_t)maxEle + 8, sizeof(int));
  for (const qrtNode *q = quartets; q != nullptr; q = q->next)
    for (int k = 0; k < 4; k++)
      if (!seen[q->sp[k]]) {
        seen[q->sp[k]] = 1;
        addElement2list(elements, q->sp[k]);
      }
  free(seen);
}

void releaseQuartetRecords() {
  for (char *block : allBlocks()) free(block);
  std::vector<char *>().swap(allBlocks());
}

int64_t readQuartets(const char *fileName, qrtNode **quartets, eleNode **elements, int *maxEle) {
  return readQuartetsCapped(fileName, quartets, elements, maxEle, UINT32_MAX);
}
