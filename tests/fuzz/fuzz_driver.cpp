#include "fuzz_driver.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// ---- the allocation watch -------------------------------------------------
//
// While an input runs, every block the heap hands out to the thread that runs
// it is entered in a dense list, found again through a fixed open-addressing
// table (linear probing, deletion by shifting back), and leaves both when it
// is released, by any thread.  Neither allocates, so the hooks never call
// themselves, and ending an input costs in proportion to the blocks still
// held.  Other threads (a compressed file's reader) release what they
// allocate before they end, except what the C library keeps with a thread's
// cached stack, which must not be touched.
namespace {

constexpr int kSlotBits = 21;
constexpr size_t kSlots = (size_t)1 << kSlotBits;
constexpr size_t kMostHeld = kSlots / 2;
constexpr uint32_t kEmpty = UINT32_MAX;

struct heldBlock {
  uintptr_t at;
  size_t size;
};

// The tables live in memory of their own (mmap), which LeakSanitizer does
// not read: an address kept here must not count as a reference that keeps a
// leaked block reachable, nor cost every leak check a scan.
heldBlock *held;  // kMostHeld: the blocks held, in no order
size_t heldCount = 0;
uint32_t *slots;  // kSlots: an index into `held`, or kEmpty
bool overflowed = false;
std::atomic<bool> watching{false};
thread_local bool inputThread = false;
std::atomic_flag tableLock = ATOMIC_FLAG_INIT;

inline size_t slotOf(uintptr_t at) {
  return (size_t)(((uint64_t)at * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}

void lockTable() {
  while (tableLock.test_and_set(std::memory_order_acquire)) {
  }
}
void unlockTable() { tableLock.clear(std::memory_order_release); }

// The slot holding `at`, or kSlots.
size_t findSlot(uintptr_t at) {
  for (size_t k = slotOf(at);; k = (k + 1) & (kSlots - 1)) {
    if (slots[k] == kEmpty) return kSlots;
    if (held[slots[k]].at == at) return k;
  }
}

void enterBlock(uintptr_t at, size_t size) {
  if (heldCount >= kMostHeld) {
    overflowed = true;
    return;
  }
  size_t k = slotOf(at);
  while (slots[k] != kEmpty) k = (k + 1) & (kSlots - 1);
  held[heldCount] = {at, size};
  slots[k] = (uint32_t)heldCount++;
}

void removeBlock(uintptr_t at) {
  size_t k = findSlot(at);
  if (k == kSlots) return;  // allocated before the input began
  uint32_t index = slots[k];
  // Shift back every later entry of the run that may sit in the gap.
  size_t gap = k;
  for (size_t j = (k + 1) & (kSlots - 1); slots[j] != kEmpty; j = (j + 1) & (kSlots - 1)) {
    size_t home = slotOf(held[slots[j]].at);
    bool movable = gap <= j ? (home <= gap || home > j) : (home <= gap && home > j);
    if (movable) {
      slots[gap] = slots[j];
      gap = j;
    }
  }
  slots[gap] = kEmpty;
  // The last block of the list takes the freed place.
  size_t last = --heldCount;
  if (index != last) {
    held[index] = held[last];
    slots[findSlot(held[index].at)] = index;
  }
}

void onMalloc(const volatile void *at, size_t size) {
  if (!inputThread || !watching.load(std::memory_order_relaxed) || at == nullptr) return;
  lockTable();
  enterBlock((uintptr_t)at, size);
  unlockTable();
}

void onFree(const volatile void *at) {
  if (!watching.load(std::memory_order_relaxed) || at == nullptr) return;
  lockTable();
  removeBlock((uintptr_t)at);
  unlockTable();
}

heldBlock *releasing;  // kMostHeld

// Turns the watch off, empties the table and copies what it held into
// `releasing`; returns how many.
size_t takeHeld() {
  watching.store(false);
  lockTable();
  size_t n = heldCount;
  for (size_t i = 0; i < n; i++) {
    releasing[i] = held[i];
    for (size_t k = slotOf(held[i].at);; k = (k + 1) & (kSlots - 1))
      if (slots[k] == (uint32_t)i) {
        slots[k] = kEmpty;
        break;
      }
  }
  heldCount = 0;
  unlockTable();
  return n;
}

void *tableMemory(size_t bytes) {
  void *at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at == MAP_FAILED) {
    perror("fuzz driver: mmap");
    abort();
  }
  return at;
}

void makeTables() {
  held = (heldBlock *)tableMemory(kMostHeld * sizeof(heldBlock));
  releasing = (heldBlock *)tableMemory(kMostHeld * sizeof(heldBlock));
  slots = (uint32_t *)tableMemory(kSlots * sizeof(uint32_t));
  for (size_t k = 0; k < kSlots; k++) slots[k] = kEmpty;
}

// ---- files the input opened ---------------------------------------------

constexpr int kMostFiles = 64;
FILE *openedFiles[kMostFiles];
bool trackingFiles = false;

void noteOpened(FILE *file) {
  if (!trackingFiles || file == nullptr) return;
  for (FILE *&slot : openedFiles)
    if (slot == nullptr) {
      slot = file;
      return;
    }
  fprintf(stderr, "fuzz driver: more than %d files open at once\n", kMostFiles);
  abort();
}

void noteClosed(FILE *file) {
  for (FILE *&slot : openedFiles)
    if (slot == file) slot = nullptr;
}

// ---- the working directory ----------------------------------------------

std::string workDir;
bool warmingUp = false;

void emptyWorkDir() {
  DIR *dir = opendir(".");
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (struct dirent *entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  closedir(dir);
  for (const std::string &name : names) unlink(name.c_str());
}

void removeWorkDir() {
  if (workDir.empty()) return;
  emptyWorkDir();
  if (chdir("/") == 0) rmdir(workDir.c_str());
}

}  // namespace

// The readers' stdio calls, seen through the linker's --wrap (the fuzz
// targets are linked with it): each file opened while an input runs is noted
// until it is closed.
extern "C" {
FILE *__real_fopen(const char *path, const char *mode);
FILE *__real_fopen64(const char *path, const char *mode);
FILE *__real_fdopen(int fd, const char *mode);
FILE *__real_fopencookie(void *cookie, const char *mode, cookie_io_functions_t io);
int __real_fclose(FILE *file);

FILE *__wrap_fopen(const char *path, const char *mode) {
  FILE *file = __real_fopen(path, mode);
  noteOpened(file);
  return file;
}
FILE *__wrap_fopen64(const char *path, const char *mode) {
  FILE *file = __real_fopen64(path, mode);
  noteOpened(file);
  return file;
}
FILE *__wrap_fdopen(int fd, const char *mode) {
  FILE *file = __real_fdopen(fd, mode);
  noteOpened(file);
  return file;
}
FILE *__wrap_fopencookie(void *cookie, const char *mode, cookie_io_functions_t io) {
  FILE *file = __real_fopencookie(cookie, mode, io);
  noteOpened(file);
  return file;
}
int __wrap_fclose(FILE *file) {
  noteClosed(file);
  return __real_fclose(file);
}
}

// Releases a block the way it was allocated, as AddressSanitizer's record of
// its allocation names it: operator new's blocks with delete, the others
// with free.  A block the C library allocated for itself (a new thread's
// table of thread-local storage, which stays with the thread's cached stack)
// is left to it.
void releaseBlock(void *at) {
  void *trace[2];
  int thread = 0;
  size_t frames = __asan_get_alloc_stack(at, trace, 2, &thread);
  Dl_info info;
  if (frames == 2 && dladdr(trace[1], &info) != 0 && info.dli_fname != nullptr) {
    const char *file = strrchr(info.dli_fname, '/');
    file = file != nullptr ? file + 1 : info.dli_fname;
    if (strncmp(file, "libc.so", 7) == 0 || strncmp(file, "ld-linux", 8) == 0) return;
  }
  const char *name = nullptr;
  if (frames >= 1 && dladdr(trace[0], &info) != 0) name = info.dli_sname;
  if (name != nullptr && strncmp(name, "_Znw", 4) == 0)
    ::operator delete(at);
  else if (name != nullptr && strncmp(name, "_Zna", 4) == 0)
    ::operator delete[](at);
  else
    free(at);
}

void startFuzzProcess() {
  setFatalThrows(true);
  inputThread = true;
  // Standard output's buffer, and the time zone the runs print their times
  // in, are made once here rather than by the first input that needs them.
  printf("fuzz driver started\n");
  fflush(stdout);
  setenv("TZ", "UTC", 1);
  tzset();
  time_t now = time(nullptr);
  struct tm parts;
  localtime_r(&now, &parts);
  (void)localtime(&now);
  const char *base = getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tavrin-fuzz-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr || chdir(name.data()) != 0) {
    perror("fuzz driver: cannot make its working directory");
    abort();
  }
  workDir = name.data();
  atexit(removeWorkDir);
  makeTables();
  if (__sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) == 0) {
    fprintf(stderr, "fuzz driver: no room for its allocation hooks\n");
    abort();
  }
}

