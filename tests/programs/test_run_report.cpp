// report= as real processes, on tavrin genes= and tavrin-score: the page is
// written, its rows are the table file's rows, and everything else the run
// prints or writes is what the same run without report= prints and writes;
// a report that cannot be written ends the run with exit code 9 and leaves
// every earlier file as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "companions/tool_run.h"
#include "reconstruction/run_util.h"
#include "test_util.h"

namespace {

using boost::property_tree::ptree;

// Runs tavrin and tavrin-score in scratch directories and compares what they print and write, with
// and without a report page. The page is parsed as XML into a reportPage, whose rows are checked
// against the tab-separated table and whose facts are looked up by label. Small text helpers mask
// clock lines, split table rows and cut out the part of a page that two runs must share. The
// remaining tests cover names full of markup, a report that cannot be written, and refused
// arguments. The tests share only this examples path, and each run gets a scratch directory from
// its test.
const std::string kExamples = TAVRIN_EXAMPLES;

// The output with the run's clock lines blanked.
std::string maskedOut(const std::string &out) {
  std::istringstream lines(out);
  std::string line, kept;
  while (std::getline(lines, line)) {
    if (line.rfind("Started working at", 0) == 0 || line.rfind("Ended working at", 0) == 0)
      line = "<time>";
    // Every kept line gets a newline, so a missing line end at the end of the output makes no
    // difference to the comparison.
    kept += line + "\n";
  }
  return kept;
}

// The fields of every row of a table file, header left out.
std::vector<std::vector<std::string>> tableRows(const std::string &text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  // Drops the header. On empty text this read fails, the loop below does not start and the result
  // is an empty list.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    // The reference holds only until the next emplace_back, which comes in the next round when
    // this row is already complete.
    std::vector<std::string> &row = rows.emplace_back();
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) row.push_back(field);
  }
  return rows;
}

// Walks depth first and appends matches in document order, nested ones included; `tree` itself is
// not tested. The pointers lead into `tree`, so it must outlive `found`.
void findAll(const ptree &tree, const std::string &name, std::vector<const ptree *> *found) {
  for (const auto &child : tree) {
    if (child.first == name) found->push_back(&child.second);
    findAll(child.second, name, found);
  }
}

// Joins an element's own text with that of its descendants, own text first. Attributes are skipped
// because property_tree stores them as a child named <xmlattr>, whose values would otherwise end
// up in the cell text.
std::string textOf(const ptree &element) {
  std::string text = element.data();
  for (const auto &child : element)
    if (child.first != "<xmlattr>") text += textOf(child.second);
  return text;
}

// What a report page holds: its table rows (the fields and the nodes of
// each) and its facts.
struct reportPage {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> nodes;
  std::vector<std::pair<std::string, std::string>> facts;
};

// Parses the page and copies out strings, so nothing returned points into the local `doc`. On
// malformed XML it records a failure and returns an empty page; the caller goes on, and its own
// checks then fail too.
reportPage readReport(const std::string &html) {
  reportPage page;
  std::istringstream in(html);
  ptree doc;
  try {
    boost::property_tree::read_xml(in, doc);
  } catch (const std::exception &e) {
    ADD_FAILURE() << "the report is not well formed: " << e.what();
    return page;
  }
  std::vector<const ptree *> bodies, tables;
  findAll(doc, "tbody", &bodies);
  EXPECT_EQ(bodies.size(), 1u);
  for (const ptree *body : bodies) {
    std::vector<const ptree *> rows;
    findAll(*body, "tr", &rows);
    for (const ptree *row : rows) {
      // A row without data-nodes gives an empty string instead of an exception. One entry is
      // pushed for each row, so nodes[i] belongs to rows[i].
      page.nodes.push_back(row->get<std::string>("<xmlattr>.data-nodes", ""));
      std::vector<const ptree *> cells;
      findAll(*row, "td", &cells);
      std::vector<std::string> &fields = page.rows.emplace_back();
      for (const ptree *cell : cells) fields.push_back(textOf(*cell));
    }
  }
  findAll(doc, "table", &tables);
  // Only rows directly under a table of class "facts" are read, and each must hold a th and a td,
  // since get_child throws when one is absent.
  for (const ptree *table : tables)
    if (table->get<std::string>("<xmlattr>.class", "") == "facts")
      for (const auto &row : *table)
        if (row.first == "tr")
          page.facts.push_back(
              {textOf(row.second.get_child("th")), textOf(row.second.get_child("td"))});
  return page;
}

