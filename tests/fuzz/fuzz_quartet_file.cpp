// The quartet file reader through readQuartets, on a file holding the input:
// plain text or, by its first two bytes, gzip-compressed text.  A valid file
// must give records whose counts add up to the tokens read, ids within the
// largest id, and one element per distinct id.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "base/exit_codes.h"
#include "fuzz_driver.h"
#include "io/quartets.h"

namespace {

memoryFile input;

// The reader's records come from blocks of this many bytes that live until
// the process ends (io/quartets.cpp: 32,767 records and 16 bytes to
// align them).  A change there shows here as a leak.
constexpr size_t kRecordBlockBytes = 32767 * sizeof(qrtNode) + 16;

void readInput() {
  qrtNode *quartets = nullptr;
  eleNode *elements = nullptr;
  int maxEle = -1;
  int64_t count = readQuartets(input.path.c_str(), &quartets, &elements, &maxEle);
  int64_t counted = 0;
  std::unordered_set<int> ids;
  for (const qrtNode *q = quartets; q != nullptr; q = q->next) {
    counted += q->count;
    for (int k = 0; k < 4; k++) {
      if (q->sp[k] < 0 || q->sp[k] > maxEle) abort();
      ids.insert(q->sp[k]);
    }
  }
  if (counted != count || count <= 0) abort();
  size_t listed = 0;
  while (elements != nullptr) {
    eleNode *next = elements->next;
    if (ids.count(elements->ele) == 0) abort();
    free(elements);
    elements = next;
    listed++;
  }
  if (listed != ids.size()) abort();
  releaseHeldBlocksOfSize(kRecordBlockBytes);
}

// Larger ids are passed over (fuzz_driver.h): the element list's table has
// an entry for every id up to the largest, and beyond 10^4 its megabytes only
// slowed the target down.  Ids beyond kMaxSpeciesId, which the reader
// refuses, still go; compressed text goes as it is.
constexpr long long kMostId = 10000;

void runBytes(const uint8_t *data, size_t size) {
  if (holdsNumberBetween(data, size, kMostId, kMaxSpeciesId)) return;
  fillMemoryFile(input, data, size);
  int code = runInput(readInput);
  expectExit(code, {EXIT_BAD_INPUT}, "readQuartets");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startFuzzProcess();
  input = makeMemoryFile("quartets");
  beginWarmUp();
  // A plain and a compressed file first, so that what lives as long as the
  // process (a reading thread's stack) is made outside any input.
  const char plain[] = "1,2|3,4\n1,2|3,4\n5,6|7,8\n";
  runBytes((const uint8_t *)plain, strlen(plain));
  static const uint8_t packed[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                                   0x33, 0xd4, 0x31, 0xaa, 0x31, 0xd6, 0x31, 0xe1, 0x02, 0x00,
                                   0x28, 0x86, 0xfe, 0xd9, 0x08, 0x00, 0x00, 0x00};
  runBytes(packed, sizeof packed);
  endWarmUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  runBytes(data, size);
  return 0;
}
