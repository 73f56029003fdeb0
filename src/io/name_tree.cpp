#include "io/name_tree.h"

#include <cstdio>

namespace {

inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Characters that end a plain label.
inline bool endsPlainLabel(char c) {
  return isBlank(c) || c == '(' || c == ')' || c == '[' || c == ']' || c == '\'' || c == ':' ||
         c == ';' || c == ',';
}

inline bool atEnd(const newickText *in) { return in->pos >= in->size; }

inline char peek(const newickText *in) { return in->text[in->pos]; }

// Moves past one character, counting lines.
inline void advance(newickText *in) {
  if (in->text[in->pos] == '\n') {
    in->line++;
    in->lineStart = in->pos + 1;
  }
  in->pos++;
}

// A place in the text, for messages.
struct spot {
  long line;
  size_t column;
};

inline spot here(const newickText *in) { return {in->line, in->pos - in->lineStart + 1}; }

int fail(spot at, const std::string &what, std::string *error) {
  *error =
      "line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ": " + what;
  return -1;
}

// What stands at the reader's place, for messages.
std::string found(const newickText *in) {
  if (atEnd(in)) return "the end of the text";
  unsigned char c = (unsigned char)peek(in);
  char text[16];
  if (c >= 0x20 && c < 0x7f)
    snprintf(text, sizeof text, "'%c'", c);
  else
    snprintf(text, sizeof text, "byte 0x%02x", c);
  return text;
}

// Skips white space and comments.  Returns false at a comment without its
// end, with *error set.
bool skipBlanks(newickText *in, std::string *error) {
  while (!atEnd(in)) {
    char c = peek(in);
    if (isBlank(c)) {
      advance(in);
    } else if (c == '[') {
      spot start = here(in);
      advance(in);
      while (!atEnd(in) && peek(in) != ']') advance(in);
      if (atEnd(in)) {
        fail(start, "a comment '[' without its ']'", error);
        return false;
      }
      advance(in);
    } else {
      return true;
    }
  }
  return true;
}

// Reads a label if one starts here, quoted or plain, into *label (left empty
// when none does).  Returns false at a quoted label without its closing quote.
bool readLabel(newickText *in, std::string *label, std::string *error) {
  label->clear();
  if (atEnd(in)) return true;
  if (peek(in) != '\'') {
    size_t start = in->pos;
    while (!atEnd(in) && !endsPlainLabel(peek(in))) in->pos++;
    label->assign(in->text + start, in->pos - start);
    return true;
  }
  spot start = here(in);
  advance(in);
  for (;;) {
    if (atEnd(in)) {
      fail(start, "a quoted name without its closing quote", error);
      return false;
    }
    if (peek(in) == '\'') {
      advance(in);
      if (atEnd(in) || peek(in) != '\'') break;
    }
    label->push_back(peek(in));
    advance(in);
  }
  // A quoted empty name is still no name.
  if (label->empty()) {
    fail(start, "an empty quoted name", error);
    return false;
  }
  return true;
}

// A decimal number: sign, digits with an optional point (or a point and
// digits), and an optional exponent.
bool isDecimal(const std::string &t) {
  size_t i = 0, n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) i++;
  size_t digits = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9') i++, digits++;
  if (i < n && t[i] == '.') {
    i++;
    while (i < n && t[i] >= '0' && t[i] <= '9') i++, digits++;
  }
  if (digits == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    i++;
    if (i < n && (t[i] == '+' || t[i] == '-')) i++;
    size_t exponent = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') i++, exponent++;
    if (exponent == 0) return false;
  }
  return i == n;
}

// Reads an optional ':' and branch length into `node`, with the white space
// around it.
bool readLength(newickText *in, nameNode *node, std::string *error) {
  if (!skipBlanks(in, error)) return false;
  if (atEnd(in) || peek(in) != ':') return true;
  advance(in);
  if (!skipBlanks(in, error)) return false;
  spot start = here(in);
  size_t from = in->pos;
  while (!atEnd(in) && !endsPlainLabel(peek(in))) in->pos++;
  node->length.assign(in->text + from, in->pos - from);
  if (node->length.empty()) {
    fail(start, "a ':' without a branch length, found " + found(in), error);
    return false;
  }
  if (!isDecimal(node->length)) {
    fail(start, "'" + node->length + "' is not a branch length", error);
    return false;
  }
  return skipBlanks(in, error);
}

}  // namespace

