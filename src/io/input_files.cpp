#include "io/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/exit_codes.h"
#include "base/fatal.h"

// How compressed text reaches its reader.  A worker thread reads the file
// with read(2) and inflates it into one of kChunks buffers of kChunkBytes;
// each full buffer goes to the back of a queue, the reader takes buffers from
// its front, copies them out through the FILE's read function and hands each
// back when it is empty.  The two meet only at buffer boundaries, so a lock is
// taken once a megabyte.  The worker never touches a FILE: the readers end the
// process with exit() at any moment, and exit() goes over every FILE while the
// worker may still be running.  The state lives on the heap and only fclose
// releases it, so exit() destroys no joinable thread.
namespace {

// Four buffers of 1 MiB let the worker run up to three megabytes ahead of
// the reader, which evens out the two threads' pace; the file is read 256 KiB
// at a time.
constexpr size_t kChunkBytes = (size_t)1 << 20;
constexpr int kChunks = 4;
constexpr size_t kReadBytes = (size_t)1 << 18;
// Quartet files and gene trees shrink to about 40% (gzip -6: 10^7 tavrin-sim
// quartets over 100 species from 116 to 47 MB, 20,000 coalescent gene trees
// over 200 species from 87 to 35 MB), so the text is taken as 5/2 the file.
constexpr int64_t kTypicalRatioTimesTwo = 5;

const unsigned char kMagic[2] = {0x1f, 0x8b};

// The size of the regular file under `fd`, or -1.
int64_t regularFileSize(int fd) {
  struct stat status;
  if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return status.st_size;
  return -1;
}

// ---- plain text with its first two bytes peeked ---------------------------

struct prefixedFile {
  FILE *rest;  // the file, past the peeked bytes
  unsigned char prefix[2];
  int given;  // the place of the next prefix byte: the prefix is prefix[given..1]
};

ssize_t prefixedRead(void *cookie, char *buffer, size_t size) {
  prefixedFile *p = (prefixedFile *)cookie;
  size_t n = 0;
  while (p->given < 2 && n < size) buffer[n++] = (char)p->prefix[p->given++];
  if (n == size) return (ssize_t)n;
  size_t got = fread(buffer + n, 1, size - n, p->rest);
  if (got == 0 && n == 0 && ferror(p->rest)) return -1;
  return (ssize_t)(n + got);
}

int prefixedClose(void *cookie) {
  prefixedFile *p = (prefixedFile *)cookie;
  int status = fclose(p->rest);
  delete p;
  return status;
}

// ---- compressed text --------------------------------------------------------

struct inflatedFile {
  std::string path;                  // for the messages
  int fd;                            // the file, past the two peeked bytes
  std::vector<unsigned char> ahead;  // the peeked bytes, inflated first
  std::vector<char> storage;         // kChunks buffers of kChunkBytes
  size_t used[kChunks];              // text bytes in each buffer

  std::mutex lock;
  std::condition_variable changed;
  std::deque<int> full;    // buffers the worker filled, in text order
  std::vector<int> empty;  // buffers the worker may fill
  bool finished = false;   // the worker queued its last buffer
  bool stop = false;       // fclose wants the worker to end
  std::string damage;      // when finished: what ended the text early, empty when nothing