memoryFile makeMemoryFile(const char *name) {
  memoryFile file;
  file.fd = memfd_create(name, 0);
  if (file.fd < 0) {
    perror("fuzz driver: memfd_create");
    abort();
  }
  file.path = "/proc/self/fd/" + std::to_string(file.fd);
  return file;
}

void fillMemoryFile(const memoryFile &file, const uint8_t *data, size_t size) {
  if (ftruncate(file.fd, 0) != 0) abort();
  size_t done = 0;
  while (done < size) {
    ssize_t put = pwrite(file.fd, data + done, size - done, (off_t)done);
    if (put <= 0) abort();
    done += (size_t)put;
  }
}

std::vector<std::string> splitAtNul(const uint8_t *data, size_t size, size_t most) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0 && parts.size() < most)
      parts.emplace_back();
    else
      parts.back().push_back((char)data[i]);
  }
  return parts;
}

bool holdsNumberBetween(const uint8_t *data, size_t size, long long low, long long high) {
  for (size_t i = 0; i < size;) {
    if (data[i] < '0' || data[i] > '9') {
      i++;
      continue;
    }
    long long value = 0;
    bool past = false;  // the run is above `high`
    for (; i < size && data[i] >= '0' && data[i] <= '9'; i++) {
      int digit = data[i] - '0';
      if (!past && value > (high - digit) / 10) past = true;
      if (!past) value = value * 10 + digit;
    }
    if (!past && value > low) return true;
  }
  return false;
}

