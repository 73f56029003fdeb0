// Fuzz checks of the Newick reader.  Random texts, generated trees (lengths,
// negative lengths, polytomies, repeated labels), mutations of them, labels,
// lengths and nesting at their limits, and texts past 200,000 characters go to
// valid_tree, binary_root, get_n_species, parseTree and parseTreeOld, each call
// in a forked worker process because a refused text ends the process.  Every
// call must end with exit code 0 or with the reader's message for that text and
// its exit code, never with a signal or a sanitizer report.  A small recognizer
// written here predicts every outcome: the balance walk of valid_tree, the
// comma walk of binary_root, the token count of get_n_species, and for the two
// parsers the exit code, the message and the whole accepted tree (ids, labels,
// lengths, son order) with its leaf table.  The worker also checks an accepted
// tree's links and leaf table itself, and the node count is taken from the
// text.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "test_util.h"
#include "tree/newick_checks.h"
#include "tree/newick_parser.h"

namespace {

// ---- random numbers ---------------------------------------------------------

uint64_t nextRandom(uint64_t &state) {  // splitmix64
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

int below(uint64_t &state, size_t n) { return (int)(nextRandom(state) % n); }
bool chance(uint64_t &state, int percent) { return below(state, 100) < percent; }

// ---- trees written out for comparison ----------------------------------------

struct modelNode {
  int id;
  long long val;  // -1 on an internal node
  float len;
  std::vector<int> sons;  // indices into the node vector, in son-list order
};

std::string lengthText(float len) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%.9g", len == 0 ? 0.0 : (double)len);  // -0 reads as 0
  return buffer;
}

// Writes the tree rooted at nodes[0] as "(son,son)#id:len" with leaves as
// "val#id:len", sons in list order.  Iterative, so deep trees need no deep
// stack.
std::string writeNodes(const std::vector<modelNode> &nodes) {
  std::string out;
  std::vector<int> todo = {0};  // a node index; -1 a comma; -2 - i the close of node i
  while (!todo.empty()) {
    int item = todo.back();
    todo.pop_back();
    if (item == -1) {
      out += ',';
      continue;
    }
    const modelNode &n = nodes[item < -1 ? -2 - item : item];
    if (item >= 0 && !n.sons.empty()) {
      out += '(';
      todo.push_back(-2 - item);
      for (size_t k = n.sons.size(); k-- > 0;) {
        todo.push_back(n.sons[k]);
        if (k > 0) todo.push_back(-1);
      }
      continue;
    }
    out += item >= 0 ? std::to_string(n.val) : ")";
    out += "#" + std::to_string(n.id) + ":" + lengthText(n.len);
  }
  return out;
}

// The largest max_taxa the parsers get.  A random label such as 2000000000 asks
// for a leaf table of 16 GiB; with this bound the tables stay small and such
// labels are still outside them.
constexpr int kLargestMaxTaxa = 1 << 20;

long long tableSizeFor(long long textSize, int maxTaxa) {
  return std::max((long long)maxTaxa + 4, textSize);
}

// ---- what the child checks on a parsed tree ----------------------------------

// The first broken invariant of a parsed tree, or "": every son's father link
// points at the node whose list holds it, son lists are proper lists (no node
// reached twice), internal nodes have val -1 and sons, leaves a val of 0 or
// more and none, every node made is in the tree, every table entry is a leaf
// of the tree at its own species id, and the older grammar leaves every length
// 0.
std::string brokenInvariant(const treeNode *root, treeNode **table, long long tableSize, int made,
                            bool old) {
  if (root == nullptr) return "no root returned";
  if (root->father != nullptr) return "the root has a father";
  std::unordered_set<const treeNode *> seen = {root};
  std::vector<const treeNode *> stack = {root};
  while (!stack.empty()) {
    const treeNode *node = stack.back();
    stack.pop_back();
    std::string name = "node " + std::to_string(node->id);
    if (old && node->len != 0) return name + " has a length";
    if (node->son == nullptr ? node->val < 0 : node->val != -1)
      return name + " has val " + std::to_string(node->val) +
             (node->son == nullptr ? " and no son" : " and sons");
    for (const treeNode *s = node->son; s != nullptr; s = s->brother) {
      if (s->father != node)
        return "son " + std::to_string(s->id) + " of " + name + " points elsewhere";
      if (!seen.insert(s).second) return "node " + std::to_string(s->id) + " is reached twice";
      stack.push_back(s);
    }
  }
  if ((int)seen.size() != made)
    return std::to_string(seen.size()) + " nodes in the tree, " + std::to_string(made) + " made";
  if (table == nullptr) return "no leaf table";
  for (long long i = 0; i < tableSize; i++)
    if (table[i] != nullptr &&
        (!seen.count(table[i]) || table[i]->son != nullptr || table[i]->val != i))
      return "leaf table entry " + std::to_string(i) + " is not a leaf of the tree with that val";
  return "";
}

// The parsed tree and its table entries ("val=id ") in the form the
// recognizer writes them.
std::string writeParsed(const treeNode *root, treeNode **table, long long tableSize) {
  std::vector<modelNode> nodes = {{root->id, root->val, root->len, {}}};
  std::vector<const treeNode *> at = {root};
  for (size_t i = 0; i < at.size(); i++)
    for (const treeNode *s = at[i]->son; s != nullptr; s = s->brother) {
      nodes[i].sons.push_back((int)nodes.size());
      nodes.push_back({s->id, s->val, s->len, {}});
      at.push_back(s);
    }
  std::string out = writeNodes(nodes) + "\n";
  for (long long i = 0; i < tableSize; i++)
    if (table[i] != nullptr) out += std::to_string(i) + "=" + std::to_string(table[i]->id) + " ";
  return out;
}

// ---- running one call in a worker process --------------------------------------
//
// A refused text ends the process, so every call runs in a worker process of
// its own.  The call and its text go to the worker, and its figures come back,
// through a record in shared memory; its standard output goes to a memory file.

enum routine { kChecks, kBinaryRoot, kParseTree, kParseTreeOld };

struct sharedRecord {
  // the call
  int routine, maxTaxa, firstId;
  long long textSize;  // the text follows the record
  // what the worker leaves besides its output
  int stage;  // 1 after get_n_species, 2 when the routine under test returned
  int result, pnTaxa, gatheredMaxTaxa, nSpecies, counter;
  double maxEdgeLen;
  long long textLength;  // valid_tree's text afterwards
  char problem[512];     // the first broken invariant of a parsed tree
  long long written;     // characters of the parsed tree written out, after the text area
};
constexpr size_t kSharedBytes = size_t(64) << 20;
constexpr size_t kTextBytes = size_t(1) << 20;
constexpr size_t kWrittenBytes = kSharedBytes - sizeof(sharedRecord) - kTextBytes;

char *sharedText(sharedRecord *s) { return (char *)s + sizeof(sharedRecord); }
char *sharedWritten(sharedRecord *s) { return sharedText(s) + kTextBytes; }

// Runs the call in the record; the text is copied to a heap block of its own
// size, so that a read past its end is caught.
void workerCall(sharedRecord *s) {
  std::vector<char> text((size_t)s->textSize + 1, '\0');
  memcpy(text.data(), sharedText(s), (size_t)s->textSize);
  if (s->routine == kChecks) {
    get_n_species(text.data(), &s->nSpecies);  // never ends the process, so it goes first
    s->stage = 1;
    s->pnTaxa = 0, s->gatheredMaxTaxa = -1, s->maxEdgeLen = -1.0;
    s->result = valid_tree(text.data(), &s->pnTaxa, &s->gatheredMaxTaxa, &s->maxEdgeLen);
    s->textLength = (long long)strlen(text.data());
  } else if (s->routine == kBinaryRoot) {
    s->result = binary_root(text.data());
  } else {
    bool old = s->routine == kParseTreeOld;
    treeNode **table = nullptr;
    int counter = s->firstId;
    treeNode *root = (old ? parseTreeOld : parseTree)(text.data(), s->maxTaxa, &table, &counter);
    s->counter = counter;
    long long tableSize = tableSizeFor(s->textSize, s->maxTaxa);
    std::string problem = brokenInvariant(root, table, tableSize, counter - s->firstId, old);
    snprintf(s->problem, sizeof s->problem, "%s", problem.c_str());
    if (problem.empty()) {
      std::string written = writeParsed(root, table, tableSize);
      s->written = (long long)std::min(written.size(), kWrittenBytes);
      memcpy(sharedWritten(s), written.data(), (size_t)s->written);
    }
  }
  s->stage = 2;
}

// The body of a worker process: the call in the record, with standard output
// on `output`.
[[noreturn]] void runWorker(sharedRecord *s, int output) {
  dup2(output, 1);
  setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  alarm(60);  // a reader caught in a loop ends by SIGALRM
  workerCall(s);
  fflush(stdout);
  _exit(0);
}

sharedRecord *newSharedRecord() {
  void *at = mmap(nullptr, kSharedBytes, PROT_READ | PROT_WRITE,
                  MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at == MAP_FAILED) abort();
  return (sharedRecord *)at;
}

// Puts a call and its text into the record, the rest of the record cleared.
void putCall(sharedRecord *s, routine call, const std::string &text, int maxTaxa, int firstId) {
  if (text.size() >= kTextBytes) abort();
  memset(s, 0, sizeof *s);
  s->routine = call, s->maxTaxa = maxTaxa, s->firstId = firstId;
  s->textSize = (long long)text.size();
  memcpy(sharedText(s), text.data(), text.size());
}

// One lane of calls: a server process, forked before the tests start their
// threads, that forks a worker for each call, with its record and its output
// file.
struct lane {
  sharedRecord *record;
  int requests, replies, output;
};

// Waits for call requests and runs each in a worker of its own.
[[noreturn]] void serve(const lane &self) {
  char request;
  while (read(self.requests, &request, 1) == 1) {
    pid_t worker = fork();
    if (worker == 0) runWorker(self.record, self.output);
    int status = 0;
    if (worker < 0 || waitpid(worker, &status, 0) != worker) status = 255 << 8;
    if (write(self.replies, &status, sizeof status) != sizeof status) _exit(1);
  }
  _exit(0);  // the test process has ended
}

// The lanes, one per thread that runs texts.  Forks of the test process itself
// are slow once its heap has grown (the sanitizer build keeps freed memory in
// quarantine), and each fork copies the page tables of the whole test program,
// so the calls run in parallel from small servers.
std::vector<lane> &lanes() {
  static std::vector<lane> all = [] {
    std::vector<lane> made;
    unsigned count = std::max(1u, std::min(12u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < count; i++) {
      sharedRecord *record = newSharedRecord();
      int toServer[2], fromServer[2];
      if (pipe(toServer) != 0 || pipe(fromServer) != 0) abort();
      int output = memfd_create("newick-fuzz-output", 0);
      if (output < 0) abort();
      fflush(stdout);
      pid_t pid = fork();
      if (pid < 0) abort();
      if (pid == 0) {
        for (const lane &other : made)
          close(other.requests), close(other.replies), close(other.output);
        close(toServer[1]);
        close(fromServer[0]);
        serve({record, toServer[0], fromServer[1], output});
      }
      close(toServer[0]);
      close(fromServer[1]);
      made.push_back({record, toServer[1], fromServer[0], output});
    }
    return made;
  }();
  return all;
}

struct childRun {
  int code;         // exit code, or 128 + the signal that ended the worker
  std::string out;  // everything the worker wrote on standard output
};

// Runs one routine on `text` in a worker of `lane`; its record stays readable
// until the lane's next call.
childRun runCall(const lane &lane, routine call, const std::string &text, int maxTaxa = -1,
                 int firstId = 0) {
  putCall(lane.record, call, text, maxTaxa, firstId);
  if (ftruncate(lane.output, 0) != 0 || lseek(lane.output, 0, SEEK_SET) != 0) abort();
  char request = 'r';
  int status = 0;
  if (write(lane.requests, &request, 1) != 1 ||
      read(lane.replies, &status, sizeof status) != sizeof status)
    abort();
  childRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  struct stat file;
  if (fstat(lane.output, &file) != 0) abort();
  run.out.resize((size_t)file.st_size);
  if (pread(lane.output, &run.out[0], run.out.size(), 0) != (ssize_t)run.out.size()) abort();
  return run;
}

// The straightforward form of runCall, which the lanes must match: a fork of
// the test process itself, its output read through a pipe.
childRun runCallDirectly(sharedRecord *s, routine call, const std::string &text, int maxTaxa,
                         int firstId) {
  putCall(s, call, text, maxTaxa, firstId);
  int fds[2];
  if (pipe(fds) != 0) abort();
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) abort();
  if (pid == 0) {
    close(fds[0]);
    runWorker(s, fds[1]);
  }
  close(fds[1]);
  childResult r = collectChild(fds[0], pid);
  return {r.exitCode, r.out};
}

// ---- the recognizer ----------------------------------------------------------

struct outcome {
  int code;
  std::string message;  // the expected end of the output when the code is not 0
  std::string kind;     // a short name of the outcome
  std::string tree;     // an accepted tree and its leaf table written out
};

outcome accepted() { return {0, "", "accepted", ""}; }

// valid_tree: the ";" it removes and the balance walk.
outcome predictValidTree(std::string text) {
  if (!text.empty() && text.back() == ';') text.pop_back();
  int balance = 0;
  for (size_t i = 0; i < text.size(); i++) {
    balance += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
    if (balance < 0)
      return {8,
              "ERROR ERROR ERROR: invalid tree " + text + "\n\nBalance -1 at pos " +
                  std::to_string(i) + "\n",
              "unbalanced", ""};
  }
  if (balance != 0)
    return {8,
            "ERROR ERROR ERROR: invalid tree " + text + "\n\nBalance " + std::to_string(balance) +
                " at the end\n",
            "unbalanced", ""};
  return accepted();
}

// binary_root: the walk between the first and the last character.
outcome predictBinaryRoot(const std::string &text, int *result, int *notBinary) {
  int depth = 1, rootCommas = 0;
  *notBinary = 0;
  for (size_t i = 1; i + 1 < text.size(); i++) {
    if (text[i] == '(') depth++;
    if (text[i] == ',' && depth == 1 && ++rootCommas > 1) ++*notBinary;
    if (text[i] == ')' && --depth == 0) break;
  }
  *result = *notBinary == 0;
  if (depth != 1) return {8, "ERROR ERROR ERROR: invalid tree " + text + "\n", "invalid root", ""};
  return accepted();
}

// get_n_species: the non-empty runs that end at a delimiter.
int tokensBeforeDelimiters(const std::string &text) {
  int count = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); i++)
    if (strchr("(),", text[i]) != nullptr) {
      if (i > start) count++;
      start = i + 1;
    }
  return count;
}

