// The drawings read back for the tests: the SVG parsed as XML, every text's
// box (by the drawing's own width estimate) carried through the transforms of
// its groups, the branches with their ids, classes and tooltips, and the
// checks every drawing must pass: inside the picture, no two texts meeting.
#ifndef TAVRIN_SVG_READING_H
#define TAVRIN_SVG_READING_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tree/drawing.h"

// The one tree of a Newick text, read as the drawing tool reads it.
inline nameTree parsedTree(const std::string &text) {
  newickText in;
  startNewickText(text.data(), text.size(), &in);
  nameTree tree;
  std::string error;
  // ASSERT_ macros need a void function, so a text that cannot be read is only reported here, and
  // the caller goes on with the tree as the reader left it.
  EXPECT_EQ(readNameTree(&in, &tree, &error), 1) << error;
  return tree;
}

// Corners run round the box: before any transform top left, top right, bottom right, bottom left.
// Neighbours in the array therefore share an edge, which boxesMeet needs to find the edge
// directions.
struct svgText {
  std::string cls, text;
  std::array<double, 8> corners;  // four corners x0 y0 x1 y1 ... in page coordinates
};

struct svgBranch {
  std::string cls, title, path;
};

struct svgPage {
  bool ok = false;
  std::string error;                        // why the page is not well formed
  std::map<std::string, std::string> root;  // the <svg> element's attributes
  double width = 0, height = 0;
  std::vector<svgText> texts;
  // The key is the number after the b of the id. The first element with a number is kept, and
  // later ones only raise duplicateIds.
  std::map<int, svgBranch> branches;  // by node
  int duplicateIds = 0;
  // Both come from walk, which looks for "nan" and "inf" in attribute values and not in text
  // content, so a leaf name holding those letters sets nothing.
  bool scripts = false, nonFinite = false;
};

namespace svgreading {

using boost::property_tree::ptree;

// An affine map x' = a x + c y + e, y' = b x + d y + f.
struct affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The inner map acts first. With outer a shift by (10, 0) and inner a quarter turn, (1, 0) goes to
// (0, 1) and then to (10, 1); the other order would give (0, 11).
inline affine compose(const affine &outer, const affine &inner) {
  affine r;
  r.a = outer.a * inner.a + outer.c * inner.b;
  r.b = outer.b * inner.a + outer.d * inner.b;
  r.c = outer.a * inner.c + outer.c * inner.d;
  r.d = outer.b * inner.c + outer.d * inner.d;
  r.e = outer.a * inner.e + outer.c * inner.f + outer.e;
  r.f = outer.b * inner.e + outer.d * inner.f + outer.f;
  return r;
}

// translate(x y) and rotate(deg [x y]), in sequence; false on anything else.
inline bool readTransform(const std::string &text, affine *out) {
  affine m;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == ',')) at++;
    if (at >= text.size()) break;
    size_t open = text.find('(', at), close = text.find(')', at);
    if (open == std::string::npos || close == std::string::npos) return false;
    std::string name = text.substr(at, open - at);
    std::string args = text.substr(open + 1, close - open - 1);
    std::replace(args.begin(), args.end(), ',', ' ');
    std::istringstream in(args);
    std::vector<double> v;
    double x;
    while (in >> x) v.push_back(x);
    affine t;
    if (name == "translate" && (v.size() == 1 || v.size() == 2)) {
      t.e = v[0];
      t.f = v.size() == 2 ? v[1] : 0;
    } else if (name == "rotate" && (v.size() == 1 || v.size() == 3)) {
      double r = v[0] * 3.14159265358979323846 / 180;
      t.a = std::cos(r), t.b = std::sin(r), t.c = -std::sin(r), t.d = std::cos(r);
      // A turn about a point shifts that point to the origin, turns, and shifts back: rotate(90 10
      // 10) takes (12, 10) to (2, 0), then (0, 2) and finally (10, 12).
      if (v.size() == 3) {
        affine to, back;
        to.e = v[1], to.f = v[2], back.e = -v[1], back.f = -v[2];
        t = compose(to, compose(t, back));
      }
    } else {
      return false;
    }
    // SVG applies the list from right to left, so each further step goes inside what has been
    // gathered.
    m = compose(m, t);
    at = close + 1;
  }
  *out = m;
  return true;
}