  int current = -1;  // the buffer the reader copies from, -1 for none
  size_t at = 0;     // its next byte
  std::thread worker;
};

char *chunkAt(inflatedFile *f, int k) { return f->storage.data() + (size_t)k * kChunkBytes; }

// Waits for a buffer to fill; -1 when fclose wants the worker to end.
int takeEmpty(inflatedFile *f) {
  std::unique_lock<std::mutex> hold(f->lock);
  f->changed.wait(hold, [f] { return f->stop || !f->empty.empty(); });
  if (f->stop) return -1;
  int k = f->empty.back();
  f->empty.pop_back();
  return k;
}

void queueFull(inflatedFile *f, int k, size_t bytes) {
  std::lock_guard<std::mutex> hold(f->lock);
  f->used[k] = bytes;
  f->full.push_back(k);
  f->changed.notify_all();
}

// The message of a heap that gives zlib no room, in the words of an exhausted
// heap anywhere else (exit code 8 all the same).
std::string outOfMemory(const inflatedFile *f) {
  return std::string("ERROR RROR ERROR: Out of memory inflating the compressed file ") + f->path;
}

// The worker: every member of the file in turn, into the buffers.
void inflateAll(inflatedFile *f) {
  z_stream z;
  memset(&z, 0, sizeof z);
  std::string damage;
  int started = inflateInit2(&z, 16 + MAX_WBITS);
  if (started == Z_MEM_ERROR)
    damage = outOfMemory(f);
  else if (started != Z_OK)
    damage = std::string("ERROR ERROR ERROR: cannot inflate the compressed file ") + f->path;
  std::vector<unsigned char> input(kReadBytes > f->ahead.size() ? kReadBytes : f->ahead.size());
  memcpy(input.data(), f->ahead.data(), f->ahead.size());
  z.next_in = input.data();
  z.avail_in = (uInt)f->ahead.size();
  bool atEnd = false;
  // Reads more of the file once the input is used up, until some comes or
  // the file ends; a read error goes to `damage`.
  auto refill = [&]() {
    while (z.avail_in == 0 && !atEnd) {
      ssize_t got = read(f->fd, input.data(), input.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        damage = std::string("ERROR ERROR ERROR: cannot read the compressed file ") + f->path +
                 ": " + strerror(errno);
        atEnd = true;
        return;
      }
      if (got == 0) atEnd = true;
      z.next_in = input.data();
      z.avail_in = (uInt)got;
    }
  };
  int k = damage.empty() ? takeEmpty(f) : -1;
  if (k >= 0) {
    z.next_out = (Bytef *)chunkAt(f, k);
    z.avail_out = (uInt)kChunkBytes;
  }
  while (k >= 0) {
    if (z.avail_out == 0) {
      queueFull(f, k, kChunkBytes);
      if ((k = takeEmpty(f)) < 0) break;
      z.next_out = (Bytef *)chunkAt(f, k);
      z.avail_out = (uInt)kChunkBytes;
    }
    refill();
    if (!damage.empty()) break;
    int status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      // The member is whole, its CRC and length agree.  The file ends here
      // or holds another member.
      refill();
      if (!damage.empty() || z.avail_in == 0) break;
      if (z.next_in[0] != kMagic[0] || (z.avail_in > 1 && z.next_in[1] != kMagic[1])) {
        damage = std::string("ERROR ERROR ERROR: the compressed file ") + f->path +
                 " is damaged: data after its last member";
        break;
      }
      inflateReset(&z);
    } else if (status == Z_BUF_ERROR && z.avail_in == 0 && atEnd) {
      // No progress without more input, and there is none.
      damage =
          std::string("ERROR ERROR ERROR: the compressed file ") + f->path + " ends before its end";
      break;
    } else if (status == Z_MEM_ERROR) {
      // zlib takes its window from the heap at the first output.
      damage = outOfMemory(f);
      break;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      damage = std::string("ERROR ERROR ERROR: the compressed file ") + f->path +
               " is damaged: " + (z.msg != nullptr ? z.msg : "inflate failed");
      break;
    }
  }
  inflateEnd(&z);
  std::lock_guard<std::mutex> hold(f->lock);
  if (k >= 0) {
    // The text before the damage still reaches the reader.
    f->used[k] = kChunkBytes - z.avail_out;
    f->full.push_back(k);
  }
  f->damage = damage;
  f->finished = true;
  f->changed.notify_all();
}

ssize_t inflatedRead(void *cookie, char *buffer, size_t size) {
  inflatedFile *f = (inflatedFile *)cookie;
  while (true) {
    if (f->current >= 0 && f->at < f->used[f->current]) {
      size_t n = f->used[f->current] - f->at;
      if (n > size) n = size;
      memcpy(buffer, chunkAt(f, f->current) + f->at, n);
      f->at += n;
      return (ssize_t)n;
    }
    std::unique_lock<std::mutex> hold(f->lock);
    if (f->current >= 0) {
      f->empty.push_back(f->current);
      f->current = -1;
      f->changed.notify_all();
    }
    f->changed.wait(hold, [f] { return f->finished || !f->full.empty(); });
    if (!f->full.empty()) {
      f->current = f->full.front();
      f->full.pop_front();
      f->at = 0;
      continue;
    }
    if (f->damage.empty()) return 0;
    std::string message = f->damage;
    hold.unlock();
    fatal(EXIT_BAD_INPUT, "%s\n", message.c_str());
  }
}

int inflatedClose(void *cookie) {
  inflatedFile *f = (inflatedFile *)cookie;
  {
    std::lock_guard<std::mutex> hold(f->lock);
    f->stop = true;
    f->changed.notify_all();
  }
  f->worker.join();
  int status = close(f->fd);
  delete f;
  return status;
}

// What the peek found: the file's descriptor and the bytes read from it.
struct peekedFile {
  int fd;
  unsigned char bytes[2];
  int count;  // bytes read: 0 to 2
};

bool isCompressed(const peekedFile *p) {
  return p->count == 2 && p->bytes[0] == kMagic[0] && p->bytes[1] == kMagic[1];
}

// Opens `path` as fopen(path, "r") opens it and reads its first two bytes
// from the descriptor, so no FILE has read ahead of them.  Returns false,
// with errno as open left it, when the file cannot be opened.  A file that
// cannot be read (a directory) peeks as empty: its reads fail later, as
// without the peek.
bool peekFile(const char *path, peekedFile *p) {
  p->fd = open(path, O_RDONLY);
  if (p->fd < 0) return false;
  p->count = 0;
  while (p->count < 2) {
    ssize_t got = read(p->fd, p->bytes + p->count, (size_t)(2 - p->count));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    p->count += (int)got;
  }
  return true;
}

