// The quartet file reader: token semantics, the element list order, the
// refusals, and the fast token scanner against the formatted-read form.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "base/exit_codes.h"
#include "io/quartets.h"
#include "io/unmerged_reader.h"
#include "test_util.h"

using testing::ExitedWithCode;

namespace {

struct readResult {
  int64_t count;
  int maxEle;
  std::vector<std::vector<int>> quartets;  // the records' quartets, in list order
  std::vector<uint32_t> counts;            // their counts
  std::vector<int> elements;
  std::string printed;
};

// Reads a file with `reader` (the records stay allocated: the merging
// reader's live until the process ends).
template <class Reader>
readResult readFile(const std::string &name, Reader reader) {
  readResult r;
  qrtNode *quartets = nullptr;
  eleNode *elements = nullptr;
  r.maxEle = -1;
  r.printed = captureStdout([&] { r.count = reader(name.c_str(), &quartets, &elements, &r.maxEle); });
  for (qrtNode *q = quartets; q != nullptr; q = q->next) {
    r.quartets.push_back({q->sp[0], q->sp[1], q->sp[2], q->sp[3]});
    r.counts.push_back(q->count);
  }
  for (eleNode *e = elements; e != nullptr;) {
    r.elements.push_back(e->ele);
    eleNode *next = e->next;
    free(e);
    e = next;
  }
  return r;
}

readResult readContent(const std::string &content, uint32_t countCap = UINT32_MAX) {
  scratchDir dir;
  std::string name = dir.file("in.qrt");
  writeFile(name, content);
  return readFile(name, [&](const char *file, qrtNode **q, eleNode **e, int *maxEle) {
    return readQuartetsCapped(file, q, e, maxEle, countCap);
  });
}

// Escapes a text so that a death test's regular expression matches it literally.
std::string literal(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (strchr("\\^$.|?*+()[]{}", c) != nullptr) out += '\\';
    out += c;
  }
  return out;
}

using Quartets = std::vector<std::vector<int>>;

