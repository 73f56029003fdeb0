// The input file opener: random texts in every form a file can hold them
// (plain, one gzip member, several, empty members, a plain first byte 0x1f),
// from files and through pipes, read back against the text; plain files as
// fopen gives them; damaged compressed files, which end the process where the
// reader meets the damage.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "io/gzip_text.h"
#include "io/input_files.h"
#include "records.h"
#include "test_util.h"
#include "tree/newick_parser.h"

namespace {

constexpr size_t kMiB = (size_t)1 << 20;

// Quartet lines with, now and then, any byte at all (0x1f, 0x8b and NUL
// included).
std::string randomText(std::mt19937 *rng, size_t length) {
  std::string text;
  std::uniform_int_distribution<int> id(0, 999), byte(0, 255), odds(0, 99);
  while (text.size() < length) {
    if (odds(*rng) < 3) {
      text += (char)byte(*rng);
    } else {
      text += std::to_string(id(*rng)) + "," + std::to_string(id(*rng)) + "|" +
              std::to_string(id(*rng)) + "," + std::to_string(id(*rng)) + "\n";
    }
  }
  text.resize(length);
  return text;
}

enum textForm { kPlain, kPlainFirstByte1f, kOneMember, kSeveralMembers, kEmptyMembers };
const char *const kFormNames[] = {"plain", "plain, first byte 0x1f", "one member",
                                  "several members", "several members, some empty"};

// The bytes of a file that holds `text` in `form`; kPlainFirstByte1f first
// makes the text start with 0x1f and a byte other than 0x8b.
std::string fileBytes(std::string *text, textForm form, std::mt19937 *rng) {
  if (text->size() >= 2 && (unsigned char)(*text)[0] == 0x1f) (*text)[0] = '#';
  if (form == kPlain) return *text;
  if (form == kPlainFirstByte1f) {
    if (text->size() >= 1) (*text)[0] = '\x1f';
    if (text->size() >= 2 && (unsigned char)(*text)[1] == 0x8b) (*text)[1] = '\x8a';
    return *text;
  }
  if (form == kOneMember) return gzipText(*text, std::uniform_int_distribution<int>(1, 9)(*rng));
  std::vector<size_t> cuts = {0, text->size()};
  int pieces = std::uniform_int_distribution<int>(2, 5)(*rng);
  for (int k = 1; k < pieces; k++)
    cuts.push_back(std::uniform_int_distribution<size_t>(0, text->size())(*rng));
  if (form == kEmptyMembers) cuts.insert(cuts.end(), {0, text->size(), cuts.back()});
  std::sort(cuts.begin(), cuts.end());
  std::string bytes;
  for (size_t k = 0; k + 1 < cuts.size(); k++)
    bytes += gzipText(text->substr(cuts[k], cuts[k + 1] - cuts[k]));
  return bytes;
}

// Reads `file` to its end in a random mix of getc and freads of any size.
std::string readAll(FILE *file, std::mt19937 *rng) {
  std::string got;
  std::vector<char> block(3 * kMiB);
  std::uniform_int_distribution<int> how(0, 3);
  while (true) {
    int way = how(*rng);
    if (way == 0) {
      int c = getc(file);
      if (c == EOF) break;
      got += (char)c;
    } else {
      size_t want = way == 1 ? 7 : way == 2 ? 70000 : block.size();
      size_t n = fread(block.data(), 1, want, file);
      got.append(block.data(), n);
      if (n < want) break;
    }
  }
  return got;
}

// A pipe that a thread of its own fills with `bytes`, and its path.
struct filledPipe {
  int fds[2];
  std::thread writer;
  std::string path;
  explicit filledPipe(const std::string &bytes) {
    if (pipe(fds) != 0) abort();
    signal(SIGPIPE, SIG_IGN);
    path = "/dev/fd/" + std::to_string(fds[0]);
    writer = std::thread([this, bytes] {
      size_t at = 0;
      while (at < bytes.size()) {
        ssize_t n = write(fds[1], bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += (size_t)n;
      }
      close(fds[1]);
    });
  }
  // A reader that stopped early leaves the writer to fail on the closed pipe.
  ~filledPipe() {
    close(fds[0]);
    writer.join();
  }
};

TEST(openInputFile, GivesTheTextOfEveryFormFromFilesAndPipes) {
  std::mt19937 rng(7);
  scratchDir dir;
  std::vector<size_t> lengths = {0, 1, 2, 3, 1000, kMiB, kMiB + 1, 3 * kMiB + 12345};
  for (int k = 0; k < 24; k++)
    lengths.push_back(std::uniform_int_distribution<size_t>(0, 200000)(rng));
  for (size_t length : lengths)
    for (int form = kPlain; form <= kEmptyMembers; form++)
      for (bool throughPipe : {false, true}) {
        std::string text = randomText(&rng, length);
        std::string bytes = fileBytes(&text, (textForm)form, &rng);
        SCOPED_TRACE(std::string(kFormNames[form]) + ", " + std::to_string(length) +
                     " bytes of text" + (throughPipe ? ", through a pipe" : ""));
        std::string name = dir.file("in");
        writeFile(name, bytes);
        int64_t hint = 0;
        std::string got;
        if (throughPipe) {
          filledPipe p(bytes);
          FILE *file = openInputFile(p.path.c_str(), &hint);
          ASSERT_NE(file, nullptr);
          got = readAll(file, &rng);
          EXPECT_TRUE(feof(file) && !ferror(file));
          EXPECT_EQ(fclose(file), 0);
          EXPECT_EQ(hint, -1);
        } else {
          FILE *file = openInputFile(name.c_str(), &hint);
          ASSERT_NE(file, nullptr);
          got = readAll(file, &rng);
          EXPECT_TRUE(feof(file) && !ferror(file));
          EXPECT_EQ(fclose(file), 0);
          int64_t size = (int64_t)bytes.size();
          EXPECT_EQ(hint, form >= kOneMember ? size * 5 / 2 : size);
        }
        ASSERT_EQ(got.size(), text.size());
        EXPECT_TRUE(got == text);
      }
}

// How reading a FILE with getc went: the bytes, then the end and error flags.
struct readTrace {
  std::string bytes;
  bool atEnd, failed;
  int error;
  bool operator==(const readTrace &o) const {
    return bytes == o.bytes && atEnd == o.atEnd && failed == o.failed && error == o.error;
  }
};

readTrace traceReads(FILE *file) {
  readTrace t;
  errno = 0;
  int c;
  while ((c = getc(file)) != EOF) t.bytes += (char)c;
  t.atEnd = feof(file) != 0;
  t.failed = ferror(file) != 0;
  t.error = errno;
  // A second read after the end or the error, as a token reader makes.
  if (getc(file) != EOF) t.bytes += "<more>";
  return t;
}

// A plain file is the FILE fopen gives, with its descriptor, and reads as it
// reads: an empty file, a lone 0x1f, a directory, a missing file; a first
// byte 0x1f before another byte comes through a FILE of its own.
TEST(openInputFile, PlainFilesReadAsFopenReadsThem) {
  scratchDir dir;
  writeFile(dir.file("empty"), "");
  writeFile(dir.file("one"), "\x1f");
  writeFile(dir.file("text"), "1,2|3,4\n");
  writeFile(dir.file("magic-first"),
            "\x1f"
            "1,2|3,4\n");
  mkdir(dir.file("directory").c_str(), 0755);
  for (const char *name : {"empty", "one", "text", "magic-first", "directory"}) {
    SCOPED_TRACE(name);
    std::string path = dir.file(name);
    FILE *plain = fopen(path.c_str(), "r");
    int64_t hint = 0;
    FILE *file = openInputFile(path.c_str(), &hint);
    ASSERT_NE(file, nullptr);
    if (strcmp(name, "magic-first") != 0) {
      EXPECT_GE(fileno(file), 0);
    }
    struct stat status;
    stat(path.c_str(), &status);
    EXPECT_EQ(hint, S_ISREG(status.st_mode) ? (int64_t)status.st_size : -1);
    EXPECT_TRUE(traceReads(file) == traceReads(plain));
    fclose(file);
    fclose(plain);
  }
  errno = 0;
  EXPECT_EQ(openInputFile(dir.file("missing").c_str(), nullptr), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// Readers that seek get the text and its size, whatever the form.
TEST(openSeekableInputFile, SeeksInTheText) {
  std::mt19937 rng(3);
  scratchDir dir;
  for (int form = kPlain; form <= kEmptyMembers; form++) {
    SCOPED_TRACE(kFormNames[form]);
    std::string text = randomText(&rng, 150000);
    writeFile(dir.file("in"), fileBytes(&text, (textForm)form, &rng));
    FILE *file = openSeekableInputFile(dir.file("in").c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fseek(file, 0, SEEK_END), 0);
    EXPECT_EQ(ftell(file), (long)text.size());
    rewind(file);
    EXPECT_TRUE(readAll(file, &rng) == text);
    fclose(file);
  }
}

// fclose before the end stops the inflating thread, which may be waiting for
// a free buffer or for more of a pipe.
TEST(openInputFile, ClosingBeforeTheEndStopsTheInflating) {
  std::mt19937 rng(5);
  scratchDir dir;
  std::string bytes = gzipText(randomText(&rng, 9 * kMiB));
  writeFile(dir.file("in"), bytes);
  for (size_t read : {(size_t)0, (size_t)1, 6 * kMiB}) {
    FILE *file = openInputFile(dir.file("in").c_str(), nullptr);
    std::vector<char> block(read + 1);
    EXPECT_EQ(fread(block.data(), 1, read, file), read);
    EXPECT_EQ(fclose(file), 0);
  }
  filledPipe p(bytes.substr(0, 2 * kMiB));
  FILE *file = openInputFile(p.path.c_str(), nullptr);
  EXPECT_EQ(getc(file) == EOF, false);
  EXPECT_EQ(fclose(file), 0);
}

// Damage in the second of two members: the first member's text, and as much
// of the second's as came before the damage, reach the reader, then the
// message (on standard output, as tavrin prints it) and exit code 8.
TEST(openInputFile, DamageEndsTheProcessWhereTheReaderMeetsIt) {
  std::mt19937 rng(11);
  const std::string first = randomText(&rng, 300000), second = randomText(&rng, 200000);
  const std::string a = gzipText(first), b = gzipText(second);
  const size_t n = b.size();
  auto cut = [&](size_t keep) { return a + b.substr(0, keep); };
  auto flip = [&](size_t at) {
    std::string d = a + b;
    d[a.size() + at] ^= 0x40;
    return d;
  };
  const char *kShort = "ends before its end";
  struct damageCase {
    const char *what;
    std::string bytes;
    const char *message;  // after "the compressed file <name> "; null: any
    bool wholeText;       // every byte of text delivered before the message
  } cases[] = {
      {"cut after the second member's first byte", cut(1), kShort, false},
      {"cut inside the second header", cut(5), kShort, false},
      {"cut after the second header", cut(10), kShort, false},
      {"cut inside the deflate data", cut(n / 2), kShort, false},
      {"cut inside the CRC", cut(n - 6), kShort, false},
      {"cut inside the length", cut(n - 1), kShort, false},
      {"a flipped byte in the CRC", flip(n - 7), "is damaged: incorrect data check", true},
      {"a flipped byte in the length", flip(n - 2), "is damaged: incorrect length check", true},
      {"a flipped byte in the deflate data", flip(n / 2), nullptr, false},
      {"a line end after the last member", a + b + "\n", "is damaged: data after its last member",
       true},
      {"0x1f and another byte after it", a + b + "\x1fx", "is damaged: data after its last member",
       true},
      {"zeros after it", a + b + std::string(8, '\0'), "is damaged: data after its last member",
       true},
  };
  scratchDir dir;
  const std::string name = dir.file("damaged.gz");
  for (const damageCase &c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(name, c.bytes);
    childResult r = runChild([&] {
      FILE *file = openInputFile(name.c_str(), nullptr);
      // Byte by byte, so that every byte read before the damage is shown.
      int ch;
      while ((ch = getc(file)) != EOF) putchar(ch);
      _exit(0);
    });
    EXPECT_EQ(r.exitCode, 8);
    const std::string lead = "ERROR ERROR ERROR: the compressed file " + name + " ";
    size_t at = r.out.rfind(lead);
    ASSERT_NE(at, std::string::npos);
    if (c.message != nullptr) {
      EXPECT_EQ(r.out.substr(at), lead + c.message + "\n");
      EXPECT_TRUE((first + second).compare(0, at, r.out, 0, at) == 0);
    }
    std::string delivered = r.out.substr(0, at);
    ASSERT_GE(delivered.size(), first.size());
    EXPECT_TRUE(delivered.compare(0, first.size(), first) == 0);
    if (c.wholeText) {
      EXPECT_EQ(delivered.size(), first.size() + second.size());
    }
  }
}

// The tree file reader, which seeks, reads a gzipped tree file as the plain
// one of the same name: every line it prints, the figures and the exit code.
TEST(openSeekableInputFile, TheTreeFileReaderReadsCompressedTrees) {
  for (const char *text : {"((1,2),\n3);\n", "((1,2),(3,4:0.5));", "", "((1,2),3\n", "(1,x)"}) {
    SCOPED_TRACE(text);
    scratchDir plain, packed;
    writeFile(plain.file("tree.txt"), text);
    writeFile(packed.file("tree.txt"), gzipText(text));
    childResult r[2];
    for (int k = 0; k < 2; k++) {
      workingDir here(k == 0 ? plain.path : packed.path);
      r[k] = runChild([] {
        treeNode **leaves = nullptr;
        int pn_taxa = 0, max_taxa = -1, counter = 0;
        double max_edgeLen = -1.0;
        readTree("tree.txt", nullptr, &leaves, &pn_taxa, &max_taxa, &max_edgeLen, &counter);
        printf("\nRESULT %d %d %g\n", pn_taxa, max_taxa, max_edgeLen);
      });
    }
    EXPECT_EQ(r[1].exitCode, r[0].exitCode);
    EXPECT_EQ(r[1].out, r[0].out);
  }
}

}  // namespace
