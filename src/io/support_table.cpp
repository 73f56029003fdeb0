/*
 * Parses a support table held in memory and, separately, the taxa lists in its fields.
 * readSupportTable walks the text line by line, cuts each line with fieldsOf and checks it against
 * the header; the first bad line stops it through failAt, leaving the rows read so far in the
 * table. splitTaxaField is a small scanner over one field and reports failure without a message.
 */
#include "io/support_table.h"

namespace {

// Splits one line (its line end already removed) at every tab.
std::vector<std::string> fieldsOf(const std::string &line) {
  // A line with n tabs gives n + 1 fields, empty ones included: "a\t\tb" gives "a", "" and "b".
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    size_t tab = line.find('\t', from);
    if (tab == std::string::npos) {
      fields.push_back(line.substr(from));
      return fields;
    }
    fields.push_back(line.substr(from, tab - from));
    from = tab + 1;
  }
}

bool failAt(long line, const std::string &what, std::string *error) {
  *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// Characters that end a plain name, as in the Newick reader.
bool endsPlainName(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '(' ||
         c == ')' || c == '[' || c == ']' || c == '\'' || c == ':' || c == ';' || c == ',';
}

}  // namespace

bool readSupportTable(const std::string &text, supportTable *table, std::string *error) {
  table->header.clear();
  table->rows.clear();
  if (text.empty()) return failAt(1, "the table is empty: no header line", error);
  size_t from = 0;
  long line = 0;
  while (from < text.size()) {
    line++;
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string body = text.substr(from, end - from);
    // Steps past the line end, so a final '\n' leaves from at text.size() and adds no empty last
    // line; a second one is refused as an empty line.
    from = end + 1;
    if (!body.empty() && body.back() == '\r') body.pop_back();
    if (body.empty())
      return failAt(line, line == 1 ? "the header line is empty" : "an empty line", error);
    std::vector<std::string> fields = fieldsOf(body);
    if (line == 1) {
      for (size_t k = 0; k < fields.size(); k++)
        if (fields[k].empty())
          return failAt(line, "column " + std::to_string(k + 1) + " of the header has no name",
                        error);
      table->header = fields;
      continue;
    }
    // Only the count is checked: a row may have empty fields, a header may not.
    if (fields.size() != table->header.size())
      return failAt(line,
                    std::to_string(fields.size()) + " fields where the header has " +
                        std::to_string(table->header.size()),
                    error);
    table->rows.push_back(std::move(fields));
  }
  return true;
}

bool splitTaxaField(const std::string &field, std::vector<std::string> *names) {
  names->clear();
  size_t at = 0;
  for (;;) {
    std::string name;
    if (at < field.size() && field[at] == '\'') {
      // Quoted: runs to the next lone quote; '' stands for one quote.
      at++;
      for (;;) {
        if (at >= field.size()) return false;
        if (field[at] == '\'') {
          // A doubled quote is tested before a closing one: 'it''s' gives it's, while '' alone
          // gives an empty name.
          if (at + 1 < field.size() && field[at + 1] == '\'') {
            name += '\'';
            at += 2;
            continue;
          }
          at++;
          break;
        }
        name += field[at++];
      }
    } else {
      size_t start = at;
      while (at < field.size() && !endsPlainName(field[at])) at++;
      // Refuses an empty field, a leading comma and, since the loop comes back here after each
      // comma, a trailing one as in "a,".
      if (at == start) return false;
      name = field.substr(start, at - start);
    }
    names->push_back(std::move(name));
    if (at == field.size()) return true;
    // Only a comma may follow a name, so "a b" and "'a'b" both fail here, with the first name
    // already in *names.
    if (field[at] != ',') return false;
    at++;
  }
}