TEST(readQuartets, ListsCountsAndElementOrder) {
  struct Case {
    const char *content;
    Quartets quartets;
    std::vector<int> elements;
    int maxEle;
    std::vector<uint32_t> counts = {};  // empty: every record stands for one token
  };
  const Case cases[] = {
      {"1,2|3,4\n5,1|2,6\n", {{1, 2, 3, 4}, {5, 1, 2, 6}}, {6, 5, 4, 3, 2, 1}, 6},
      {"7,3|9,0\n", {{7, 3, 9, 0}}, {0, 9, 3, 7}, 9},
      // tabs, runs of blanks, several tokens on a line, \r\n line ends
      {"\t 1,2|3,4  \t5,1|2,6\r\n\n 2,3|4,5",
       {{1, 2, 3, 4}, {5, 1, 2, 6}, {2, 3, 4, 5}},
       {6, 5, 4, 3, 2, 1},
       6},
      // characters after the fourth number are ignored, a sign is allowed
      {"1,2|3,4xyz +5,-0|2,+6;;\n", {{1, 2, 3, 4}, {5, 0, 2, 6}}, {6, 0, 5, 4, 3, 2, 1}, 6},
      // a malformed token that ends exactly at the end of the file is the end of input
      {"1,2|3,4\n1,2|3,", {{1, 2, 3, 4}}, {4, 3, 2, 1}, 4},
      // a repeat adds to the first record; a species enters the list once, at its first place
      {"3,1|4,2 1,3|2,4 3,1|4,2", {{3, 1, 4, 2}, {1, 3, 2, 4}}, {2, 4, 1, 3}, 4, {2, 1}},
      // only the same ids in the same order repeat a token
      {"1,2|3,4 2,1|3,4 1,2|4,3 3,4|1,2 1,2|3,4 1,2|3,4 2,1|3,4",
       {{1, 2, 3, 4}, {2, 1, 3, 4}, {1, 2, 4, 3}, {3, 4, 1, 2}},
       {4, 3, 2, 1},
       4,
       {3, 2, 1, 1}},
      // the largest id only in the last quartet
      {"0,1|2,3\n1,2|3,1000\n", {{0, 1, 2, 3}, {1, 2, 3, 1000}}, {1000, 3, 2, 1, 0}, 1000},
      // the largest id a table may be sized for
      {"0,1|2,2147483639\n", {{0, 1, 2, INT_MAX - 8}}, {INT_MAX - 8, 2, 1, 0}, INT_MAX - 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    readResult r = readContent(c.content);
    std::vector<uint32_t> counts = c.counts;
    if (counts.empty()) counts.assign(c.quartets.size(), 1);
    int64_t tokens = 0;
    for (uint32_t n : counts) tokens += n;
    EXPECT_EQ(r.count, tokens);
    EXPECT_EQ(r.quartets, c.quartets);
    EXPECT_EQ(r.counts, counts);
    EXPECT_EQ(r.elements, c.elements);
    EXPECT_EQ(r.maxEle, c.maxEle);
  }
}

TEST(readQuartets, PrintsTheCountLine) {
  readResult r = readContent("1,2|3,4\n5,1|2,6\n");
  EXPECT_EQ(r.printed, "\n\n\nNumber of quartets is 2, max element 6\n\n");
}

TEST(readQuartets, TokensLongerThanTheOldBufferAreParsedWhole) {
  std::string longTail = "1,2|3,4" + std::string(300, 'x') + "\n";
  std::string zeros = std::string(150, '0') + "9,2|3,4\n";
  readResult r = readContent(longTail + zeros);
  EXPECT_EQ(r.quartets, (Quartets{{1, 2, 3, 4}, {9, 2, 3, 4}}));
}

TEST(readQuartets, ProgressLineEveryMillionQuartets) {
  std::string million;
  for (int i = 0; i < 1000000; i++) million += "1,2|3,4\n";
  readResult r = readContent(million);
  EXPECT_EQ(r.count, 1000000);
  EXPECT_EQ(r.counts, std::vector<uint32_t>{1000000});
  EXPECT_EQ(r.printed,
            "Read 1000000 quartets\n\n\n\nNumber of quartets is 1000000, max element 4\n\n");
  million.resize(million.size() - 8);
  r = readContent(million);
  EXPECT_EQ(r.count, 999999);
  EXPECT_EQ(r.printed.find("Read "), std::string::npos);
}

TEST(readQuartets, RefusalsEndTheProcess) {
  struct Case {
    std::string content;
    std::string message;
  };
  std::string longBad = std::string(5000, '7');
  const Case cases[] = {
      // a blank inside a token makes two tokens; the first does not hold four numbers
      {"1,2 |3,4\n", "ERROR ERROR ERROR: invalid quartet: 1,2\n\n"},
      {"1,2|3,4\n1;2|3,4\n5,6|7,8\n", "ERROR ERROR ERROR: invalid quartet: 1;2|3,4\n\n"},
      // a malformed last token followed by a line end is not the end of input
      {"1,2|3,4\n1,2|3,\n", "ERROR ERROR ERROR: invalid quartet: 1,2|3,\n\n"},
      {"1,2|-3,4\n", "ERROR ERROR ERROR: negative species id in quartet: 1,2|-3,4\n\n"},
      {"1,2|3,-2147483648\n",
       "ERROR ERROR ERROR: negative species id in quartet: 1,2|3,-2147483648\n\n"},
      {"1,2|3,2147483640\n",
       "ERROR ERROR ERROR: species id above 2147483639 in quartet: 1,2|3,2147483640\n\n"},
      {"1,2|3,99999999999\n",
       "ERROR ERROR ERROR: species id above 2147483639 in quartet: 1,2|3,99999999999\n\n"},
      {"", "ERROR ERROR ERROR: no quartet in "},
      {" \n\t\n", "ERROR ERROR ERROR: no quartet in "},
      {"1,2|3", "ERROR ERROR ERROR: no quartet in "},
      // a token longer than the shown part is cut, with "..." after it
      {longBad + "\n",
       "ERROR ERROR ERROR: invalid quartet: " + longBad.substr(0, kShownTokenChars) + "...\n\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content.substr(0, 40));
    scratchDir dir;
    std::string name = dir.file("in.qrt");
    writeFile(name, c.content);
    EXPECT_EXIT(
        {
          STDOUT_TO_STDERR();
          qrtNode *q = nullptr;
          eleNode *e = nullptr;
          int maxEle = -1;
          readQuartets(name.c_str(), &q, &e, &maxEle);
        },
        ExitedWithCode(EXIT_BAD_INPUT), literal(c.message));
  }
}

TEST(readQuartets, UnopenableFileEndsWithCodeZero) {
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        qrtNode *q = nullptr;
        eleNode *e = nullptr;
        int maxEle = -1;
        readQuartets("/nonexistent/none.qrt", &q, &e, &maxEle);
      },
      ExitedWithCode(EXIT_RUN_DONE), "^open for /nonexistent/none.qrt failed\n$");
}

