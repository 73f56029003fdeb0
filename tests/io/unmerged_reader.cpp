// The unmerged quartet reader, the tests' reference for readQuartets.
#include "io/unmerged_reader.h"

#include <cstdio>
#include <cstdlib>

#include "base/alloc.h"
#include "base/exit_codes.h"
#include "base/fatal.h"
#include "io/input_files.h"
#include "io/quartets.h"

int64_t readQuartetsUnmerged(const char *fileName, qrtNode **quartets, eleNode **elements,
                             int *maxEle) {
  FILE *file = openInputFile(fileName, nullptr);
  if (file == nullptr) fatal(EXIT_RUN_DONE, "open for %s failed\n", fileName);
  setvbuf(file, nullptr, _IOFBF, 1 << 20);

  qrtNode *head = (qrtNode *)my_malloc(sizeof(qrtNode));
  head->next = nullptr;
  head->count = 1;
  // The first record is counted before it is read; an input without any
  // quartet would leave its ids unset, so it is refused here.
  if (!getQrt(head, file, maxEle))
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: no quartet in %s\n\n", fileName);
  int64_t count = 1;
  qrtNode *last = head;
  qrtNode *spare = (qrtNode *)my_malloc(sizeof(qrtNode));
  while (getQrt(spare, file, maxEle)) {
    last->next = spare;
    last = spare;
    last->next = nullptr;
    last->count = 1;
    spare = (qrtNode *)my_malloc(sizeof(qrtNode));
    count++;
    if (count % 1000000 == 0) printf("Read %ld quartets\n", (long)count);
  }
  free(spare);
  fclose(file);
  *quartets = head;
  printf("\n\n\nNumber of quartets is %lld, max element %d\n\n", (long long)count, *maxEle);

  listQuartetElements(head, *maxEle, elements);
  return count;
}
