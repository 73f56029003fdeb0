// How the drawing keeps its texts apart.  Every node owns a band of the page:
// in the rectangular layout the rows of its leaves, in the circular one the
// wedge of its leaves' angles.  Between its father's position and its own the
// band holds nothing but the node's own branch: the node's subtree lies
// beyond it, every ancestor at or before the father, and every other node's
// band is disjoint from it.  An internal label is drawn only when its box
// fits in that part of its band, above its branch; so no two labels meet,
// and none meets a leaf name, since the names lie beyond every tip.  A label
// that does not fit goes into its branch's tooltip.  Leaf names get one row
// each, or, around the circle, a ring far enough out that the wedges of two
// neighbouring names are disjoint.  The legend and the scale bar sit below
// the tree.
#include "tree/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unordered_map>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAscent = kDrawingAscent;    // a text's box above its baseline, in em
constexpr double kDescent = kDrawingDescent;  // and below it
constexpr double kMargin = 12;                // around the picture, in pixels
constexpr double kLegendSize = 12;            // the legend's and the scale bar's font size
constexpr int kListedClades = 5;              // weak clades named in the legend, at most

const char kStroke[] = "#333";
const char kWeakStroke[] = "#d03a17";
const char kFontFamily[] = "DejaVu Sans, Arial, sans-serif";

// ---- text -------------------------------------------------------------------

// The next code point of `text` at *at when it is valid UTF-8, else -1 (one
// byte consumed).
long nextCodePoint(const std::string &text, size_t *at) {
  unsigned char c = (unsigned char)text[*at];
  int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (more < 0) {
    (*at)++;
    return -1;
  }
  long cp = more == 0 ? c : more == 1 ? (c & 0x1f) : more == 2 ? (c & 0x0f) : (c & 0x07);
  if (*at + (size_t)more >= text.size()) {
    (*at)++;
    return -1;
  }
  for (int k = 1; k <= more; k++) {
    unsigned char d = (unsigned char)text[*at + (size_t)k];
    if ((d >> 6) != 2) {
      (*at)++;
      return -1;
    }
    cp = (cp << 6) | (d & 0x3f);
  }
  static const long kLeast[4] = {0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[more] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
    (*at)++;
    return -1;
  }
  *at += (size_t)more + 1;
  return cp;
}

double charWidthEm(long cp) {
  if (cp < 0) return 1.0;  // drawn as U+FFFD
  if (cp >= 0x80) return cp >= 0x1100 ? 1.2 : 1.0;
  char c = (char)cp;
  if (c == 'm' || c == 'w' || c == 'M' || c == 'W' || c == '@' || c == '%') return 1.05;
  if (c == '#' || c == '&' || c == '+' || c == '<' || c == '>' || c == '=' || c == '~' || c == '^')
    return 0.86;
  if (c >= 'A' && c <= 'Z') return 0.8;
  return 0.66;
}

// `text` for XML character data or attribute values: & < > " ' escaped,
// invalid UTF-8 and control characters XML does not allow shown as U+FFFD.
void appendXml(const std::string &text, std::string *out) {
  size_t at = 0;
  while (at < text.size()) {
    size_t from = at;
    long cp = nextCodePoint(text, &at);
    if (cp < 0 || (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xfffe ||
        cp == 0xffff) {
      *out += "\xef\xbf\xbd";
      continue;
    }
    switch (cp) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '"':
        *out += "&quot;";
        break;
      case '\'':
        *out += "&apos;";
        break;
      default:
        out->append(text, from, at - from);
    }
  }
}

// A coordinate with one decimal, without a trailing ".0".
void appendNumber(double v, std::string *out) {
  char text[32];
  long tenths = std::lround(v * 10);
  if (tenths == 0) {
    *out += '0';
    return;
  }
  if (tenths % 10 == 0)
    snprintf(text, sizeof text, "%ld", tenths / 10);
  else
    snprintf(text, sizeof text, "%s%ld.%ld", tenths < 0 ? "-" : "", std::labs(tenths) / 10,
             std::labs(tenths) % 10);
  *out += text;
}

// A path coordinate: one decimal, or whole pixels (`whole`) in a large
// picture, where half a pixel is nothing to see and the file stays small.
void appendCoordinate(double v, bool whole, std::string *out) {
  if (!whole) {
    appendNumber(v, out);
    return;
  }
  *out += std::to_string(std::lround(v));
}