TEST(addElement2list, PutsTheElementInFront) {
  eleNode *list = nullptr;
  addElement2list(&list, 4);
  addElement2list(&list, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ele, 0);
  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(list->next->ele, 4);
  EXPECT_EQ(list->next->next, nullptr);
  free(list->next);
  free(list);
}

// ---- the fast scanner against the formatted-read form ---------------------

// The straightforward token read: a 100-character buffer emptied before every
// read, a formatted token read, and the formatted parse.
int referenceScan(FILE *file, int sp[4]) {
  char buffer[100];
  memset(buffer, 0, sizeof buffer);
  if (fscanf(file, "%99s", buffer) < 0) buffer[0] = '\0';
  int converted = sscanf(buffer, "%d,%d|%d,%d", &sp[0], &sp[1], &sp[2], &sp[3]);
  if (converted < 4) return feof(file) ? 0 : -1;
  return 1;
}

// Random token text of at most 99 characters: mostly quartets, with signs,
// leading zeros, wrong separators, trailing characters, cut tokens and NULs.
std::string randomToken(std::mt19937 &gen) {
  auto pick = [&](int n) { return (int)(gen() % (unsigned)n); };
  std::string t;
  const char separators[] = {',', '|', ','};
  int numbers = pick(10) == 0 ? pick(4) : 4;
  for (int k = 0; k < numbers; k++) {
    int sign = pick(20);
    if (sign == 0) t += '-';
    if (sign == 1) t += '+';
    if (pick(10) == 0) t += std::string(pick(5), '0');
    int kind = pick(10);
    if (kind == 0) {
      t += std::to_string((unsigned)INT_MAX - (unsigned)pick(3));
    } else if (kind == 1 && sign == 0) {
      t += "2147483648";
    } else if (kind != 2) {
      t += std::to_string(kind < 8 ? pick(100) : (int)(gen() >> 1));
    }
    if (k < 3) {
      int sep = pick(30);
      if (sep == 0)
        t += ";.x-+|,"[pick(7)];
      else if (sep == 1)
        t += '\0';
      else if (sep == 2)
        break;  // a cut token (two numbers run together could overflow)
      else
        t += separators[k];
    }
  }
  int tail = pick(6);
  if (tail == 0) t += "abc";
  if (tail == 1) t += "," + std::to_string(pick(1000));
  if (tail == 2) t += std::string(1, '\0') + "7";
  if (t.empty()) t = "x";
  return t.substr(0, 99);
}

TEST(scanQuartetToken, AgreesWithFormattedReadsOnRandomFiles) {
  std::mt19937 gen(12345);
  const char blanks[] = " \t\n\r\v\f";
  scratchDir dir;
  std::string name = dir.file("random.qrt");
  for (int fileNo = 0; fileNo < 400; fileNo++) {
    std::string content;
    int tokens = (int)(gen() % 40);
    if (gen() % 4 == 0) content += blanks[gen() % 6];
    for (int k = 0; k < tokens; k++) {
      if (k > 0) {
        int gap = 1 + (int)(gen() % 3);
        for (int g = 0; g < gap; g++) content += blanks[gen() % 6];
      }
      content += randomToken(gen);
    }
    if (gen() % 2 == 0) content += blanks[gen() % 6];
    writeFile(name, content);

    FILE *fast = fopen(name.c_str(), "r");
    FILE *plain = fopen(name.c_str(), "r");
    ASSERT_TRUE(fast != nullptr && plain != nullptr);
    for (int step = 0; step <= tokens + 1; step++) {
      SCOPED_TRACE("file " + std::to_string(fileNo) + " token " + std::to_string(step));
      int spFast[4] = {0, 0, 0, 0}, spPlain[4] = {0, 0, 0, 0};
      quartetToken token;
      int statusFast = scanQuartetToken(fast, spFast, &token);
      int statusPlain = referenceScan(plain, spPlain);
      ASSERT_EQ(statusFast, statusPlain) << "shown token: " << token.shown;
      if (statusFast == 1) {
        ASSERT_EQ(std::vector<int>(spFast, spFast + 4), std::vector<int>(spPlain, spPlain + 4))
            << "shown token: " << token.shown;
      }
      ASSERT_EQ(feof(fast) != 0, feof(plain) != 0);
      if (statusFast == 0) break;
    }
    fclose(fast);
    fclose(plain);
  }
}

}  // namespace