std::string factOf(const reportPage &page, const std::string &label) {
  for (const auto &fact : page.facts)
    if (fact.first == label) return fact.second;
  return "<none>";
}

// The part of a page from `from` to `to`: what two runs must agree on.
std::string pieceOf(const std::string &html, const std::string &from, const std::string &to) {
  // Both markers are searched from the start of the page, so `to` must first occur after `from`.
  // The piece includes `from` and stops before `to`.
  size_t start = html.find(from), end = html.find(to);
  if (start == std::string::npos || end == std::string::npos) return "<missing " + from + ">";
  return html.substr(start, end - start);
}

// One run to check. Each entry of `facts` is split at its first '='; an empty value after it asks
// only that the label be present.
struct reportCase {
  const char *name;
  bool score;                      // tavrin-score; else tavrin genes=
  std::vector<std::string> args;   // inputs; the outputs are added
  std::vector<std::string> facts;  // "label=value" the page must show
};

// The case's own arguments come first and `extra` after them. The expected command line in the
// first test is built in the same order.
toolResult run(const reportCase &c, const std::string &dir, const std::vector<std::string> &extra) {
  std::vector<std::string> args = c.args;
  args.insert(args.end(), extra.begin(), extra.end());
  if (c.score) return runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir, args);
  return runTool(TAVRIN_BIN, "tavrin", dir, args);
}

