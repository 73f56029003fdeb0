// The page is put together as text in one pass: head with the style, the
// facts, the drawing, the table, then the script.  Nothing in it names a file
// or an address, so the page stands alone.
#include "tree/run_report.h"

#include <cstdlib>
#include <cstring>

#include "tree/drawing.h"

namespace {

// The style and the script, each inside a CDATA section that HTML reads as a
// comment, so the page is also well formed XML.
const char kReportStyle[] =
    "/*<![CDATA[*/\n"
    "body{font-family:sans-serif;margin:1.5em;color:#222;background:#fff}\n"
    "h1{font-size:1.3em;word-break:break-all}\n"
    "h2{font-size:1.1em;margin-top:1.5em}\n"
    "table.facts{border-collapse:collapse}\n"
    "table.facts th{text-align:left;font-weight:normal;color:#555;padding:1px 1.5em 1px "
    "0;vertical-align:top;white-space:nowrap}\n"
    "table.facts td{padding:1px 0;word-break:break-all}\n"
    "div.drawing{max-height:80vh;overflow:auto;border:1px solid #ccc;padding:4px}\n"
    "p.caption{color:#555;font-size:.9em}\n"
    "div.branches{max-height:80vh;overflow:auto;border:1px solid #ccc}\n"
    "table.branches{border-collapse:collapse;font-size:13px}\n"
    "table.branches th{cursor:pointer;background:#eee;position:sticky;top:0;padding:3px "
    "6px;text-align:right;white-space:nowrap;user-select:none}\n"
    "table.branches td{padding:2px 6px;border-top:1px solid #e4e4e4;text-align:right;"
    "white-space:nowrap}\n"
    "table.branches th.text,table.branches td.text{text-align:left}\n"
    "table.branches td.taxa{max-width:28em;overflow:hidden;text-overflow:ellipsis}\n"
    "table.branches th.up::after{content:\" \\25B2\"}\n"
    "table.branches th.down::after{content:\" \\25BC\"}\n"
    "table.branches tr.lit td{background:#ffe9a8}\n"
    "svg path.lit,svg line.lit,svg polyline.lit,svg .lit path,svg .lit line,svg .lit "
    "polyline{stroke:#d62728;stroke-width:3px}\n"
    "/*]]>*/\n";

// Works on the markup that buildReportPage writes: the ids branches and drawing, and the
// attributes data-nodes, data-row and data-numeric, so a change of any of these must be made in
// both places. Rows are moved and not copied when sorted, so their listeners and the rowOfNode map
// stay valid. In text order t2 comes before t10, because the digit runs 2 and 10 compare by length
// first; 07 and 7 compare as equal there, and data-row then settles the tie.
const char kReportScript[] =
    "//<![CDATA[\n"
    "(function () {\n"
    "  var table = document.getElementById('branches');\n"
    "  if (!table) return;\n"
    "  var body = table.tBodies[0];\n"
    "  var heads = table.tHead.rows[0].cells;\n"
    "  var sortedBy = -1, reversed = false;\n"
    "  // A row's branch: the elements b<node> of its nodes.\n"
    "  function light(row, on) {\n"
    "    var nodes = row.getAttribute('data-nodes').split(' ');\n"
    "    for (var k = 0; k < nodes.length; k++) {\n"
    "      if (nodes[k] === '') continue;\n"
    "      var branch = document.getElementById('b' + nodes[k]);\n"
    "      if (branch) branch.classList.toggle('lit', on);\n"
    "    }\n"
    "    row.classList.toggle('lit', on);\n"
    "  }\n"
    "  var rowOfNode = {};\n"
    "  for (var r = 0; r < body.rows.length; r++) {\n"
    "    var row = body.rows[r];\n"
    "    row.addEventListener('mouseenter', function () { light(this, true); });\n"
    "    row.addEventListener('mouseleave', function () { light(this, false); });\n"
    "    var nodes = row.getAttribute('data-nodes').split(' ');\n"
    "    for (var k = 0; k < nodes.length; k++) if (nodes[k] !== '') rowOfNode[nodes[k]] = row;\n"
    "  }\n"
    "  // A branch of the drawing lights its row too.\n"
    "  var shown = null;\n"
    "  var drawing = document.getElementById('drawing');\n"
    "  if (drawing) drawing.addEventListener('mouseover', function (event) {\n"
    "    var at = event.target, row = null;\n"
    "    for (; at && at !== drawing; at = at.parentNode) {\n"
    "      var id = at.getAttribute ? at.getAttribute('id') : null;\n"
    "      if (id && /^b[0-9]+$/.test(id)) { row = rowOfNode[id.substring(1)] || null; break; }\n"
    "    }\n"
    "    if (row === shown) return;\n"
    "    if (shown) light(shown, false);\n"
    "    shown = row;\n"
    "    if (shown) light(shown, true);\n"
    "  });\n"
    "  // Text in natural order: runs of digits compare as the numbers they are,\n"
    "  // so taxa named by ids sort 2 before 10; anything else by its characters.\n"
    "  function pieces(text) { return text.match(/[0-9]+|[^0-9]+/g) || []; }\n"
    "  function textOrder(x, y) {\n"
    "    for (var k = 0; k < x.length && k < y.length; k++) {\n"
    "      var p = x[k], q = y[k];\n"
    "      if (p === q) continue;\n"
    "      if (/^[0-9]/.test(p) && /^[0-9]/.test(q)) {\n"
    "        p = p.replace(/^0+(?=[0-9])/, ''); q = q.replace(/^0+(?=[0-9])/, '');\n"
    "        if (p.length !== q.length) return p.length < q.length ? -1 : 1;\n"
    "        if (p !== q) return p < q ? -1 : 1;\n"
    "        continue;\n"
    "      }\n"
    "      return p < q ? -1 : 1;\n"
    "    }\n"
    "    return x.length - y.length;\n"
    "  }\n"
    "  // A click on a column head sorts the rows by it, rising, numbers as\n"
    "  // numbers with NA last and ties in table order; another click on the same\n"
    "  // head turns the rows round.\n"
    "  function sortBy(c) {\n"
    "    var rows = Array.prototype.slice.call(body.rows);\n"
    "    if (sortedBy === c) {\n"
    "      reversed = !reversed;\n"
    "      rows.reverse();\n"
    "    } else {\n"
    "      var numeric = heads[c].getAttribute('data-numeric') === 'yes';\n"
    "      var keyed = rows.map(function (row) {\n"
    "        var text = row.cells[c].textContent, key;\n"
    "        if (numeric) { key = parseFloat(text); if (isNaN(key)) key = Infinity; }\n"
    "        else key = pieces(text);\n"
    "        return {row: row, key: key, at: +row.getAttribute('data-row')};\n"
    "      });\n"
    "      keyed.sort(function (a, b) {\n"
    "        var d = numeric ? (a.key < b.key ? -1 : a.key > b.key ? 1 : 0) : textOrder(a.key, "
    "b.key);\n"
    "        return d !== 0 ? d : a.at - b.at;\n"
    "      });\n"
    "      rows = keyed.map(function (e) { return e.row; });\n"
    "      sortedBy = c;\n"
    "      reversed = false;\n"
    "    }\n"
    "    var fragment = document.createDocumentFragment();\n"
    "    for (var k = 0; k < rows.length; k++) fragment.appendChild(rows[k]);\n"
    "    body.appendChild(fragment);\n"
    "    for (var h = 0; h < heads.length; h++) {\n"
    "      heads[h].classList.toggle('up', h === c && !reversed);\n"
    "      heads[h].classList.toggle('down', h === c && reversed);\n"
    "    }\n"
    "  }\n"
    "  for (var h = 0; h < heads.length; h++)\n"
    "    heads[h].addEventListener('click', (function (c) {\n"
    "      return function () { sortBy(c); };\n"
    "    })(h));\n"
    "})();\n"
    "//]]>\n";

// Whether a table field reads as a number (as the table writes them).
bool numericField(const std::string &field) {
  // Without this test an empty field would pass as a number: strtod would read nothing, and its
  // end pointer would equal both the start and the end of the text.
  if (field.empty()) return false;
  const char *start = field.c_str();
  char *end = nullptr;
  strtod(start, &end);
  // The whole field must be consumed: 0.95 is a number, while 12a stops after 12 and is text.
  return end == start + field.size();
}

// Whether a column sorts as numbers: every field a number or NA, and one at
// least a number.  The first column, the taxa, is text even when every row
// names one taxon by an id.
bool numericColumn(const supportTable &table, size_t column) {
  if (column == 0) return false;
  // Stays false for a column holding nothing but NA, and for a table without rows, so both sort as
  // text.
  bool any = false;
  for (const std::vector<std::string> &row : table.rows) {
    // Each row must have a field for this column; the index is not checked.
    const std::string &field = row[column];
    if (field == "NA") continue;
    if (!numericField(field)) return false;
    any = true;
  }
  return any;
}

// The drawing from its root element on, without the namespace attributes of
// that element (HTML gives inline SVG its namespace itself).
std::string inlineSvg(const std::string &svg) {
  // Whatever stands before the root element, such as an XML declaration, is left out, since it may
  // not appear in the middle of a page. Text without an svg element is returned as it came.
  size_t start = svg.find("<svg");
  if (start == std::string::npos) return svg;
  size_t close = svg.find('>', start);
  if (close == std::string::npos) return svg.substr(start);
  // Only the opening tag is cut out and edited, so the same attribute names further down in the
  // drawing are not touched.
  std::string tag = svg.substr(start, close - start);
  // Each pattern runs from the blank before the name to the opening quote. The first therefore
  // cannot match inside xmlns:xlink, and the blank goes away with the attribute.
  for (const char *name : {" xmlns=\"", " xmlns:xlink=\""}) {
    size_t at = tag.find(name);
    if (at == std::string::npos) continue;
    size_t end = tag.find('"', at + strlen(name));
    if (end == std::string::npos) continue;
    // Erases up to and including the closing quote: <svg xmlns="u" width="5" becomes <svg
    // width="5".
    tag.erase(at, end + 1 - at);
  }
  // close is the position of the > itself, so the rest begins with it and the tag is closed again.
  return tag + svg.substr(close);
}

}  // namespace

