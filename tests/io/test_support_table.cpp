// The support table read back: its shape checked line by line, and the taxa
// field split into names as Newick writes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/support_table.h"

namespace {

// Each text has to be accepted and to give the stated number of rows, the header not counted. The
// last line may lack its line end: in the second text "d\t1" closes the input and still counts,
// which makes 2 rows, and "taxa" alone is a full header with 0 rows.
TEST(readSupportTable, ReadsHeaderAndRowsWithEitherLineEnd) {
  struct row {
    const char *text;
    size_t rows;
  } rows[] = {
      {"taxa\tpp1\n'a b',c\t0.5\nd\t1\n", 2},
      {"taxa\tpp1\r\na\t0.5\r\nd\t1", 2},
      {"taxa\tpp1\n", 0},
      {"taxa", 0},
      {"taxa\tpp1\na\t\n", 1},  // an empty field is a field
  };
  for (const row &r : rows) {
    supportTable table;
    std::string error;
    EXPECT_TRUE(readSupportTable(r.text, &table, &error)) << r.text << ": " << error;
    EXPECT_EQ(table.rows.size(), r.rows) << r.text;
    // A row is as wide as the header even when a field is empty: "a\t" splits into "a" and "", 2
    // fields under the 2 columns.
    for (const auto &fields : table.rows) EXPECT_EQ(fields.size(), table.header.size());
  }
  supportTable table;
  std::string error;
  ASSERT_TRUE(readSupportTable("taxa\tpp1\n'a b',c\t0.5\r\n", &table, &error));
  EXPECT_EQ(table.header, (std::vector<std::string>{"taxa", "pp1"}));
  // The taxa field comes back with its quotes and its comma, since only tabs split a row; taking
  // the names apart is left to splitTaxaField. The last field is "0.5" without the \r of its line
  // end.
  EXPECT_EQ(table.rows[0], (std::vector<std::string>{"'a b',c", "0.5"}));
}

TEST(readSupportTable, RefusesOtherShapesNamingTheLine) {
  struct row {
    const char *text;
    const char *error;
  } rows[] = {
      {"", "line 1: the table is empty: no header line"},
      {"\n", "line 1: the header line is empty"},
      {"taxa\t\tpp1\n", "line 1: column 2 of the header has no name"},
      {"taxa\tpp1\na\t1\n\nb\t2\n", "line 3: an empty line"},
      {"taxa\tpp1\na\t1\nb\n", "line 3: 1 fields where the header has 2"},
      {"taxa\tpp1\na\t1\t2\n", "line 2: 3 fields where the header has 2"},
      {"taxa\tpp1\na\t1\n\n", "line 3: an empty line"},
  };
  for (const row &r : rows) {
    supportTable table;
    std::string error;
    EXPECT_FALSE(readSupportTable(r.text, &table, &error)) << r.text;
    EXPECT_EQ(error, r.error) << r.text;
  }
}

// Quotes around a name are taken off, a doubled quote inside them becomes one ('it''s' gives
// it's), and a comma inside them does not split. An unquoted name stays as written: b_c keeps its
// underscore. A pair of quotes with nothing between is one empty name, while an empty place
// without quotes is refused.
TEST(splitTaxaField, SplitsPlainAndQuotedNames) {
  struct row {
    const char *field;
    bool ok;
    std::vector<std::string> names;
  } rows[] = {
      {"a", true, {"a"}},
      {"a,b_c,D9", true, {"a", "b_c", "D9"}},
      {"'Homo sapiens','it''s',x", true, {"Homo sapiens", "it's", "x"}},
      {"'a,b',c", true, {"a,b", "c"}},
      {"''", true, {""}},
      {"", false, {}},
      {"a,", false, {}},
      {",a", false, {}},
      {"a,,b", false, {}},
      {"a b", false, {}},
      {"'a", false, {}},
      {"'a'b", false, {}},
      {"a:1", false, {}},
      {"(a)", false, {}},
  };
  for (const row &r : rows) {
    std::vector<std::string> names;
    EXPECT_EQ(splitTaxaField(r.field, &names), r.ok) << r.field;
    // After a refusal only the returned false is checked; what the names then hold is left open.
    if (r.ok) {
      EXPECT_EQ(names, r.names) << r.field;
    }
  }
}

}  // namespace