TEST(RunReport, ChangesNothingElseAndHoldsTheTable) {
  const std::string genes = "genes=" + kExamples + "/genes.tre";
  const std::string population = "genes=" + kExamples + "/population.tre";
  const std::string individuals = "individuals=" + kExamples + "/population-individuals.txt";
  const reportCase cases[] = {
      {"genes", false, {genes}, {"gene trees=12", "taxa=10", "normalized quartet score=0.935411"}},
      {"genes rooted, contracted",
       false,
       {genes, "root=Dusk_heron,Ember_newt", "contract=95"},
       {"rooted at=Dusk_heron,Ember_newt", "gene-tree branches contracted (support below 95)=3"}},
      {"genes with replicates",
       false,
       {genes, "replicates=4", "threads=2"},
       {"threads=2", "branches in every replicate=" /* checked as a prefix */}},
      {"population",
       false,
       {population, individuals, "contract=50", "root=Orvex"},
       {"gene-tree branches contracted (support below 50)=80"}},
      {"score genes",
       true,
       {"tree=" + kExamples + "/sim-genes-model.tre", "genes=" + kExamples + "/sim-genes.tre"},
       {}},
      {"score rooted",
       true,
       {"tree=" + kExamples + "/hard-genes-model.tre", "genes=" + kExamples + "/hard-genes.tre",
        "root=0", "threads=3"},
       {"threads=3"}},
      {"score quartets",
       true,
       {"tree=" + kExamples + "/sim40-model.tre", "qrtt=" + kExamples + "/sim40.qrt"},
       {"normalized quartet score=0.900000", "repeated species=0"}},
  };
  for (const reportCase &given : cases) {
    const reportCase &c = given;
    SCOPED_TRACE(c.name);
    // Output names are relative, so the same arguments serve each scratch directory. otre= is
    // given only to tavrin, and bootstrap= only to the case that asks for replicates.
    std::vector<std::string> outputs = {"support=s.tre", "table=b.tsv"};
    if (!c.score) outputs.push_back("otre=t.tre");
    if (std::find(c.args.begin(), c.args.end(), "replicates=4") != c.args.end())
      outputs.push_back("bootstrap=bs.tre");
    scratchDir plain, reported, alone;
    toolResult a = run(c, plain.path, outputs);
    std::vector<std::string> withReport = outputs;
    withReport.push_back("report=r.html");
    toolResult b = run(c, reported.path, withReport);
    // These are assertions because the files compared below exist only after a successful run; a
    // failure here also ends the remaining cases.
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.out << b.err;
    EXPECT_EQ(maskedOut(b.out), maskedOut(a.out));
    EXPECT_EQ(b.err, a.err);
    std::vector<std::string> files = filesIn(plain.path);
    files.push_back("r.html");
    // The added name must be put in order before the lists are compared: b.tsv, s.tre, t.tre
    // becomes b.tsv, r.html, s.tre, t.tre.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(filesIn(reported.path), files);
    for (const std::string &file : filesIn(plain.path))
      EXPECT_EQ(readFile(reported.file(file)), readFile(plain.file(file))) << file;

    std::string html = readFile(reported.file("r.html"));
    reportPage page = readReport(html);
    // The table comes from the run without report=, so the page is held against output that the
    // report had no part in.
    EXPECT_EQ(page.rows, tableRows(readFile(plain.file("b.tsv"))));
    for (const std::string &nodes : page.nodes) {
      // A branch is one element, or two through a root of two sons.
      int count = nodes.empty() ? 0 : 1 + (int)std::count(nodes.begin(), nodes.end(), ' ');
      EXPECT_TRUE(count == 1 || count == 2) << "'" << nodes << "'";
    }
    // A plain join with blanks is enough here, as these arguments are expected unquoted; quoting
    // is covered by the markup test.
    std::string line = c.score ? "tavrin-score" : "tavrin";
    for (const std::string &arg : c.args) line += " " + arg;
    for (const std::string &arg : withReport) line += " " + arg;
    EXPECT_EQ(factOf(page, "command line"), line);
    EXPECT_EQ(factOf(page, "version"), "Tavrin 1.0");
    EXPECT_NE(factOf(page, "run time"), "<none>");
    for (const std::string &fact : c.facts) {
      std::string label = fact.substr(0, fact.find('=')), value = fact.substr(fact.find('=') + 1);
      EXPECT_EQ(factOf(page, label).substr(0, value.empty() ? 0 : std::string::npos), value)
          << label;
      EXPECT_NE(factOf(page, label), "<none>") << label;
    }
    // The page must stand on its own, with no links or loaded resources. The search covers the raw
    // text, so even a namespace declaration containing "http" would fail.
    for (const char *outside : {"http", "src=", "href="})
      EXPECT_EQ(html.find(outside), std::string::npos) << outside;

    // Without support= and table= the page is the same but for its facts,
    // and no other file appears.
    std::vector<std::string> reportOnly = {"report=r.html"};
    if (!c.score) reportOnly.push_back("otre=t.tre");
    if (std::find(c.args.begin(), c.args.end(), "replicates=4") != c.args.end())
      reportOnly.push_back("bootstrap=bs.tre");
    toolResult d = run(c, alone.path, reportOnly);
    ASSERT_EQ(d.exitCode, 0) << d.out << d.err;
    EXPECT_EQ(maskedOut(d.out), maskedOut(a.out));
    std::string aloneHtml = readFile(alone.file("r.html"));
    // The comparison starts at the tree heading because the command lines of the two runs differ,
    // and their run times may.
    EXPECT_EQ(pieceOf(aloneHtml, "<h2>The tree", "</html>"),
              pieceOf(html, "<h2>The tree", "</html>"));
    std::vector<std::string> aloneFiles;
    for (const std::string &name : reportOnly)
      aloneFiles.push_back(name.substr(name.find('=') + 1));
    // With replicates the names are gathered as r.html, t.tre, bs.tre, and bs.tre has to move to
    // the front to match the listing.
    std::sort(aloneFiles.begin(), aloneFiles.end());
    EXPECT_EQ(filesIn(alone.path), aloneFiles);
  }
}

// Names with markup in them stay text: a report file named with < & " ' and
// a blank, and taxa that Newick quotes.
TEST(RunReport, MarkupInNamesStaysText) {
  scratchDir dir;
  writeFile(dir.file("t.tre"), "(('a<b>',\"c&d\"),('e''f',g));\n");
  // The first gene tree agrees with the species tree and the second pairs the taxa differently. In
  // Newick a doubled quote inside a quoted label is one quote, so 'e''f' names e'f.
  writeFile(dir.file("g.tre"), "(('a<b>',\"c&d\"),('e''f',g));\n((\"c&d\",'e''f'),('a<b>',g));\n");
  const std::string name = "r <&\"'.html";
  toolResult r = runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir.path,
                         {"tree=t.tre", "genes=g.tre", "table=b.tsv", "report=" + name});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  reportPage page = readReport(readFile(dir.file(name)));
  // The argument is shown quoted as for a shell: its single quote becomes '\'', which closes the
  // quoting, adds an escaped quote and opens it again. Arguments without special characters stay
  // bare.
  EXPECT_EQ(factOf(page, "command line"),
            "tavrin-score tree=t.tre genes=g.tre table=b.tsv 'report=r <&\"'\\''.html'");
  EXPECT_EQ(page.rows, tableRows(readFile(dir.file("b.tsv"))));
  // Four taxa leave one internal branch in an unrooted binary tree, hence one row.
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0][0], "'e''f',g");
  // Looks at the raw page, because the XML parser has already turned the entities back into < and
  // > in the parsed text.
  EXPECT_NE(readFile(dir.file(name)).find(">a&lt;b&gt;</text>"), std::string::npos);
}