void beginInput() {
  srand(1);
  for (FILE *&slot : openedFiles) slot = nullptr;
  trackingFiles = true;
  overflowed = false;
  watching.store(!warmingUp);
}

void endInput(bool releaseHeld) {
  // Files first: closing a compressed file stops its thread, which may still
  // be using blocks of the input.
  for (FILE *&slot : openedFiles)
    if (slot != nullptr) {
      FILE *file = slot;
      slot = nullptr;
      __real_fclose(file);
    }
  trackingFiles = false;
  size_t n = takeHeld();
  if (overflowed) {
    fprintf(stderr, "fuzz driver: one input held more than %zu blocks at once\n", kMostHeld);
    abort();
  }
  if (releaseHeld && !warmingUp)
    for (size_t k = 0; k < n; k++) releaseBlock((void *)releasing[k].at);
  emptyWorkDir();
  fflush(stdout);
}

void beginWarmUp() {
  warmingUp = true;
  __lsan_disable();
}

void endWarmUp() {
  __lsan_enable();
  warmingUp = false;
}

void expectExit(int code, std::initializer_list<int> allowed, const char *what) {
  if (code < 0) return;
  for (int c : allowed)
    if (c == code) return;
  fprintf(stderr, "fuzz driver: %s ended with exit code %d\n", what, code);
  abort();
}

size_t releaseHeldBlocksOfSize(size_t size) {
  lockTable();
  size_t n = 0;
  for (size_t i = 0; i < heldCount; i++)
    if (held[i].size == size) releasing[n++] = held[i];
  unlockTable();
  for (size_t k = 0; k < n; k++) free((void *)releasing[k].at);
  return n;
}