std::string number(double v) {
  std::string s;
  appendNumber(v, &s);
  return s;
}

// An angle in degrees with three decimals, trailing zeros dropped.
std::string degrees(double radians) {
  char text[32];
  snprintf(text, sizeof text, "%.3f", radians * 180 / kPi);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

// A label read as a number: the whole text, finite.
bool readNumber(const std::string &text, double *value) {
  if (text.empty()) return false;
  char *end = nullptr;
  double v = strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// The shortest text of a length for the scale bar.
std::string shortLength(double v) {
  char text[32];
  snprintf(text, sizeof text, "%g", v);
  return text;
}

// ---- the tree's shape ---------------------------------------------------------

struct shape {
  std::vector<std::vector<int>> sons;  // in text order
  std::vector<int> first, last;        // the first and last leaf rank below each node
  std::vector<double> place;           // leaf rank, or the middle of the first and last sons
  std::vector<double> depth;           // from the root, in length units or levels
  std::vector<bool> atTip;             // a leaf drawn out to the tip line
  std::vector<int> leafNode;           // the node of each leaf rank
  double deepest = 0;                  // the largest depth, tips aside
  bool lengths = false;                // depths are drawn lengths
  bool tipLine = false;                // some leaf is drawn out to the tip line
};

bool usableLength(const std::string &text, double *value) {
  if (!readNumber(text, value)) return false;
  if (*value < 0) *value = 0;
  return true;
}

void shapeOf(const nameTree &tree, bool lengths, shape *s) {
  size_t count = tree.nodes.size();
  s->sons.assign(count, {});
  for (size_t i = 1; i < count; i++) s->sons[(size_t)tree.nodes[i].father].push_back((int)i);
  s->first.assign(count, 0);
  s->last.assign(count, 0);
  s->place.assign(count, 0);
  s->leafNode.clear();
  for (size_t i = 0; i < count; i++)
    if (s->sons[i].empty()) {
      s->first[i] = s->last[i] = (int)s->leafNode.size();
      s->place[i] = (double)s->leafNode.size();
      s->leafNode.push_back((int)i);
    }
  for (size_t i = count; i-- > 0;) {
    if (s->sons[i].empty()) continue;
    int a = s->sons[i].front(), b = s->sons[i].back();
    s->first[i] = s->first[(size_t)a];
    s->last[i] = s->last[(size_t)b];
    s->place[i] = (s->place[(size_t)a] + s->place[(size_t)b]) / 2;
  }

  // Drawn lengths need a length on every internal branch.  Beside a leaf at a
  // root of two sons, the other son's branch is the rest of that leaf's
  // branch, which the support trees leave without a length as they leave
  // every terminal branch: there the root stands on the son.
  int besideLeaf = -1;
  if (count > 0 && s->sons[0].size() == 2) {
    int a = s->sons[0][0], b = s->sons[0][1];
    if (s->sons[(size_t)a].empty() && !s->sons[(size_t)b].empty()) besideLeaf = b;
    if (s->sons[(size_t)b].empty() && !s->sons[(size_t)a].empty()) besideLeaf = a;
  }
  bool drawn = lengths;
  std::vector<double> length(count, 0);
  std::vector<bool> has(count, false);
  for (size_t i = 1; i < count; i++) {
    has[i] = usableLength(tree.nodes[i].length, &length[i]);
    if (!s->sons[i].empty() && !has[i] && (int)i != besideLeaf) drawn = false;
  }
  s->depth.assign(count, 0);
  s->atTip.assign(count, false);
  s->deepest = 0;
  s->tipLine = false;
  if (drawn) {
    for (size_t i = 1; i < count; i++) {
      s->depth[i] = s->depth[(size_t)tree.nodes[i].father] + length[i];
      if (s->sons[i].empty() && !has[i]) {
        s->atTip[i] = true;
        s->tipLine = true;
      } else {
        s->deepest = std::max(s->deepest, s->depth[i]);
      }
    }
    // Nothing to scale (every length 0, or lengths too small or too large to
    // scale to pixels): a cladogram instead.
    if (!(s->deepest > 1e-200) || !std::isfinite(s->deepest)) drawn = false;
  }
  s->lengths = drawn;
  if (!drawn) {
    // Leaves on one tip line, every node one level before its highest son.
    std::vector<double> height(count, 0);
    for (size_t i = count; i-- > 1;)
      height[(size_t)tree.nodes[i].father] =
          std::max(height[(size_t)tree.nodes[i].father], height[i] + 1);
    s->deepest = std::max(height[0], 1.0);
    s->tipLine = false;
    for (size_t i = 0; i < count; i++) {
      s->depth[i] = s->deepest - height[i];
      s->atTip[i] = false;
    }
    if (count == 1) s->depth[0] = s->deepest;
  }
}

// ---- the page -----------------------------------------------------------------

struct page {
  std::string branches, weakBranches, connectors, guides, leaves, leavesEnd, labels, labelsStart,
      legend, scale;
  double width = 0, height = 0;
};

// One branch element: id, class, its path and its tooltip.
void appendBranch(int node, bool weak, const std::string &path, const std::string &tooltip,
                  std::string *out) {
  *out += "<path id=\"b" + std::to_string(node) + "\"";
  if (weak) *out += " class=\"weak\"";
  *out += " d=\"" + path + "\"";
  if (tooltip.empty()) {
    *out += "/>\n";
    return;
  }
  *out += "><title>";
  appendXml(tooltip, out);
  *out += "</title></path>\n";
}

void appendText(const char *cls, double x, double y, const char *transform, const std::string &text,
                std::string *out) {
  *out += "<text class=\"";
  *out += cls;
  *out += "\" x=\"";
  appendNumber(x, out);
  *out += "\" y=\"";
  appendNumber(y, out);
  *out += '"';
  if (transform != nullptr) {
    *out += " transform=\"";
    *out += transform;
    *out += '"';
  }
  *out += '>';
  appendXml(text, out);
  *out += "</text>\n";
}

// The leaf-name size and the internal-label size for `leaves` leaves: 12
// pixels up to 50 leaves, then slowly smaller, never below 6.
double leafFontSize(int leaves) {
  double size = 12 * std::pow(50.0 / std::max(leaves, 1), 0.15);
  size = std::min(12.0, std::max(6.0, size));
  return std::round(size * 10) / 10;
}

// The legend's lines, and the scale bar, below the tree from y = top;
// returns the bottom of what it drew and widens the page to hold it.
double appendLegend(const nameTree &tree, const shape &s, const std::vector<bool> &weak,
                    const drawingSummary &summary, bool anyNumber, double pixelsPerUnit, double top,
                    page *pg) {
  double lineHeight = kLegendSize * 1.5;
  double y = top;
  double left = kMargin;
  auto line = [&](const std::string &text, double indent) {
    double baseline = y + lineHeight / 2 + (kAscent - kDescent) / 2 * kLegendSize;
    appendText("legend", left + indent, baseline, nullptr, text, &pg->legend);
    pg->width = std::max(pg->width, left + indent + drawingTextWidth(text, kLegendSize) + kMargin);
    y += lineHeight;
  };
  if (s.lengths) {
    double target = s.deepest / 4;
    double unit = std::pow(10, std::floor(std::log10(target)));
    double bar = unit;
    for (double step : {2.0, 5.0, 10.0})
      if (unit * step <= target) bar = unit * step;
    double px = bar * pixelsPerUnit;
    double mid = y + lineHeight / 2;
    pg->scale +=
        "<path fill=\"none\" stroke=\"" + std::string(kStroke) + "\" stroke-width=\"1.2\" d=\"M";
    appendNumber(left, &pg->scale);
    pg->scale += ' ';
    appendNumber(mid, &pg->scale);
    pg->scale += 'h';
    appendNumber(px, &pg->scale);
    pg->scale += "\"/>\n";
    std::string text = shortLength(bar) + " coalescent units";
    double x = left + std::round(px * 10) / 10 + 6;
    appendText("scale", x, mid + (kAscent - kDescent) / 2 * kLegendSize, nullptr, text, &pg->scale);
    pg->width = std::max(pg->width, x + drawingTextWidth(text, kLegendSize) + kMargin);
    y += lineHeight;
  }
  if (anyNumber) {
    std::string text = std::to_string(summary.weakBranches) +
                       (summary.weakBranches == 1 ? " weak branch" : " weak branches") +
                       " (support below " + shortLength(summary.threshold) + ")";
    double mid = y + lineHeight / 2;
    pg->legend += "<path stroke=\"" + std::string(kWeakStroke) + "\" stroke-width=\"2\" d=\"M";
    appendNumber(left, &pg->legend);
    pg->legend += ' ';
    appendNumber(mid, &pg->legend);
    pg->legend += "h20\"/>\n";
    line(text, 26);
    if (summary.weakBranches > 0 && summary.weakBranches <= kListedClades) {
      for (size_t i = 0; i < weak.size(); i++) {
        if (!weak[i]) continue;
        int below = s.last[i] - s.first[i] + 1;
        std::string names;
        int shown = std::min(below, 3);
        for (int k = 0; k < shown; k++) {
          std::string name = tree.nodes[(size_t)s.leafNode[(size_t)(s.first[i] + k)]].label;
          if (name.size() > 24) {
            size_t cut = 22;  // not inside a character
            while (cut > 0 && ((unsigned char)name[cut] & 0xc0) == 0x80) cut--;
            name = name.substr(0, cut) + "..";
          }
          names += (k > 0 ? ", " : "") + name;
        }
        if (below > shown) names += " and " + std::to_string(below - shown) + " more";
        line("clade of " + std::to_string(below) + ": " + names, 26);
      }
    }
  }
  if (summary.hiddenLabels > 0)
    line(summary.hiddenLabels == 1
             ? "1 label without room beside its branch is in the branch's tooltip"
             : std::to_string(summary.hiddenLabels) +
                   " labels without room beside their branches are in the branches' tooltips",
         0);
  return y;
}

// What the two layouts share: the tree, its shape and weak branches, the
// sizes; and what they fill in: the page, the summary's label counts, the
// labels that go to tooltips, the drawn length of a unit, where the legend
// starts and, in the circle, its centre.
struct layout {
  const nameTree *tree;
  const shape *s;
  const std::vector<bool> *weak;
  const drawingOptions *options;
  double size, labelSize;
  drawingSummary *sum;
  page pg;
  std::vector<std::string> hidden;
  double pixelsPerUnit = 0, legendTop = 0, centre = 0;
};

// The internal label of node i at (x, y) in `to` when it fits; else it goes
// to its branch's tooltip.
void placeLabel(layout *l, size_t i, bool fits, double x, double y, const char *transform,
                std::string *to) {
  const std::string &label = l->tree->nodes[i].label;
  if (fits) {
    appendText("label", x, y, transform, label, to);
    l->sum->labels++;
  } else {
    l->hidden[i] = label;
    l->sum->hiddenLabels++;
  }
}

// The branch above node i along `path`, its tooltip the label that did not
// fit beside it and then the caller's.
void appendBranchOf(layout *l, size_t i, const std::string &path) {
  std::string tooltip = l->hidden[i];
  const std::vector<std::string> *tips = l->options->tooltips;
  if (tips != nullptr && !(*tips)[i].empty()) tooltip += (tooltip.empty() ? "" : "\n") + (*tips)[i];
  bool weak = (*l->weak)[i];
  appendBranch((int)i, weak, path, tooltip, weak ? &l->pg.weakBranches : &l->pg.branches);
}

// Leaves one under another, the root on the left.
void layOutRectangular(layout *l) {
  const nameTree &tree = *l->tree;
  const shape &s = *l->s;
  size_t count = tree.nodes.size();
  int leaves = (int)s.leafNode.size();
  double size = l->size, labelSize = l->labelSize;
  page &pg = l->pg;
  double &pixelsPerUnit = l->pixelsPerUnit;
  double &legendTop = l->legendTop;
  std::string path;
  double rowHeight = 1.45 * size;
  double treeWidth = 400 + 40 * std::log2(std::max(leaves, 2));
  double left = kMargin, top = kMargin;
  double span = s.tipLine ? treeWidth * 0.9 : treeWidth;
  pixelsPerUnit = span / s.deepest;
  bool whole = leaves * rowHeight > 2000;
  std::vector<double> x(count), y(count);
  for (size_t i = 0; i < count; i++) {
    x[i] = left + (s.atTip[i] ? treeWidth : s.depth[i] * pixelsPerUnit);
    y[i] = top + (s.place[i] + 0.5) * rowHeight;
  }
  double right = left + treeWidth;
  for (int node : s.leafNode) {
    const std::string &name = tree.nodes[(size_t)node].label;
    double tx = x[(size_t)node] + 0.4 * size;
    appendText("leaf", tx, y[(size_t)node] + (kAscent - kDescent) / 2 * size, nullptr, name,
               &pg.leaves);
    right = std::max(right, tx + drawingTextWidth(name, size));
  }
  for (size_t i = 1; i < count; i++) {
    size_t f = (size_t)tree.nodes[i].father;
    const std::string &label = tree.nodes[i].label;
    if (!s.sons[i].empty() && !label.empty()) {
      double pad = 0.25 * size;
      double w = drawingTextWidth(label, labelSize);
      double baseline = y[i] - 0.2 * size - kDescent * labelSize;
      double bandTop = top + s.first[i] * rowHeight + 0.05 * size;
      bool fits = x[i] - pad - w >= x[f] + pad && baseline - kAscent * labelSize >= bandTop;
      placeLabel(l, i, fits, x[i] - pad, baseline, nullptr, &pg.labels);
    }
    path.clear();
    path += 'M';
    appendCoordinate(x[f], whole, &path);
    path += ' ';
    appendCoordinate(y[i], whole, &path);
    path += 'H';
    appendCoordinate(x[i], whole, &path);
    appendBranchOf(l, i, path);
  }
  for (size_t i = 0; i < count; i++) {
    if (s.sons[i].size() < 2) continue;
    pg.connectors += 'M';
    appendCoordinate(x[i], whole, &pg.connectors);
    pg.connectors += ' ';
    appendCoordinate(y[(size_t)s.sons[i].front()], whole, &pg.connectors);
    pg.connectors += 'V';
    appendCoordinate(y[(size_t)s.sons[i].back()], whole, &pg.connectors);
  }
  pg.width = right + kMargin;
  legendTop = top + leaves * rowHeight + 0.5 * size;
}

// Leaves around a circle, the root in the middle.
void layOutCircular(layout *l) {
  const nameTree &tree = *l->tree;
  const shape &s = *l->s;
  size_t count = tree.nodes.size();
  int leaves = (int)s.leafNode.size();
  double size = l->size, labelSize = l->labelSize;
  page &pg = l->pg;
  double &pixelsPerUnit = l->pixelsPerUnit;
  double &legendTop = l->legendTop;
  std::string path;
  double &centre = l->centre;
  // Leaves at equal angles; the name ring far enough out that each name's
  // wedge (its box seen from the centre) misses its neighbours'.
  double step = 2 * kPi / std::max(leaves, 1);
  double boxHalf = (kAscent + kDescent) / 2 * size * 1.1;
  // Up to 150 leaves the ring grows with them, so that the labels of small
  // clades have room beside their branches.
  double ring = std::max(200.0, 0.6 * size * std::min(leaves, 150));
  if (leaves >= 3) ring = std::max(ring, boxHalf / std::tan(step / 2));
  double tip = ring - 0.5 * size;
  double span = s.tipLine ? tip * 0.9 : tip;
  pixelsPerUnit = span / s.deepest;
  bool whole = ring > 1000;
  std::vector<double> r(count), angle(count);
  for (size_t i = 0; i < count; i++) {
    r[i] = s.atTip[i] ? tip : s.depth[i] * pixelsPerUnit;
    angle[i] = s.place[i] * step;
  }
  double reach = ring;
  for (int node : s.leafNode) {
    double w = drawingTextWidth(tree.nodes[(size_t)node].label, size);
    reach = std::max(reach, std::hypot(ring + w, (kAscent + kDescent) / 2 * size));
  }
  centre = kMargin + reach;
  pg.width = 2 * centre;
  for (int node : s.leafNode) {
    size_t i = (size_t)node;
    double a = angle[i];
    bool flip = std::cos(a) < -1e-9;
    std::string rotate = "rotate(" + degrees(flip ? a + kPi : a) + ")";
    appendText("leaf", flip ? -ring : ring, (kAscent - kDescent) / 2 * size, rotate.c_str(),
               tree.nodes[i].label, flip ? &pg.leavesEnd : &pg.leaves);
    if (r[i] < tip - 0.05) {
      pg.guides += 'M';
      appendCoordinate(r[i] * std::cos(a), whole, &pg.guides);
      pg.guides += ' ';
      appendCoordinate(r[i] * std::sin(a), whole, &pg.guides);
      pg.guides += 'L';
      appendCoordinate(tip * std::cos(a), whole, &pg.guides);
      pg.guides += ' ';
      appendCoordinate(tip * std::sin(a), whole, &pg.guides);
    }
  }
  for (size_t i = 1; i < count; i++) {
    size_t f = (size_t)tree.nodes[i].father;
    double a = angle[i];
    const std::string &label = tree.nodes[i].label;
    if (!s.sons[i].empty() && !label.empty()) {
      // Beside the radial segment, on the side that reads as above it; the
      // box must stay between the father's and the node's radii and within
      // the node's wedge.
      double w = drawingTextWidth(label, labelSize);
      double gap = 0.2 * size, reachOut = gap + (kAscent + kDescent) * labelSize;
      bool flip = std::cos(a) < -1e-9;
      double room = flip ? (s.last[i] + 0.5) * step - a : a - (s.first[i] - 0.5) * step;
      double outer = r[i] - 0.1 * size;
      double b = outer > reachOut ? std::sqrt(outer * outer - reachOut * reachOut) : 0;
      double inner = b - w;
      bool fits = b > 0 && inner >= r[f] + 0.25 * size && inner > 0 &&
                  std::atan(reachOut / inner) <= room - 0.02 * step;
      std::string rotate = "rotate(" + degrees(flip ? a + kPi : a) + ")";
      placeLabel(l, i, fits, flip ? -b : b, -gap - kDescent * labelSize, rotate.c_str(),
                 flip ? &pg.labelsStart : &pg.labels);
    }
    path.clear();
    path += 'M';
    appendCoordinate(r[f] * std::cos(a), whole, &path);
    path += ' ';
    appendCoordinate(r[f] * std::sin(a), whole, &path);
    path += 'L';
    appendCoordinate(r[i] * std::cos(a), whole, &path);
    path += ' ';
    appendCoordinate(r[i] * std::sin(a), whole, &path);
    appendBranchOf(l, i, path);
  }
  for (size_t i = 0; i < count; i++) {
    if (s.sons[i].size() < 2 || r[i] < 0.05) continue;
    double a = angle[(size_t)s.sons[i].front()], b = angle[(size_t)s.sons[i].back()];
    pg.connectors += 'M';
    appendCoordinate(r[i] * std::cos(a), whole, &pg.connectors);
    pg.connectors += ' ';
    appendCoordinate(r[i] * std::sin(a), whole, &pg.connectors);
    pg.connectors += 'A';
    appendCoordinate(r[i], whole, &pg.connectors);
    pg.connectors += ' ';
    appendCoordinate(r[i], whole, &pg.connectors);
    pg.connectors += b - a > kPi ? " 0 1 1 " : " 0 0 1 ";
    appendCoordinate(r[i] * std::cos(b), whole, &pg.connectors);
    pg.connectors += ' ';
    appendCoordinate(r[i] * std::sin(b), whole, &pg.connectors);
  }
  legendTop = 2 * centre - kMargin / 2;
}

}  // namespace

double drawingTextWidth(const std::string &text, double size) {
  double em = 0;
  size_t at = 0;
  while (at < text.size()) em += charWidthEm(nextCodePoint(text, &at));
  return em * size;
}

void drawTree(const nameTree &tree, const drawingOptions &options, std::string *svg,
              drawingSummary *summary) {
  shape s;
  shapeOf(tree, options.lengths, &s);
  size_t count = tree.nodes.size();
  int leaves = (int)s.leafNode.size();
  drawingSummary sum;
  sum.leaves = leaves;
  sum.drewLengths = s.lengths;

  // Support labels: their scale, the threshold, the weak branches.
  std::vector<double> support(count, 0);
  std::vector<bool> numeric(count, false), weak(count, false);
  bool anyNumber = false, percent = false;
  for (size_t i = 1; i < count; i++) {
    if (s.sons[i].empty()) continue;
    numeric[i] = readNumber(tree.nodes[i].label, &support[i]);
    if (numeric[i]) {
      anyNumber = true;
      percent = percent || support[i] > 1;
    }
  }
  sum.threshold = options.weak >= 0 ? options.weak : percent ? 95 : 0.95;
  for (size_t i = 1; i < count; i++)
    if (numeric[i] && support[i] < sum.threshold) {
      weak[i] = true;
      sum.weakBranches++;
    }

  double size = leafFontSize(leaves);
  double labelSize = std::round(size * 8.5) / 10;
  layout l;
  l.tree = &tree;
  l.s = &s;
  l.weak = &weak;
  l.options = &options;
  l.size = size;
  l.labelSize = labelSize;
  l.sum = &sum;
  l.hidden.assign(count, std::string());
  bool circular = options.layout == kDrawCircular;
  if (circular)
    layOutCircular(&l);
  else
    layOutRectangular(&l);
  page &pg = l.pg;
  double pixelsPerUnit = l.pixelsPerUnit, legendTop = l.legendTop, centre = l.centre;

  double bottom = appendLegend(tree, s, weak, sum, anyNumber, pixelsPerUnit, legendTop, &pg);
  pg.height = std::max(bottom, legendTop) + kMargin;
  double width = std::ceil(pg.width), height = std::ceil(pg.height);

  std::string &out = *svg;
  out.reserve(out.size() + pg.branches.size() + pg.leaves.size() + pg.leavesEnd.size() +
              pg.labels.size() + pg.connectors.size() + 4096);
  std::string w = number(width), h = number(height);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" +
         h + "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"" + kFontFamily + "\">\n";
  out += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#fff\"/>\n";
  std::string origin;
  if (circular) {
    std::string c = number(centre);
    origin = " transform=\"translate(" + c + " " + c + ")\"";
  }
  out += "<g class=\"tree\"" + origin + ">\n";
  out += "<g class=\"branches\" fill=\"none\" stroke=\"" + std::string(kStroke) +
         "\" stroke-width=\"1.2\" stroke-linecap=\"square\">\n";
  if (!pg.connectors.empty()) out += "<path d=\"" + pg.connectors + "\"/>\n";
  out += pg.branches;
  out += "</g>\n";
  if (!pg.guides.empty())
    out +=
        "<path class=\"guides\" fill=\"none\" stroke=\"#bbb\" stroke-width=\"0.6\" "
        "stroke-dasharray=\"2 2\" d=\"" +
        pg.guides + "\"/>\n";
  if (!pg.weakBranches.empty())
    out += "<g class=\"weak-branches\" fill=\"none\" stroke=\"" + std::string(kWeakStroke) +
           "\" stroke-width=\"2\" stroke-linecap=\"square\">\n" + pg.weakBranches + "</g>\n";
  std::string leafFont = number(size), labelFont = number(labelSize);
  out +=
      "<g class=\"leaves\" font-size=\"" + leafFont + "\" fill=\"#000\">\n" + pg.leaves + "</g>\n";
  if (!pg.leavesEnd.empty())
    out += "<g class=\"leaves\" font-size=\"" + leafFont +
           "\" fill=\"#000\" text-anchor=\"end\">\n" + pg.leavesEnd + "</g>\n";
  if (!pg.labels.empty())
    out += "<g class=\"labels\" font-size=\"" + labelFont +
           "\" fill=\"#555\" text-anchor=\"end\">\n" + pg.labels + "</g>\n";
  if (!pg.labelsStart.empty())
    out += "<g class=\"labels\" font-size=\"" + labelFont + "\" fill=\"#555\">\n" + pg.labelsStart +
           "</g>\n";
  out += "</g>\n";
  if (!pg.scale.empty())
    out += "<g class=\"scale-bar\" font-size=\"" + number(kLegendSize) + "\" fill=\"#000\">\n" +
           pg.scale + "</g>\n";
  if (!pg.legend.empty())
    out += "<g class=\"legend-box\" font-size=\"" + number(kLegendSize) + "\" fill=\"#000\">\n" +
           pg.legend + "</g>\n";
  out += "</svg>\n";
  if (summary != nullptr) *summary = sum;
}

void nodesOfRows(const nameTree &tree, const supportTable &table,
                 std::vector<std::vector<int>> *nodes) {
  size_t count = tree.nodes.size();
  nodes->assign(table.rows.size(), {});
  if (count == 0) return;
  // Each leaf a random key; a node's key is the xor of its leaves' keys, so a
  // set of names and its complement each give one key to look up.  A match
  // is then confirmed leaf by leaf.
  std::mt19937_64 random(0x7461767269ull);
  std::unordered_map<std::string, int> leafOfName;
  std::vector<int> rank(count, -1);
  std::vector<uint64_t> key(count, 0);
  std::vector<int> sonsCount(count, 0);
  for (size_t i = 1; i < count; i++) sonsCount[(size_t)tree.nodes[i].father]++;
  int leaves = 0;
  for (size_t i = 0; i < count; i++) {
    if (sonsCount[i] > 0) continue;
    rank[i] = leaves++;
    key[i] = random();
    auto found = leafOfName.emplace(tree.nodes[i].label, (int)i);
    if (!found.second) found.first->second = -1;  // a name on two leaves matches nothing
  }
  // The leaves below node i are the ranks first[i] .. first[i] + size[i] - 1.
  std::vector<int> first(count, 0), size(count, 0);
  for (size_t i = count; i-- > 0;) {
    if (sonsCount[i] == 0) {
      first[i] = rank[i];
      size[i] = 1;
    }
    if (i > 0) {
      size_t f = (size_t)tree.nodes[i].father;
      key[f] ^= key[i];
      size[f] += size[i];
      first[f] = first[i];  // the sons come in text order, so the first son is seen last
    }
  }
  uint64_t all = key[0];
  std::unordered_multimap<uint64_t, int> nodeOfKey;
  nodeOfKey.reserve(count);
  for (size_t i = 1; i < count; i++) nodeOfKey.emplace(key[i], (int)i);

  std::vector<std::string> names;
  std::vector<int> mark((size_t)leaves, -1);
  std::vector<int> rowRanks;
  for (size_t r = 0; r < table.rows.size(); r++) {
    if (table.rows[r].empty() || !splitTaxaField(table.rows[r][0], &names)) continue;
    uint64_t rowKey = 0;
    rowRanks.clear();
    bool known = true;
    for (const std::string &name : names) {
      auto leaf = leafOfName.find(name);
      if (leaf == leafOfName.end() || leaf->second < 0 ||
          mark[(size_t)rank[(size_t)leaf->second]] == (int)r) {
        known = false;  // not a leaf, on two leaves, or named twice in the row
        break;
      }
      int k = rank[(size_t)leaf->second];
      mark[(size_t)k] = (int)r;
      rowRanks.push_back(k);
      rowKey ^= key[(size_t)leaf->second];
    }
    if (!known) continue;
    int m = (int)rowRanks.size();
    for (uint64_t look : {rowKey, all ^ rowKey}) {
      auto range = nodeOfKey.equal_range(look);
      for (auto it = range.first; it != range.second; ++it) {
        int i = it->second;
        int lo = first[(size_t)i], hi = lo + size[(size_t)i] - 1;
        bool below = look == rowKey;  // the row is the clade below i, else the rest
        if (m != (below ? size[(size_t)i] : leaves - size[(size_t)i])) continue;
        bool same = true;
        for (int k : rowRanks) same = same && ((k >= lo && k <= hi) == below);
        if (same && std::find((*nodes)[r].begin(), (*nodes)[r].end(), i) == (*nodes)[r].end())
          (*nodes)[r].push_back(i);
      }
      if (rowKey == (all ^ rowKey)) break;
    }
    std::sort((*nodes)[r].begin(), (*nodes)[r].end());
  }
}

void rowTooltips(const nameTree &tree, const supportTable &table,
                 const std::vector<std::vector<int>> &rowNodes, const std::vector<int> &columns,
                 std::vector<std::string> *tooltips) {
  tooltips->assign(tree.nodes.size(), std::string());
  for (size_t r = 0; r < table.rows.size(); r++) {
    std::string tip;
    for (size_t k = 0; k < columns.size(); k++)
      tip += (k > 0 ? ", " : "") + table.header[(size_t)columns[k]] + " " +
             table.rows[r][(size_t)columns[k]];
    for (int node : rowNodes[r]) (*tooltips)[(size_t)node] = tip;
  }
}
