// The support table that `tavrin genes=` and `tavrin-score` write (a header
// line, then one tab-separated row per internal branch, its first column the
// taxa of one side of the branch as Newick writes names, joined by ','), read
// back for the drawings and the report.
#ifndef TAVRIN_IO_SUPPORT_TABLE_H
#define TAVRIN_IO_SUPPORT_TABLE_H

#include <string>
#include <vector>

struct supportTable {
  std::vector<std::string> header;             // the column names
  std::vector<std::vector<std::string>> rows;  // each as many fields as the header
};

// Reads a table text: a header line, then rows with as many tab-separated
// fields as it has; a last line end is optional, and a line end may be
// "\r\n".  Returns false, with *error set to "line L: <what is wrong>", on a
// text of another shape.
bool readSupportTable(const std::string &text, supportTable *table, std::string *error);

// Splits a taxa field (names as Newick writes them, plain or quoted, joined
// by ',') into its names, unquoted.  Returns false when the field is not of
// that form.
bool splitTaxaField(const std::string &field, std::vector<std::string> *names);

#endif