// True only when the whole text is a number, but *v is written either way: "12px" leaves 12 and an
// empty text leaves 0. Callers that ignore the result rely on this.
inline bool readDouble(const std::string &text, double *v) {
  char *end = nullptr;
  *v = strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// walk takes this by value, so what a group sets reaches its descendants and never its siblings.
// The defaults hold until an element sets its own.
struct context {
  affine m;
  double fontSize = 16;
  std::string anchor = "start";
};

inline void walk(const ptree &node, const std::string &tag, context ctx, svgPage *page) {
  const ptree *attrs = nullptr;
  auto found = node.find("<xmlattr>");
  if (found != node.not_found()) attrs = &found->second;
  auto attr = [&](const char *name) -> std::string {
    return attrs == nullptr ? std::string() : attrs->get<std::string>(name, "");
  };
  if (tag == "script" || tag == "image" || tag == "use" || tag == "foreignObject")
    page->scripts = true;
  if (attrs != nullptr) {
    for (const auto &a : *attrs) {
      if (a.first.rfind("on", 0) == 0 || a.first.find("href") != std::string::npos)
        page->scripts = true;
      const std::string &v = a.second.data();
      if (v.find("nan") != std::string::npos || v.find("inf") != std::string::npos)
        page->nonFinite = true;
    }
  }
  if (!attr("transform").empty()) {
    affine t;
    // The return drops only this element and what is below it; siblings are still walked, but the
    // error left here makes readSvgPage set ok to false.
    if (!readTransform(attr("transform"), &t)) {
      page->error = "unknown transform " + attr("transform");
      return;
    }
    ctx.m = compose(ctx.m, t);
  }
  double size;
  if (readDouble(attr("font-size"), &size)) ctx.fontSize = size;
  if (!attr("text-anchor").empty()) ctx.anchor = attr("text-anchor");
  if (tag == "text") {
    double x = 0, y = 0;
    readDouble(attr("x"), &x);
    readDouble(attr("y"), &y);
    svgText t;
    t.cls = attr("class");
    t.text = node.data();
    double w = drawingTextWidth(t.text, ctx.fontSize);
    // x is the anchor, not always the left edge: with x = 100 and a width of 40 the box spans 100
    // to 140 for start, 80 to 120 for middle and 60 to 100 for end.
    double x0 = ctx.anchor == "end" ? x - w : ctx.anchor == "middle" ? x - w / 2 : x;
    double y0 = y - kDrawingAscent * ctx.fontSize, y1 = y + kDrawingDescent * ctx.fontSize;
    double px[4] = {x0, x0 + w, x0 + w, x0}, py[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; k++) {
      t.corners[(size_t)(2 * k)] = ctx.m.a * px[k] + ctx.m.c * py[k] + ctx.m.e;
      t.corners[(size_t)(2 * k + 1)] = ctx.m.b * px[k] + ctx.m.d * py[k] + ctx.m.f;
    }
    page->texts.push_back(t);
    return;
  }
  std::string id = attr("id");
  // Any id that begins with b counts as a branch, so the drawing can use that letter for nothing
  // else: "bar" would become branch 0, the root's number, which checkDrawing requires to be
  // absent.
  if (!id.empty() && id[0] == 'b') {
    int i = atoi(id.c_str() + 1);
    svgBranch b;
    b.cls = attr("class");
    b.path = attr("d");
    auto title = node.find("title");
    if (title != node.not_found()) b.title = title->second.data();
    if (!page->branches.emplace(i, b).second) page->duplicateIds++;
  }
  for (const auto &child : node)
    if (child.first != "<xmlattr>" && child.first != "<xmlcomment>")
      walk(child.second, child.first, ctx, page);
}

}  // namespace svgreading

