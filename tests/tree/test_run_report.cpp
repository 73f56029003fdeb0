// The run report's page: read back with an XML parser, it holds the drawing
// once, one row per table row with its nodes, every fact as given (escaped on
// the way in), and nothing that reaches outside the page.
#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tree/drawing.h"
#include "tree/run_report.h"

namespace {

using boost::property_tree::ptree;

// The page read as XML; a page that is not well formed fails the test.
ptree parsePage(const std::string &html) {
  std::istringstream in(html);
  ptree page;
  try {
    boost::property_tree::read_xml(in, page);
  } catch (const std::exception &e) {
    ADD_FAILURE() << "the page is not well formed: " << e.what();
  }
  return page;
}

// Every element named `name` under `tree`, in document order.
void findAll(const ptree &tree, const std::string &name, std::vector<const ptree *> *found) {
  for (const auto &child : tree) {
    if (child.first == name) found->push_back(&child.second);
    findAll(child.second, name, found);
  }
}

std::string attribute(const ptree &element, const std::string &name) {
  return element.get<std::string>("<xmlattr>." + name, "");
}

// The text of an element and of everything inside it.
std::string textOf(const ptree &element) {
  std::string text = element.data();
  for (const auto &child : element)
    if (child.first != "<xmlattr>") text += textOf(child.second);
  return text;
}

size_t countOf(const std::string &text, const std::string &piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    count++;
  return count;
}

// A drawing of the shape drawTree gives, namespace and all.
const char kSmallSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"80\" viewBox=\"0 0 200 "
    "80\">"
    "<path id=\"b1\" d=\"M0 10H50\"><title>pp1 0.9</title></path>"
    "<path id=\"b2\" d=\"M0 50H50\"/>"
    "<text class=\"leaf\" x=\"60\" y=\"10\">A&amp;B</text></svg>";

supportTable smallTable() {
  supportTable table;
  table.header = {"taxa", "x1", "pp1", "length", "note"};
  table.rows = {{"'A&B',C", "12.5", "0.98", "1.25", "x"},
                {"D", "3", "NA", "0", "<y>"},
                {"E,\"F\"", "7", "0.5", "NA", "z"}};
  return table;
}

TEST(BuildReportPage, ParsesAndHoldsFactsDrawingAndRows) {
  std::vector<reportFact> facts = {
      {"command line", "tavrin genes='a b.tre' report=<x>&\"y\""},
      {"taxon 'quoted'", "</td></tr><script>alert(1)</script>"},
      {"empty", ""},
  };
  supportTable table = smallTable();
  std::vector<std::vector<int>> rowNodes = {{1, 2}, {5}, {}};
  std::string html;
  buildReportPage("tavrin genes=<g>", facts, kSmallSvg, table, rowNodes, &html);
  ptree page = parsePage(html);

  // The drawing once, without the namespace address; its tooltip and texts
  // as they were.
  EXPECT_EQ(countOf(html, "<svg"), 1u);
  std::vector<const ptree *> svgs;
  findAll(page, "svg", &svgs);
  ASSERT_EQ(svgs.size(), 1u);
  EXPECT_EQ(attribute(*svgs[0], "viewBox"), "0 0 200 80");
  EXPECT_EQ(textOf(svgs[0]->get_child("text")), "A&B");
  EXPECT_EQ(textOf(svgs[0]->get_child("path.title")), "pp1 0.9");

  // Every fact read back as given.
  std::vector<const ptree *> factRows;
  for (const ptree *t : [&] {
         std::vector<const ptree *> tables;
         findAll(page, "table", &tables);
         return tables;
       }())
    if (attribute(*t, "class") == "facts") findAll(*t, "tr", &factRows);
  ASSERT_EQ(factRows.size(), facts.size());
  for (size_t k = 0; k < facts.size(); k++) {
    EXPECT_EQ(textOf(factRows[k]->get_child("th")), facts[k].label);
    EXPECT_EQ(textOf(factRows[k]->get_child("td")), facts[k].value);
  }
  std::vector<const ptree *> headings;
  findAll(page, "h1", &headings);
  ASSERT_EQ(headings.size(), 1u);
  EXPECT_EQ(textOf(*headings[0]), "tavrin genes=<g>");

  // One row per table row, in order, with its nodes and its fields.
  std::vector<const ptree *> bodies;
  findAll(page, "tbody", &bodies);
  ASSERT_EQ(bodies.size(), 1u);
  std::vector<const ptree *> rows;
  findAll(*bodies[0], "tr", &rows);
  ASSERT_EQ(rows.size(), table.rows.size());
  const char *nodes[] = {"1 2", "5", ""};
  for (size_t r = 0; r < rows.size(); r++) {
    EXPECT_EQ(attribute(*rows[r], "data-row"), std::to_string(r));
    EXPECT_EQ(attribute(*rows[r], "data-nodes"), nodes[r]);
    std::vector<const ptree *> cells;
    findAll(*rows[r], "td", &cells);
    ASSERT_EQ(cells.size(), table.header.size());
    for (size_t c = 0; c < cells.size(); c++) EXPECT_EQ(textOf(*cells[c]), table.rows[r][c]);
  }
  // Numbers sort as numbers: a column of numbers and NA is numeric, the
  // taxa and a column of words are not.
  std::vector<const ptree *> heads;
  findAll(page, "th", &heads);
  std::vector<std::string> numeric;
  for (const ptree *head : heads)
    if (!attribute(*head, "data-numeric").empty())
      numeric.push_back(attribute(*head, "data-numeric"));
  EXPECT_EQ(numeric, (std::vector<std::string>{"no", "yes", "yes", "yes", "no"}));

  // One style and one script, inline; nothing that names another file or an
  // address.
  EXPECT_EQ(countOf(html, "<script"), 1u);
  EXPECT_EQ(countOf(html, "<style"), 1u);
  for (const char *outside : {"http", "src=", "href=", "url(", "@import", "<link", "<img"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  // The injected markup stays text.
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
}

TEST(BuildReportPage, TaxaAreTextEvenWhenTheyReadAsNumbers) {
  supportTable table;
  table.header = {"taxa", "pp1"};
  table.rows = {{"7", "0.5"}, {"12", "1e-3"}};
  std::string html;
  buildReportPage("t", {}, "<svg width=\"1\" height=\"1\" viewBox=\"0 0 1 1\"></svg>", table,
                  {{1}, {2}}, &html);
  EXPECT_NE(html.find("data-numeric=\"no\">taxa"), std::string::npos);
  EXPECT_NE(html.find("data-numeric=\"yes\">pp1"), std::string::npos);
}

TEST(BuildReportPage, EmptyTable) {
  supportTable table;
  table.header = {"taxa", "pp1"};
  std::string html;
  buildReportPage("t", {}, "<svg width=\"1\" height=\"1\" viewBox=\"0 0 1 1\"></svg>", table, {},
                  &html);
  ptree page = parsePage(html);
  std::vector<const ptree *> rows;
  findAll(page, "tr", &rows);
  EXPECT_EQ(rows.size(), 1u);  // the header's
  EXPECT_NE(html.find("data-numeric=\"no\">pp1"), std::string::npos);
}

// The element with id `id` anywhere under `tree`; null when none.
const ptree *elementWithId(const ptree &tree, const std::string &id) {
  for (const auto &child : tree) {
    if (child.first != "<xmlattr>" && attribute(child.second, "id") == id) return &child.second;
    if (const ptree *found = elementWithId(child.second, id)) return found;
  }
  return nullptr;
}

TEST(BuildRunReport, RowsLightTheirBranchesAndGiveTheirTooltips) {
  // A root of two sons: the branch through it is the table's one row and
  // the drawing's two elements b1 and b4.
  const char tree[] = "((A,'B&b')0.9:0.5,(C,D)0.9:0.5);";
  std::string error;
  reportInput input;
  input.title = "t";
  input.facts = {{"taxa", "4"}};
  input.treeText = tree;
  input.tableText = "taxa\tpp1\tlength\n'B&b',A\t0.9\t1\n";
  std::string html;
  ASSERT_TRUE(buildRunReport(input, &html, &error)) << error;
  ptree page = parsePage(html);
  std::vector<const ptree *> rows;
  findAll(page.get_child("html.body"), "tr", &rows);
  std::vector<std::string> nodes;
  for (const ptree *row : rows)
    if (!attribute(*row, "data-row").empty()) nodes.push_back(attribute(*row, "data-nodes"));
  EXPECT_EQ(nodes, std::vector<std::string>{"1 4"});
  for (const char *id : {"b1", "b4"}) {
    const ptree *branch = elementWithId(page, id);
    ASSERT_NE(branch, nullptr) << id;
    std::vector<const ptree *> titles;
    findAll(*branch, "title", &titles);
    ASSERT_EQ(titles.size(), 1u) << id;
    EXPECT_EQ(textOf(*titles[0]), "pp1 0.9, length 1") << id;
  }
  for (const char *id : {"b2", "b3", "b5", "b6"}) {
    const ptree *branch = elementWithId(page, id);
    ASSERT_NE(branch, nullptr) << id;
    std::vector<const ptree *> titles;
    findAll(*branch, "title", &titles);
    EXPECT_TRUE(titles.empty()) << id;
  }

  // A text of another shape builds no page.
  input.tableText = "taxa\tpp1\nA,B\n";
  html = "earlier";
  EXPECT_FALSE(buildRunReport(input, &html, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(html, "earlier");
}

TEST(ReportEscape, EveryMarkupCharacter) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"", ""},
      {"plain text 1.5", "plain text 1.5"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"&amp;", "&amp;amp;"},
      {"\"x\" 'y'", "&quot;x&quot; &#39;y&#39;"},
      {"]]>", "]]&gt;"},
  };
  for (const auto &c : cases) EXPECT_EQ(reportEscape(c.in), c.out) << c.in;
}

TEST(ReportCommandLine, QuotesWhatAShellWouldSplit) {
  const struct {
    std::vector<std::string> args;
    const char *line;
  } cases[] = {
      {{"tavrin", "genes=examples/genes.tre", "root=A,B"},
       "tavrin genes=examples/genes.tre root=A,B"},
      {{"tavrin", "genes=a b.tre"}, "tavrin 'genes=a b.tre'"},
      {{"tavrin", "root='x'"}, "tavrin 'root='\\''x'\\'''"},
      {{"tavrin", "report=<&\">"}, "tavrin 'report=<&\">'"},
      {{"tavrin", ""}, "tavrin ''"},
  };
  for (const auto &c : cases) {
    std::vector<char *> argv;
    for (const std::string &arg : c.args) argv.push_back(const_cast<char *>(arg.c_str()));
    EXPECT_EQ(reportCommandLine((int)argv.size(), argv.data()), c.line) << c.line;
  }
}

}  // namespace