void startNewickText(const char *text, size_t size, newickText *in) {
  in->text = text;
  in->size = size;
  in->pos = 0;
  in->line = 1;
  in->lineStart = 0;
}

// The subtrees are read without recursion: `open` holds the internal nodes
// whose ')' is still to come, so any depth is read in bounded stack.
int readNameTree(newickText *in, nameTree *tree, std::string *error) {
  tree->nodes.clear();
  tree->leaves = 0;
  if (!skipBlanks(in, error)) return -1;
  if (atEnd(in)) return 0;
  tree->line = in->line;
  std::vector<int> open;
  for (;;) {
    // A subtree starts here: '(' or a leaf.
    if (tree->nodes.size() >= (size_t)kMaxNameTreeNodes)
      return fail(here(in), "a tree with more than 2147483646 nodes", error);
    nameNode node = {open.empty() ? -1 : open.back(), 0, "", ""};
    if (node.father >= 0) tree->nodes[(size_t)node.father].sons++;
    if (!atEnd(in) && peek(in) == '(') {
      open.push_back((int)tree->nodes.size());
      tree->nodes.push_back(node);
      advance(in);
      if (!skipBlanks(in, error)) return -1;
      continue;
    }
    spot start = here(in);
    if (tree->nodes.empty() && !atEnd(in) && peek(in) == ';')
      return fail(start, "an empty tree", error);
    if (!readLabel(in, &node.label, error)) return -1;
    if (node.label.empty()) return fail(start, "a leaf without a name, found " + found(in), error);
    if (!readLength(in, &node, error)) return -1;
    tree->nodes.push_back(node);
    tree->leaves++;

    // After a subtree: ',' starts the next son, ')' closes the innermost open
    // node, and ';' ends the tree once none is open.
    for (;;) {
      if (open.empty()) {
        if (!atEnd(in) && peek(in) == ';') {
          advance(in);
          return 1;
        }
        return fail(here(in), "expected ';' after the tree, found " + found(in), error);
      }
      if (!atEnd(in) && peek(in) == ',') {
        advance(in);
        if (!skipBlanks(in, error)) return -1;
        break;
      }
      if (!atEnd(in) && peek(in) == ')') {
        advance(in);
        nameNode *closed = &tree->nodes[(size_t)open.back()];
        open.pop_back();
        if (!skipBlanks(in, error) || !readLabel(in, &closed->label, error) ||
            !readLength(in, closed, error))
          return -1;
        continue;
      }
      return fail(here(in), "expected ',' or ')', found " + found(in), error);
    }
  }
}

std::string newickLabel(const std::string &label) {
  bool plain = !label.empty();
  for (char c : label)
    if (endsPlainLabel(c)) plain = false;
  if (plain) return label;
  std::string quoted = "'";
  for (char c : label) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

// Pre-order without recursion: after each node, ')' closes every open node
// whose sons are all written.
std::vector<int> nameTreeFathers(const nameTree &tree) {
  std::vector<int> father(tree.nodes.size());
  for (size_t i = 0; i < father.size(); i++) father[i] = tree.nodes[i].father;
  return father;
}

void writeNameTree(const nameTree &tree, std::string *out) {
  size_t count = tree.nodes.size();
  std::vector<int> left(count, 0);  // sons still to be written
  std::vector<int> open;
  auto finish = [&](const nameNode &n) {
    if (!n.label.empty()) *out += newickLabel(n.label);
    if (!n.length.empty()) *out += ":" + n.length;
  };
  for (size_t i = 0; i < count; i++) {
    const nameNode &n = tree.nodes[i];
    if (n.father >= 0 && left[(size_t)n.father] < tree.nodes[(size_t)n.father].sons) *out += ',';
    if (n.father >= 0) left[(size_t)n.father]--;
    if (n.sons > 0) {
      *out += '(';
      left[i] = n.sons;
      open.push_back((int)i);
      continue;
    }
    finish(n);
    while (!open.empty() && left[(size_t)open.back()] == 0) {
      *out += ')';
      finish(tree.nodes[(size_t)open.back()]);
      open.pop_back();
    }
  }
  *out += ';';
}