// The nodes an accepted text makes: its "(" and its labels, up to the root's ")".
int nodesWritten(const std::string &text) {
  int depth = 0, count = 0;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '(') count++, depth++;
    if (text[i] == ')' && --depth == 0) break;
    if (isdigit((unsigned char)text[i]) && i > 0 && (text[i - 1] == '(' || text[i - 1] == ','))
      count++;
  }
  return count;
}

struct reading {
  const std::string &text;
  bool old;
  long long tableSize;
  int firstId;
  std::vector<modelNode> nodes;    // in order of creation
  std::map<long long, int> table;  // species id to the node of its last leaf
  outcome refusal;
};

bool refuse(reading &r, int code, const std::string &kind, const std::string &message) {
  r.refusal = {code, message, kind, ""};
  return false;
}

int newModelNode(reading &r) {
  r.nodes.push_back({r.firstId + (int)r.nodes.size(), -1, 0, {}});
  return (int)r.nodes.size() - 1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A length at the ":" at pos: "-", digits, "." and digits, each part optional.
// A refusal names the ":".
bool readLength(reading &r, size_t &pos, int node) {
  const std::string &t = r.text;
  size_t start = pos + 1, p = start;
  if (t[p] == '-') p++;
  while (isDigit(t[p])) p++;
  if (t[p] == '.') {
    p++;
    while (isDigit(t[p])) p++;
  }
  if (p - start > (size_t)kMaxLengthText)
    return refuse(
        r, 8, "length too long",
        "ERROR ERROR: length at " + std::to_string(pos) + " is longer than 99 characters\n");
  std::string number = t.substr(start, p - start);
  bool hasDigit = number.find_first_of("0123456789") != std::string::npos;
  r.nodes[node].len = hasDigit ? (float)strtod(number.c_str(), nullptr) : 0.0f;
  pos = p;
  return true;
}

// A leaf at its first digit; the label runs up to "(", ")", "," (and ":" in
// the newer grammar) or the end.  A refusal names the first digit.
bool readLeaf(reading &r, size_t &pos, int *leaf) {
  const std::string &t = r.text;
  size_t start = pos;
  *leaf = newModelNode(r);
  const char *ends = r.old ? "()," : "(),:";
  while (t[pos] != '\0' && strchr(ends, t[pos]) == nullptr) pos++;
  std::string label = t.substr(start, pos - start);
  if (label.size() > (size_t)kMaxLabel)
    return refuse(
        r, 8, "label too long",
        "ERROR ERROR: leaf label at " + std::to_string(start) + " is longer than 98 characters\n");
  long long value = 0;
  for (size_t i = 0; i < label.size() && isDigit(label[i]); i++)
    value = std::min(value * 10 + (label[i] - '0'), (long long)INT_MAX + 1);
  if (value > INT_MAX || value >= r.tableSize)
    return refuse(r, 8, "outside the table",
                  "ERROR ERROR: leaf " + label + " is outside the leaf table of " +
                      std::to_string(r.tableSize) + " entries\n");
  r.nodes[*leaf].val = value;
  r.table[value] = *leaf;
  if (!r.old && t[pos] == ':') return readLength(r, pos, *leaf);
  return true;
}

// The tree after the root's "(", read left to right with a stack of the open
// subtrees; the first offending character decides the refusal, and a subtree
// too deep is refused at its "(".
bool readSubtrees(reading &r) {
  const std::string &t = r.text;
  size_t pos = 1;
  struct openSubtree {
    int node, pending;  // pending: the child read but not yet attached, or -1
  };
  std::vector<openSubtree> open = {{newModelNode(r), -1}};
  for (;;) {
    char c = t[pos];
    int pending = open.back().pending;
    std::string at = std::to_string(pos);
    if (c == ')') {
      if (pending < 0)
        return refuse(r, 8, "empty child",
                      "ERROR ERROR: empty child before the ')' at " + at + "\n");
      int node = open.back().node;
      r.nodes[node].sons.push_back(pending);
      std::reverse(r.nodes[node].sons.begin(), r.nodes[node].sons.end());  // newest son in front
      open.pop_back();
      pos++;
      if (open.empty()) return true;
      open.back().pending = node;
      if (!r.old && t[pos] == ':' && !readLength(r, pos, node)) return false;
    } else if ((c == '(' || isDigit(c)) && pending >= 0) {
      return refuse(r, 8, "no comma",
                    "ERROR ERROR: no ',' before the child that starts at " + at + "\n");
    } else if (c == '(') {
      if (open.size() > (size_t)kMaxNewickDepth)  // open.size() is the new subtree's level
        return refuse(r, 8, "too deep",
                      "ERROR ERROR: tree nested deeper than 10000 levels at " + at + "\n");
      pos++;
      open.push_back({newModelNode(r), -1});
    } else if (c == ',') {
      if (pending < 0)
        return refuse(r, 8, "empty child",
                      "ERROR ERROR: empty child before the ',' at " + at + "\n");
      r.nodes[open.back().node].sons.push_back(pending);
      open.back().pending = -1;
      pos++;
    } else if (isDigit(c)) {
      int leaf;
      if (!readLeaf(r, pos, &leaf)) return false;
      open.back().pending = leaf;
    } else {
      return refuse(r, 4, "invalid character",
                    std::string("ERROR ERROR: invalid character ") + c + "\n");
    }
  }
}

outcome predictParse(const std::string &text, int maxTaxa, bool old, int firstId) {
  reading r{text, old, tableSizeFor((long long)text.size(), maxTaxa), firstId, {}, {}, {}};
  if (text[0] != '(') return {8, "ERROR ERROR: invalid tree " + text + "\n", "invalid tree", ""};
  if (!readSubtrees(r)) return r.refusal;
  outcome o = accepted();
  o.tree = writeNodes(r.nodes) + "\n";
  for (const auto &entry : r.table)
    o.tree += std::to_string(entry.first) + "=" + std::to_string(r.nodes[entry.second].id) + " ";
  return o;
}

// ---- comparing a child with the prediction ------------------------------------

std::string escaped(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += (char)c;
    } else if (c >= 32 && c < 127) {
      out += (char)c;
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::string shown(const std::string &s) {
  if (s.size() <= 240) return "\"" + escaped(s) + "\"";
  return "\"" + escaped(s.substr(0, 160)) + "\"...\"" + escaped(s.substr(s.size() - 60)) + "\" (" +
         std::to_string(s.size()) + " characters)";
}

std::string lastLine(const std::string &out) {
  size_t end = out.size() > 0 && out.back() == '\n' ? out.size() - 1 : out.size();
  size_t start = end == 0 ? std::string::npos : out.rfind('\n', end - 1);
  return out.substr(start == std::string::npos ? 0 : start + 1);
}

// Empty when the child ended as predicted, else what differs.
std::string mismatch(const childRun &run, const outcome &expected) {
  if (run.code == expected.code && (run.code == 0 || endsWith(run.out, expected.message)))
    return "";
  std::string want = "exit " + std::to_string(expected.code);
  if (expected.code != 0) want += " with " + shown(expected.message);
  return "expected " + want + ", got exit " + std::to_string(run.code) + " after the line " +
         shown(lastLine(run.out));
}

// ---- one text through the five routines ---------------------------------------

// What valid_tree gathers from a generated tree.
struct figures {
  int leaves;
  int maxLabel;
  double maxEdgeLen;
};

struct fuzzText {
  std::string text;
  bool smallTables = true;  // the parsers now and then get a small max_taxa
  bool allRoutines = true;  // else only valid_tree and get_n_species
  bool hasFigures = false;
  figures known = {0, -1, -1.0};
};

struct textResult {
  std::vector<std::string> failures;
  std::string kind, oldKind;  // the predicted outcomes of parseTree and parseTreeOld
};

int countOf(const std::string &s, const std::string &part) {
  int n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) n++;
  return n;
}

// Runs the routines on one text in `lane`.  The parsers get max_taxa as
// valid_tree gathered it from the same text, or now and then a small one so
// that labels beyond the table occur; `seed` makes these choices.
textResult checkText(const lane &lane, const fuzzText &input, uint64_t seed) {
  const std::string &text = input.text;
  sharedRecord *report = lane.record;
  textResult result;
  auto fail = [&](const std::string &routine, const std::string &what) {
    result.failures.push_back(routine + " on " + shown(text) + ": " + what);
  };

  // get_n_species never ends the process, so valid_tree's message comes last.
  childRun checks = runCall(lane, kChecks, text);
  outcome expected = predictValidTree(text);
  std::string differs = mismatch(checks, expected);
  if (!differs.empty()) fail("valid_tree", differs);
  int tokens = tokensBeforeDelimiters(text);
  if (report->stage >= 1 && report->nSpecies != tokens)
    fail("get_n_species",
         "counted " + std::to_string(report->nSpecies) + ", expected " + std::to_string(tokens));
  bool checked = differs.empty() && expected.code == 0;
  if (input.hasFigures && expected.code != 0) fail("the generator", "made an unbalanced tree");
  if (checked) {
    long long shortened = (long long)text.size() - (endsWith(text, ";") ? 1 : 0);
    if (report->stage != 2 || report->result != 1 || report->textLength != shortened)
      fail("valid_tree", "returned no 1, or left a text of the wrong length");
    const figures &known = input.known;
    if (input.hasFigures &&
        (report->pnTaxa != known.leaves || report->gatheredMaxTaxa != known.maxLabel ||
         report->maxEdgeLen != known.maxEdgeLen))
      fail("valid_tree", "figures " + std::to_string(report->pnTaxa) + ", " +
                             std::to_string(report->gatheredMaxTaxa) + ", " +
                             std::to_string(report->maxEdgeLen) + "; expected " +
                             std::to_string(known.leaves) + ", " + std::to_string(known.maxLabel) +
                             ", " + std::to_string(known.maxEdgeLen));
  }
  int gatheredMaxTaxa = checked ? report->gatheredMaxTaxa : -1;
  if (!input.allRoutines) return result;

  childRun binary = runCall(lane, kBinaryRoot, text);
  int binaryResult, notBinary;
  expected = predictBinaryRoot(text, &binaryResult, &notBinary);
  differs = mismatch(binary, expected);
  if (!differs.empty()) fail("binary_root", differs);
  int printed = countOf(binary.out, "Tree is not binary");
  if (differs.empty() && expected.code == 0 &&
      (report->stage != 2 || report->result != binaryResult || printed != notBinary))
    fail("binary_root", "returned " + std::to_string(report->result) + " after " +
                            std::to_string(printed) + " \"Tree is not binary\", expected " +
                            std::to_string(binaryResult) + " after " + std::to_string(notBinary));

  uint64_t rng = seed;
  for (bool old : {false, true}) {
    static const int smallMaxTaxa[] = {-1, 0, 2, 5};
    bool small = input.smallTables && chance(rng, 25);
    int maxTaxa = small ? smallMaxTaxa[below(rng, 4)] : std::min(gatheredMaxTaxa, kLargestMaxTaxa);
    int firstId = 7 * below(rng, 3);
    childRun parse = runCall(lane, old ? kParseTreeOld : kParseTree, text, maxTaxa, firstId);
    std::string routine = std::string(old ? "parseTreeOld" : "parseTree") + "(max_taxa " +
                          std::to_string(maxTaxa) + ")";
    expected = predictParse(text, maxTaxa, old, firstId);
    (old ? result.oldKind : result.kind) = expected.kind;
    differs = mismatch(parse, expected);
    if (!differs.empty()) fail(routine, differs);
    if (!differs.empty() || expected.code != 0) continue;
    std::string written(sharedWritten(report), (size_t)report->written);
    if (report->problem[0] != '\0')
      fail(routine, std::string("broken tree: ") + report->problem);
    else if (report->counter - firstId != nodesWritten(text))
      fail(routine, "made " + std::to_string(report->counter - firstId) + " nodes, the text has " +
                        std::to_string(nodesWritten(text)));
    else if (written != expected.tree)
      fail(routine, "read the tree and table\n  " + shown(written) + "\nexpected\n  " +
                        shown(expected.tree));
  }
  return result;
}

// Runs the texts on all lanes at once; the results are in text order.
std::vector<textResult> runTexts(const std::vector<fuzzText> &texts) {
  std::vector<lane> &all = lanes();
  std::vector<textResult> results(texts.size());
  std::atomic<size_t> next(0);
  std::vector<std::thread> threads;
  for (const lane &l : all)
    threads.emplace_back([&] {
      for (size_t i; (i = next++) < texts.size();)
        results[i] = checkText(l, texts[i], 0x5eed + 0x100000001ULL * i);
    });
  for (std::thread &t : threads) t.join();
  return results;
}

// Reports the failures, the first 25 in full, and returns the parsers'
// predicted outcomes met.
std::set<std::string> reportFailures(const std::vector<textResult> &results) {
  std::set<std::string> kinds;
  size_t failures = 0;
  for (const textResult &r : results) {
    kinds.insert(r.kind);
    kinds.insert(r.oldKind);
    for (const std::string &f : r.failures)
      if (failures++ < 25) ADD_FAILURE() << f;
  }
  EXPECT_EQ(failures, 0u) << "failures in all";
  return kinds;
}

// ---- inputs --------------------------------------------------------------------

// Characters of random texts and mutations, the structural ones weighted up.
const std::string kAlphabet = "(((()))),,,,::;.-0123456789e abxQ";

char randomChar(uint64_t &rng) { return kAlphabet[below(rng, kAlphabet.size())]; }

std::string randomText(uint64_t &rng) {
  size_t size = below(rng, 40);
  std::string text = chance(rng, 70) ? "(" : "";
  while (text.size() < size) text += randomChar(rng);
  return text;
}

// An edge length: an optional "-", then digits, "." and digits, at least one digit.
std::string randomLength(uint64_t &rng) {
  std::string len = chance(rng, 25) ? "-" : "";
  bool whole = chance(rng, 80);
  if (whole) len += std::to_string(below(rng, 100));
  if (!whole || chance(rng, 60)) {
    len += '.';
    int digits = whole ? below(rng, 4) : 1 + below(rng, 3);
    for (int i = 0; i < digits; i++) len += (char)('0' + below(rng, 10));
  }
  return len;
}

// Generated trees are built in a fuzzText, which keeps the figures valid_tree
// should gather from them.
void addLength(uint64_t &rng, fuzzText &tree) {
  std::string len = randomLength(rng);
  tree.text += ":" + len;
  tree.known.maxEdgeLen = std::max(tree.known.maxEdgeLen, (double)strtof(len.c_str(), nullptr));
}

void addLeaf(int label, fuzzText &tree) {
  tree.text += std::to_string(label);
  tree.known.leaves++;
  tree.known.maxLabel = std::max(tree.known.maxLabel, label);
}

// A child at `depth` below the root: a leaf, or a subtree of one to four
// children, each with a length now and then when `lengths`.
void addChild(uint64_t &rng, int depth, bool lengths, int labels, fuzzText &tree) {
  if (depth > 0 && (depth >= 5 || chance(rng, 50))) {
    addLeaf(below(rng, labels), tree);
  } else {
    int sons = chance(rng, 10) ? 1 : 2 + below(rng, 3);
    tree.text += '(';
    for (int i = 0; i < sons; i++) {
      if (i > 0) tree.text += ',';
      addChild(rng, depth + 1, lengths, labels, tree);
    }
    tree.text += ')';
  }
  if (lengths && depth > 0 && chance(rng, 70)) addLength(rng, tree);
}

fuzzText emptyTree() {
  fuzzText tree;
  tree.hasFigures = true;
  return tree;
}

// A valid tree, sometimes with a root length and a final ";" after it.
fuzzText randomTree(uint64_t &rng) {
  fuzzText tree = emptyTree();
  bool lengths = chance(rng, 60);
  addChild(rng, 0, lengths, 2 + below(rng, 30), tree);
  if (lengths && chance(rng, 20)) addLength(rng, tree);
  if (chance(rng, 30)) tree.text += ';';
  return tree;
}

// One to three edits: insert, delete a span, replace, duplicate a span, truncate.
std::string mutated(std::string text, uint64_t &rng) {
  for (int edits = 1 + below(rng, 3); edits > 0; edits--) {
    size_t at = below(rng, text.size() + 1);
    switch (below(rng, 5)) {
      case 0:
        text.insert(at, 1, randomChar(rng));
        break;
      case 1:
        text.erase(at, 1 + below(rng, 3));
        break;
      case 2:
        if (at < text.size()) text[at] = randomChar(rng);
        break;
      case 3:
        text.insert(at, text.substr(at, 1 + below(rng, 6)));
        break;
      case 4:
        text.resize(at);
        break;
    }
  }
  return text;
}

fuzzText plain(const std::string &text, bool smallTables = true) {
  fuzzText input;
  input.text = text;
  input.smallTables = smallTables;
  return input;
}

// A caterpillar whose innermost subtree lies `levels` below the root.
std::string nested(int levels) {
  std::string text(levels + 1, '(');
  text += "0";
  for (int i = 1; i <= levels + 1; i++) text += "," + std::to_string(i) + ")";
  return text;
}

// `size` characters of letters and digits.
std::string filler(size_t size) {
  std::string text;
  while (text.size() < size) text += "ab12XY"[text.size() % 6];
  return text;
}

// ---- the tests -------------------------------------------------------------------

// The counts keep the suite within 20 seconds in the sanitizer build.
constexpr int kRandomTexts = 1000;
constexpr int kGeneratedTrees = 300;
constexpr int kMutations = 4;  // per generated tree

TEST(NewickFuzz, LanesRunCallsAsAForkOfTheTestProcessDoes) {
  uint64_t rng = 31;
  const lane &lane = lanes()[0];
  sharedRecord *direct = newSharedRecord();
  for (int i = 0; i < 25; i++) {
    std::string text = i % 3 == 0   ? randomTree(rng).text
                       : i % 3 == 1 ? mutated(randomTree(rng).text, rng)
                                    : randomText(rng);
    for (routine call : {kChecks, kBinaryRoot, kParseTree, kParseTreeOld}) {
      int maxTaxa = below(rng, 40) - 1, firstId = below(rng, 10);
      childRun viaLane = runCall(lane, call, text, maxTaxa, firstId);
      childRun viaFork = runCallDirectly(direct, call, text, maxTaxa, firstId);
      std::string what = "call " + std::to_string(call) + " on " + shown(text);
      EXPECT_EQ(viaLane.code, viaFork.code) << what;
      EXPECT_TRUE(viaLane.out == viaFork.out) << what;
      EXPECT_TRUE(
          memcmp(lane.record, direct, sizeof(sharedRecord)) == 0 &&
          memcmp(sharedWritten(lane.record), sharedWritten(direct), (size_t)direct->written) == 0)
          << what;
    }
  }
}

TEST(NewickFuzz, RandomTexts) {
  uint64_t rng = 20240611;
  std::vector<fuzzText> texts;
  for (int i = 0; i < kRandomTexts; i++) texts.push_back(plain(randomText(rng)));
  std::set<std::string> kinds = reportFailures(runTexts(texts));
  for (const char *kind : {"invalid tree", "invalid character", "empty child", "no comma"})
    EXPECT_TRUE(kinds.count(kind)) << "no random text ended with " << kind;
}

TEST(NewickFuzz, GeneratedTreesAndTheirMutations) {
  uint64_t rng = 77;
  std::vector<fuzzText> texts;
  for (int i = 0; i < kGeneratedTrees; i++) {
    texts.push_back(randomTree(rng));
    std::string tree = texts.back().text;
    for (int m = 0; m < kMutations; m++) texts.push_back(plain(mutated(tree, rng)));
  }
  std::vector<textResult> results = runTexts(texts);
  for (size_t i = 0; i < texts.size(); i += kMutations + 1)  // a small table may leave a label out
    EXPECT_TRUE(results[i].kind == "accepted" || results[i].kind == "outside the table")
        << "parseTree refuses the generated tree " << shown(texts[i].text) << ": "
        << results[i].kind;
  std::set<std::string> kinds = reportFailures(results);
  for (const char *kind : {"accepted", "invalid tree", "invalid character", "empty child",
                           "no comma", "outside the table"})
    EXPECT_TRUE(kinds.count(kind)) << "no tree or mutation ended with " << kind;
}

TEST(NewickFuzz, LimitsOfLabelsLengthsAndNesting) {
  std::string length99 = "-" + std::string(60, '1') + "." + std::string(37, '2');
  std::string length100 = length99 + "3";
  struct limitCase {
    std::string text;
    const char *kind, *oldKind;  // the outcomes of parseTree and parseTreeOld
  } cases[] = {
      {"(7" + filler(97) + ",1)", "accepted", "accepted"},
      {"(7" + filler(98) + ",1)", "label too long", "label too long"},
      {"(" + std::string(97, '0') + "5,1)", "accepted", "accepted"},
      {"(" + std::string(98, '9') + ",1)", "outside the table", "outside the table"},
      {"(1:" + length99 + ",2:" + std::string(99, '7') + ")", "accepted", "label too long"},
      {"(1:" + length100 + ",2)", "length too long", "label too long"},
      {"((1,2):" + length99 + ",3)", "accepted", "invalid character"},
      {"((1,2):" + length100 + ",3)", "length too long", "invalid character"},
      {nested(kMaxNewickDepth), "accepted", "accepted"},
      {nested(kMaxNewickDepth + 1), "too deep", "too deep"},
      {std::string(kMaxNewickDepth + 1, '(') + "1,2" + std::string(kMaxNewickDepth + 1, ')'),
       "accepted", "accepted"},
      {std::string(kMaxNewickDepth + 2, '('), "too deep", "too deep"},
  };
  std::vector<fuzzText> texts;
  for (const limitCase &c : cases) texts.push_back(plain(c.text, false));
  std::vector<textResult> results = runTexts(texts);
  for (size_t i = 0; i < texts.size(); i++)
    EXPECT_TRUE(results[i].kind == cases[i].kind && results[i].oldKind == cases[i].oldKind)
        << shown(texts[i].text) << " is predicted " << results[i].kind << " and "
        << results[i].oldKind;
  reportFailures(results);
}

// valid_tree handles texts of any length whole: texts of exactly `size`
// characters around 200,000, where a fixed-size copy of the text would end, and
// a wide tree past it.
TEST(NewickFuzz, TextsOfAnyLengthAreCheckedWhole) {
  std::vector<fuzzText> texts;
  // A root over one-character leaves and a last label padded with zeros.
  for (size_t size : {199999, 200000, 200001, 262144}) {
    size_t leaves = (size - 3) / 2 - 10;
    fuzzText tree = emptyTree();
    tree.smallTables = false;
    tree.allRoutines = false;  // the parsers read the wide tree below
    tree.text = "(";
    for (size_t i = 0; i < leaves; i++) tree.text += "1,";
    tree.text += std::string(size - tree.text.size() - 2, '0') + "2)";
    tree.known = {(int)leaves + 1, 2, -1.0};
    texts.push_back(tree);
    tree.text += ";";
    texts.push_back(tree);
  }
  // A wide tree with lengths everywhere.
  uint64_t rng = 9;
  fuzzText wide = emptyTree();
  wide.smallTables = false;
  wide.text = "(";
  for (int i = 0; i < 9000; i++) {
    wide.text += i > 0 ? ",(" : "(";
    addLeaf(i, wide);
    addLength(rng, wide);
    wide.text += ",";
    addLeaf(i + 9000, wide);
    addLength(rng, wide);
    wide.text += ")";
    addLength(rng, wide);
  }
  wide.text += ");";
  ASSERT_GT(wide.text.size(), 200000u);
  texts.push_back(wide);
  reportFailures(runTexts(texts));
}

}  // namespace