namespace {

// The file's tokens, each record repeated `count` times in the list's order.
Quartets tokensOf(const readResult &r) {
  Quartets tokens;
  for (size_t i = 0; i < r.quartets.size(); i++)
    tokens.insert(tokens.end(), r.counts[i], r.quartets[i]);
  return tokens;
}

// The unmerged reader's tokens with every token moved to the place of the
// first token of its quartet: what the merging reader's list stands for.
Quartets groupedByFirstOccurrence(const Quartets &tokens) {
  Quartets order;
  std::vector<int> copies;
  for (const std::vector<int> &t : tokens) {
    size_t i = 0;
    while (i < order.size() && order[i] != t) i++;
    if (i == order.size()) {
      order.push_back(t);
      copies.push_back(0);
    }
    copies[i]++;
  }
  Quartets grouped;
  for (size_t i = 0; i < order.size(); i++) grouped.insert(grouped.end(), copies[i], order[i]);
  return grouped;
}

}  // namespace

// A full record goes on in a new record of the same quartet, right after it.
TEST(readQuartetsCapped, AFullRecordIsContinuedRightAfterIt) {
  readResult r = readContent("1,2|3,4 1,2|3,4 5,6|7,8 1,2|3,4 1,2|3,4 1,2|3,4 5,6|7,8 2,1|3,4", 2);
  EXPECT_EQ(r.count, 8);
  EXPECT_EQ(r.quartets, (Quartets{{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {5, 6, 7, 8},
                                  {2, 1, 3, 4}}));
  EXPECT_EQ(r.counts, (std::vector<uint32_t>{2, 2, 1, 2, 1}));
  EXPECT_EQ(r.printed, "\n\n\nNumber of quartets is 8, max element 8\n\n");
}

// The merging reader against the unmerged one on random files: few species
// make repeats, repeats of the first token and reorderings of one quartet
// common; a few files have no repeat at all.  The lines, counts and element
// lists are the same, and the records stand for the same tokens, each moved to
// its quartet's first place.
TEST(readQuartets, AgreesWithTheUnmergedReaderOnRandomFiles) {
  std::mt19937 gen(7);
  for (int trial = 0; trial < 300; trial++) {
    int species = 4 + (int)(gen() % (trial % 3 == 0 ? 40 : 4));
    int tokens = 1 + (int)(gen() % (trial < 200 ? 30 : 3000));
    uint32_t cap = trial % 4 == 0 ? 1 + gen() % 3 : UINT32_MAX;
    std::string content;
    std::vector<int> first;
    for (int t = 0; t < tokens; t++) {
      std::vector<int> sp;
      if (t > 0 && gen() % 5 == 0) {
        sp = first;
        if (gen() % 2) std::swap(sp[gen() % 2], sp[2 + gen() % 2]);
      } else {
        while (sp.size() < 4) {
          int s = (int)(gen() % species);
          if (std::find(sp.begin(), sp.end(), s) == sp.end()) sp.push_back(s);
        }
      }
      if (t == 0) first = sp;
      content += std::to_string(sp[0]) + "," + std::to_string(sp[1]) + "|" +
                 std::to_string(sp[2]) + "," + std::to_string(sp[3]) + (gen() % 3 ? "\n" : " ");
    }
    SCOPED_TRACE("trial " + std::to_string(trial) + ": " + content.substr(0, 200));
    scratchDir dir;
    std::string name = dir.file("in.qrt");
    writeFile(name, content);
    readResult merged = readFile(name, [&](const char *file, qrtNode **q, eleNode **e, int *m) {
      return readQuartetsCapped(file, q, e, m, cap);
    });
    readResult unmerged = readFile(name, readQuartetsUnmerged);
    EXPECT_EQ(merged.printed, unmerged.printed);
    EXPECT_EQ(merged.count, unmerged.count);
    EXPECT_EQ(merged.maxEle, unmerged.maxEle);
    EXPECT_EQ(merged.elements, unmerged.elements);
    EXPECT_EQ(tokensOf(merged), groupedByFirstOccurrence(unmerged.quartets));
    for (size_t i = 0; i < merged.counts.size(); i++) {
      ASSERT_LE(merged.counts[i], cap);
      // Only a full record is followed by a record of the same quartet.
      if (i + 1 < merged.counts.size() && merged.quartets[i + 1] == merged.quartets[i]) {
        ASSERT_EQ(merged.counts[i], cap);
      }
    }
  }
}