// A report that cannot be written: exit code 9, and no file of the run (the
// report, the tree, the table) replaced or left behind.
TEST(RunReport, UnwritableReportLeavesEarlierFiles) {
  const std::string genes = "genes=" + kExamples + "/genes.tre";
  const std::string tree = "tree=" + kExamples + "/sim-genes-model.tre";
  const std::string sim = "genes=" + kExamples + "/sim-genes.tre";
  const struct {
    const char *name;
    const char *binary;
    std::vector<std::string> args;
    rlim_t limit;  // a file size limit the report passes; 0 for none
  } cases[] = {
      {"genes, no such directory",
       TAVRIN_BIN,
       {genes, "otre=t.tre", "table=b.tsv", "report=none/r.html"},
       0},
      {"genes, report too large",
       TAVRIN_BIN,
       {genes, "otre=t.tre", "table=b.tsv", "report=r.html"},
       4096},
      {"score, no such directory",
       TAVRIN_SCORE_BIN,
       {tree, sim, "table=b.tsv", "report=none/r.html"},
       0},
      {"score, report too large",
       TAVRIN_SCORE_BIN,
       {tree, sim, "table=b.tsv", "report=r.html"},
       4096},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    scratchDir dir;
    // Known content is put under each name first, so a replaced, truncated or removed file shows
    // up below.
    for (const char *file : {"t.tre", "b.tsv", "r.html"}) writeFile(dir.file(file), "earlier\n");
    // runTavrin is used here because it can set a resource limit. It also ignores SIGXFSZ, so an
    // oversized write returns an error and the program can still exit with 9 instead of being
    // killed. Resource -1 means no limit.
    runResult r =
        runTavrin(dir.path, c.args, c.limit > 0 ? runLimit{RLIMIT_FSIZE, c.limit} : runLimit{-1, 0},
                  c.binary);
    EXPECT_EQ(r.exitCode, 9) << r.out;
    // The exact listing also catches a temporary file left beside the three.
    EXPECT_EQ(filesIn(dir.path), (std::vector<std::string>{"b.tsv", "r.html", "t.tre"}));
    for (const char *file : {"t.tre", "b.tsv", "r.html"})
      EXPECT_EQ(readFile(dir.file(file)), "earlier\n") << file;
  }
}

// Usage errors: exit code 2, nothing written.
TEST(RunReport, RefusedArguments) {
  const std::string genes = "genes=" + kExamples + "/genes.tre";
  const std::string tree = "tree=" + kExamples + "/sim-genes-model.tre";
  const std::string trees = "trees=" + kExamples + "/sim-genes-model.tre";
  const std::string sim = "genes=" + kExamples + "/sim-genes.tre";
  const struct {
    const char *binary;
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {TAVRIN_BIN, {genes, "report="}, "report= needs the name of the report file to write"},
      {TAVRIN_BIN, {genes, "table=x", "report=x"}, "table= and report= name one file: x"},
      {TAVRIN_BIN,
       {genes, "report=" + kExamples + "/genes.tre"},
       "an output file is also an input file"},
      {TAVRIN_SCORE_BIN, {tree, sim, "report="}, "report= needs the name of the report file"},
      {TAVRIN_SCORE_BIN,
       {trees, sim, "report=x"},
       "report= is for one tree: give tree=, not trees="},
      {TAVRIN_SCORE_BIN,
       {tree, sim, "support=x", "report=x"},
       "support= and report= name one file: x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    scratchDir dir;
    // The binary is compared as a std::string, by content, since comparing two char pointers would
    // compare addresses. It selects the program name passed along with it.
    toolResult r =
        runTool(c.binary, c.binary == std::string(TAVRIN_BIN) ? "tavrin" : "tavrin-score", dir.path,
                c.args);
    EXPECT_EQ(r.exitCode, 2);
    // Both streams are searched together, so the test does not fix which one carries the message.
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("report="), std::string::npos);  // in the usage
    EXPECT_TRUE(filesIn(dir.path).empty());
  }
}

}  // namespace