// The FILE for plain text.  A file that seeks is wound back and read from its
// first byte as fopen's FILE would read it; a pipe or a device gets the
// peeked bytes back through a FILE that gives them and then the rest.
FILE *openPlain(const char *path, peekedFile *p) {
  if (lseek(p->fd, 0, SEEK_SET) == 0) {
    FILE *file = fdopen(p->fd, "r");
    if (file == nullptr) close(p->fd);
    return file;
  }
  FILE *rest = fdopen(p->fd, "r");
  if (rest == nullptr) {
    close(p->fd);
    return nullptr;
  }
  if (p->count == 0) return rest;
  // The prefix is right-aligned: one peeked byte is prefix[1].
  prefixedFile *prefixed = new prefixedFile{rest, {0, 0}, 2 - p->count};
  for (int k = 0; k < p->count; k++) prefixed->prefix[2 - p->count + k] = p->bytes[k];
  cookie_io_functions_t io = {prefixedRead, nullptr, nullptr, prefixedClose};
  FILE *file = fopencookie(prefixed, "r", io);
  if (file == nullptr) fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: cannot open %s\n", path);
  return file;
}

FILE *startInflating(const char *path, const peekedFile *p, int64_t *sizeHint) {
  inflatedFile *f = new inflatedFile;
  f->path = path;
  f->fd = p->fd;
  f->ahead.assign(p->bytes, p->bytes + 2);
  if (sizeHint != nullptr) {
    int64_t size = regularFileSize(f->fd);
    *sizeHint = size < 0 ? -1 : size * kTypicalRatioTimesTwo / 2;
  }
  f->storage.resize((size_t)kChunks * kChunkBytes);
  for (int k = 0; k < kChunks; k++) f->empty.push_back(kChunks - 1 - k);
  try {
    f->worker = std::thread(inflateAll, f);
  } catch (const std::system_error &e) {
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: no thread to read the compressed file %s (%s)\n",
          path, e.what());
  }
  cookie_io_functions_t io = {inflatedRead, nullptr, nullptr, inflatedClose};
  FILE *file = fopencookie(f, "r", io);
  if (file == nullptr)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: cannot open the compressed file %s\n", path);
  return file;
}

// ---- text in memory, for readers that seek ----------------------------------

struct memoryFile {
  std::string text;
  size_t at = 0;
};

ssize_t memoryRead(void *cookie, char *buffer, size_t size) {
  memoryFile *m = (memoryFile *)cookie;
  size_t n = m->at < m->text.size() ? m->text.size() - m->at : 0;
  if (n > size) n = size;
  memcpy(buffer, m->text.data() + m->at, n);
  m->at += n;
  return (ssize_t)n;
}

int memorySeek(void *cookie, off64_t *offset, int whence) {
  memoryFile *m = (memoryFile *)cookie;
  off64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? (off64_t)m->at
                                      : (off64_t)m->text.size();
  off64_t to = base + *offset;
  if (to < 0) {
    errno = EINVAL;
    return -1;
  }
  m->at = (size_t)to;
  *offset = to;
  return 0;
}

int memoryClose(void *cookie) {
  delete (memoryFile *)cookie;
  return 0;
}

// Appends the rest of `file` to *text.  Returns 0, or the errno of a failed
// read.
int readRest(FILE *file, std::string *text) {
  char block[1 << 16];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file)) > 0) text->append(block, got);
  if (!ferror(file)) return 0;
  return errno != 0 ? errno : EIO;
}

}  // namespace

int readWholeInput(const char *path, std::string *text, bool *opened) {
  text->clear();
  FILE *file = openInputFile(path, nullptr);
  *opened = file != nullptr;
  if (file == nullptr) return errno;
  int error = readRest(file, text);
  fclose(file);
  return error;
}

FILE *openInputFile(const char *path, int64_t *sizeHint) {
  peekedFile p;
  if (!peekFile(path, &p)) return nullptr;
  if (isCompressed(&p)) return startInflating(path, &p, sizeHint);
  if (sizeHint != nullptr) *sizeHint = regularFileSize(p.fd);
  return openPlain(path, &p);
}

FILE *openSeekableInputFile(const char *path) {
  peekedFile p;
  if (!peekFile(path, &p)) return nullptr;
  if (!isCompressed(&p)) return openPlain(path, &p);
  FILE *file = startInflating(path, &p, nullptr);
  memoryFile *m = new memoryFile;
  readRest(file, &m->text);
  fclose(file);
  cookie_io_functions_t io = {memoryRead, nullptr, memorySeek, memoryClose};
  FILE *memory = fopencookie(m, "r", io);
  if (memory == nullptr) fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: cannot open %s\n", path);
  return memory;
}