inline svgPage readSvgPage(const std::string &svg) {
  svgPage page;
  svgreading::ptree tree;
  std::istringstream in(svg);
  try {
    boost::property_tree::read_xml(in, tree);
  } catch (const std::exception &e) {
    page.error = e.what();
    return page;
  }
  // A comment beside the root would be a second child here and is refused as well.
  if (tree.size() != 1 || tree.begin()->first != "svg") {
    page.error = "the root element is not one <svg>";
    return page;
  }
  const svgreading::ptree &root = tree.begin()->second;
  auto attrs = root.find("<xmlattr>");
  if (attrs != root.not_found())
    for (const auto &a : attrs->second) page.root[a.first] = a.second.data();
  svgreading::readDouble(page.root["width"], &page.width);
  svgreading::readDouble(page.root["height"], &page.height);
  svgreading::walk(root, "svg", svgreading::context(), &page);
  page.ok = page.error.empty();
  return page;
}

// The corner of text box `t` that lies furthest outside [0, w] x [0, h], as
// the distance outside (0 when inside).
inline double outside(const svgText &t, double w, double h) {
  double worst = 0;
  for (int k = 0; k < 4; k++) {
    double x = t.corners[(size_t)(2 * k)], y = t.corners[(size_t)(2 * k + 1)];
    worst = std::max({worst, -x, x - w, -y, y - h});
  }
  return worst;
}

// Whether two convex quadrilaterals overlap, by separating axes.
inline bool boxesMeet(const svgText &p, const svgText &q) {
  const svgText *both[2] = {&p, &q};
  for (const svgText *s : both) {
    // Each edge's normal is tried as an axis. It is not scaled to length one, because both boxes
    // are projected on the same axis and only the order of the ends counts.
    for (int k = 0; k < 4; k++) {
      double ex = s->corners[(size_t)(2 * ((k + 1) % 4))] - s->corners[(size_t)(2 * k)];
      double ey = s->corners[(size_t)(2 * ((k + 1) % 4) + 1)] - s->corners[(size_t)(2 * k + 1)];
      double nx = -ey, ny = ex;
      double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
      for (int side = 0; side < 2; side++)
        for (int c = 0; c < 4; c++) {
          double v = nx * both[side]->corners[(size_t)(2 * c)] +
                     ny * both[side]->corners[(size_t)(2 * c + 1)];
          lo[side] = std::min(lo[side], v);
          hi[side] = std::max(hi[side], v);
        }
      // Touching is not meeting: ranges 0 to 10 and 10 to 20 are apart. A box of zero width has
      // edges without length, whose projections are all 0, so it meets nothing.
      if (hi[0] <= lo[1] || hi[1] <= lo[0]) return false;
    }
  }
  return true;
}

// The pairs of texts whose boxes meet (at most `most` of them), by a sweep
// over the boxes' left edges.
inline std::vector<std::pair<int, int>> meetingTexts(const std::vector<svgText> &texts,
                                                     size_t most = 5) {
  struct span {
    double x0, x1, y0, y1;
    int i;
  };
  std::vector<span> spans;
  for (size_t i = 0; i < texts.size(); i++) {
    span s = {1e300, -1e300, 1e300, -1e300, (int)i};
    for (int k = 0; k < 4; k++) {
      s.x0 = std::min(s.x0, texts[i].corners[(size_t)(2 * k)]);
      s.x1 = std::max(s.x1, texts[i].corners[(size_t)(2 * k)]);
      s.y0 = std::min(s.y0, texts[i].corners[(size_t)(2 * k + 1)]);
      s.y1 = std::max(s.y1, texts[i].corners[(size_t)(2 * k + 1)]);
    }
    spans.push_back(s);
  }
  // With the left edges in order, the inner loop may stop at the first span that starts at or
  // beyond this one's right edge. The upright bounds only sift: for turned texts they can overlap
  // while the boxes do not, so boxesMeet decides. Field i leads back to the unsorted texts.
  std::sort(spans.begin(), spans.end(), [](const span &a, const span &b) { return a.x0 < b.x0; });
  std::vector<std::pair<int, int>> meets;
  for (size_t i = 0; i < spans.size() && meets.size() < most; i++)
    for (size_t j = i + 1; j < spans.size() && spans[j].x0 < spans[i].x1; j++)
      if (spans[j].y0 < spans[i].y1 && spans[i].y0 < spans[j].y1 &&
          boxesMeet(texts[(size_t)spans[i].i], texts[(size_t)spans[j].i]))
        meets.emplace_back(spans[i].i, spans[j].i);
  return meets;
}

#endif