// Makes text fit for both element content and quoted attribute values, which is why the two quote
// characters are replaced as well. Each input character is handled once, so the & of a replacement
// is not escaped again: a<b gives a&lt;b. The bytes of a multi-byte UTF-8 character match none of
// the cases and pass unchanged.
std::string reportEscape(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  return out;
}

// Joins the arguments with blanks, quoting where needed so that a POSIX shell would split the line
// into the same arguments again. The result is plain text and not HTML; it still has to go through
// reportEscape on its way into the page.
std::string reportCommandLine(int argc, char **argv) {
  std::string line;
  for (int i = 0; i < argc; i++) {
    // A null entry is shown like an empty argument.
    std::string arg = argv[i] != nullptr ? argv[i] : "";
    // An empty argument starts as not plain and so is written as '', since it would otherwise
    // vanish from the line.
    bool plain = !arg.empty();
    // An argument stays bare only if all its characters are ASCII letters, digits or in the short
    // list. The test for the zero character is there because strchr also finds the terminator of
    // the list.
    for (unsigned char c : arg)
      if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') &&
          (c == '\0' || strchr("-_./=,:+@%", c) == nullptr))
        plain = false;
    if (i > 0) line += ' ';
    if (plain) {
      line += arg;
      continue;
    }
    line += '\'';
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // written and the quoting opened again: it's becomes 'it'\''s'.
    for (char c : arg) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

// Appends the page to *html without clearing it, so the caller passes an empty string to get the
// page alone. rowNodes must have an entry for each row of the table, in the same order, and each
// row must have as many fields as the header. Title, facts and table fields are escaped on the way
// in; svg is markup and goes in as it is.
void buildReportPage(const std::string &title, const std::vector<reportFact> &facts,
                     const std::string &svg, const supportTable &table,
                     const std::vector<std::vector<int>> &rowNodes, std::string *html) {
  std::string &out = *html;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>";
  out += reportEscape(title);
  out += "</title>\n<style>\n";
  out += kReportStyle;
  out += "</style>\n</head>\n<body>\n<h1>";
  out += reportEscape(title);
  out += "</h1>\n<h2>What went in</h2>\n<table class=\"facts\">\n";
  for (const reportFact &fact : facts)
    out += "<tr><th>" + reportEscape(fact.label) + "</th><td>" + reportEscape(fact.value) +
           "</td></tr>\n";
  out += "</table>\n<h2>The tree</h2>\n<div class=\"drawing\" id=\"drawing\">\n";
  out += inlineSvg(svg);
  out += "\n</div>\n<h2>The branches</h2>\n";
  out +=
      "<p class=\"caption\">A click on a column head sorts the rows by it, a second click "
      "reverses them; the pointer over a row shows its branch in the drawing.</p>\n";
  out += "<div class=\"branches\">\n<table class=\"branches\" id=\"branches\">\n<thead><tr>";
  std::vector<bool> numeric(table.header.size());
  for (size_t c = 0; c < table.header.size(); c++) {
    // Decided once per column and used for both the head and the cells, so the alignment of a
    // column agrees with the way the script sorts it.
    numeric[c] = numericColumn(table, c);
    out += numeric[c] ? "<th data-numeric=\"yes\">" : "<th class=\"text\" data-numeric=\"no\">";
    out += reportEscape(table.header[c]) + "</th>";
  }
  out += "</tr></thead>\n<tbody>\n";
  for (size_t r = 0; r < table.rows.size(); r++) {
    // data-row keeps the row's place in the table, which the script needs to break ties after rows
    // have moved.
    out += "<tr data-row=\"" + std::to_string(r) + "\" data-nodes=\"";
    const std::vector<int> &nodes = rowNodes[r];
    // Nodes 3 and 7 are written as "3 7", which the script splits at the blank to find the
    // elements b3 and b7. A row without nodes gets an empty attribute, whose single empty piece
    // the script skips.
    for (size_t k = 0; k < nodes.size(); k++) out += (k > 0 ? " " : "") + std::to_string(nodes[k]);
    out += "\">";
    const std::vector<std::string> &row = table.rows[r];
    for (size_t c = 0; c < row.size(); c++) {
      // The first column is never numeric, so its cells reach the second case. Their title
      // attribute repeats the full list of taxa because the style cuts long ones short.
      if (numeric[c])
        out += "<td>";
      else if (c == 0)
        out += "<td class=\"text taxa\" title=\"" + reportEscape(row[c]) + "\">";
      else
        out += "<td class=\"text\">";
      out += reportEscape(row[c]) + "</td>";
    }
    out += "</tr>\n";
  }
  // The script follows the drawing and the table because it looks both up as soon as it runs;
  // placed earlier, it would find no table and return.
  out += "</tbody>\n</table>\n</div>\n<script>\n";
  out += kReportScript;
  out += "</script>\n</body>\n</html>\n";
}

// Reads the tree and the table, matches rows to nodes, draws the tree and only then writes the
// page. A failure in either reading therefore returns false with *html as it was.
bool buildRunReport(const reportInput &input, std::string *html, std::string *error) {
  nameTree tree;
  newickText in;
  startNewickText(input.treeText.data(), input.treeText.size(), &in);
  if (readNameTree(&in, &tree, error) != 1) {
    // A message already in *error is kept and the general one is used only when there is none, so
    // *error should be empty on entry.
    if (error->empty()) *error = "the support tree text holds no tree";
    return false;
  }
  supportTable table;
  if (!readSupportTable(input.tableText, &table, error)) return false;
  std::vector<std::vector<int>> rowNodes;
  // The same row-to-node lists feed the tooltips and the data-nodes attributes, so both refer to a
  // branch by the same node numbers.
  nodesOfRows(tree, table, &rowNodes);
  // Each branch's tooltip: its row's columns after the taxa.
  std::vector<int> columns;
  // Column 0 holds the taxa and is skipped: a header of four columns gives 1, 2, 3.
  for (size_t c = 1; c < table.header.size(); c++) columns.push_back((int)c);
  std::vector<std::string> tooltips;
  rowTooltips(tree, table, rowNodes, columns, &tooltips);
  drawingOptions options;
  // options holds only a pointer, so tooltips must stay alive and in place until drawTree has
  // returned.
  options.tooltips = &tooltips;
  std::string svg;
  drawTree(tree, options, &svg, nullptr);
  buildReportPage(input.title, input.facts, svg, table, rowNodes, html);
  return true;
}
