// Measures the texts of every drawing on a rendered page, for check_pages.py.
// The program evaluates this file in the page once it has loaded, then calls
// tavrinPageCheck.measure(tolerance), which returns a plain object (boxes are
// copied field by field: an SVGRect serializes to nothing).
//
// Every <text> of an <svg> is a rectangle in its own user space (getBBox),
// possibly rotated or scaled on its way to the drawing's space.  Each is
// carried into the coordinates of its outermost <svg> (the viewBox's units),
// so that the picture's box is the viewBox and every text is a parallelogram
// there.  Two texts overlap when no axis separates them (the separating-axis
// test on the edge normals of both) by more than `tolerance` units; comparing
// axis-aligned boxes instead would call neighbouring rotated labels of a
// circular drawing overlapping when they are not.
//
// overlapsByGrid buckets the texts' bounding boxes in a uniform grid and runs
// the test only on pairs that share a cell; overlapsAllPairs is the
// straightforward form that tests every pair, kept for the self-test, which
// shows on random boxes that the two find the same pairs.
'use strict';

var tavrinPageCheck = (function () {
  // The four corners of `rect` carried through the matrix `m`.
  function corners(rect, m) {
    var points = [
      [rect.x, rect.y],
      [rect.x + rect.width, rect.y],
      [rect.x + rect.width, rect.y + rect.height],
      [rect.x, rect.y + rect.height],
    ];
    return points.map(function (p) {
      return [m.a * p[0] + m.c * p[1] + m.e, m.b * p[0] + m.d * p[1] + m.f];
    });
  }

  function bounds(quad) {
    var xs = quad.map(function (p) { return p[0]; });
    var ys = quad.map(function (p) { return p[1]; });
    return {
      x0: Math.min.apply(null, xs), y0: Math.min.apply(null, ys),
      x1: Math.max.apply(null, xs), y1: Math.max.apply(null, ys),
    };
  }

  // How far two convex quadrilaterals overlap along the axis that separates
  // them best: the least overlap of their projections over the edge normals
  // of both.  Zero or less means an axis separates them.
  function penetration(a, b) {
    var least = Infinity;
    var quads = [a, b];
    for (var q = 0; q < 2; q++) {
      var quad = quads[q];
      for (var i = 0; i < 4; i++) {
        var p = quad[i], r = quad[(i + 1) % 4];
        var nx = r[1] - p[1], ny = p[0] - r[0];
        var length = Math.hypot(nx, ny);
        if (length === 0) continue;  // a degenerate edge has no normal
        nx /= length;
        ny /= length;
        var aMin = Infinity, aMax = -Infinity, bMin = Infinity, bMax = -Infinity;
        for (var k = 0; k < 4; k++) {
          var s = a[k][0] * nx + a[k][1] * ny;
          if (s < aMin) aMin = s;
          if (s > aMax) aMax = s;
          var t = b[k][0] * nx + b[k][1] * ny;
          if (t < bMin) bMin = t;
          if (t > bMax) bMax = t;
        }
        var overlap = Math.min(aMax, bMax) - Math.max(aMin, bMin);
        if (overlap < least) least = overlap;
        if (least <= 0) return least;
      }
    }
    return least;
  }

  // Every pair i < j of `quads` that overlaps by more than `tolerance`, as
  // [i, j, depth], in order of i then j.
  function overlapsAllPairs(quads, tolerance) {
    var found = [];
    for (var i = 0; i < quads.length; i++)
      for (var j = i + 1; j < quads.length; j++) {
        var depth = penetration(quads[i], quads[j]);
        if (depth > tolerance) found.push([i, j, depth]);
      }
    return found;
  }

  // The same pairs as overlapsAllPairs, testing only texts whose bounding
  // boxes share a cell of a grid sized by the typical box.
  function overlapsByGrid(quads, tolerance) {
    var n = quads.length;
    if (n < 2) return [];
    var boxes = quads.map(bounds);
    var sizes = boxes.map(function (b) { return Math.max(b.x1 - b.x0, b.y1 - b.y0); });
    sizes.sort(function (p, q) { return p - q; });
    var cell = Math.max(sizes[Math.floor(n / 2)], 1e-6);
    var grid = new Map();
    for (var i = 0; i < n; i++) {
      var b = boxes[i];
      var cx0 = Math.floor(b.x0 / cell), cx1 = Math.floor(b.x1 / cell);
      var cy0 = Math.floor(b.y0 / cell), cy1 = Math.floor(b.y1 / cell);
      for (var cx = cx0; cx <= cx1; cx++)
        for (var cy = cy0; cy <= cy1; cy++) {
          var key = cx + ',' + cy;
          var list = grid.get(key);
          if (list === undefined) grid.set(key, [i]);
          else list.push(i);
        }
    }
    var seen = new Set();
    var found = [];
    grid.forEach(function (list) {
      for (var p = 0; p < list.length; p++)
        for (var q = p + 1; q < list.length; q++) {
          var i = list[p], j = list[q];  // i < j: cells list texts in order
          var key = i * n + j;
          if (seen.has(key)) continue;
          seen.add(key);
          var a = boxes[i], c = boxes[j];
          if (a.x1 < c.x0 || c.x1 < a.x0 || a.y1 < c.y0 || c.y1 < a.y0) continue;
          var depth = penetration(quads[i], quads[j]);
          if (depth > tolerance) found.push([i, j, depth]);
        }
    });
    found.sort(function (p, q) { return p[0] - q[0] || p[1] - q[1]; });
    return found;
  }

  // The outermost <svg> elements of the page, each with its texts.
  function drawings() {
    return Array.prototype.filter.call(document.querySelectorAll('svg'), function (svg) {
      return svg.parentElement === null || svg.parentElement.closest('svg') === null;
    });
  }

  function round(v) { return Math.round(v * 100) / 100; }

  function describe(text, quad) {
    var b = bounds(quad);
    return {
      cls: text.getAttribute('class') || '',
      text: text.textContent,
      box: [round(b.x0), round(b.y0), round(b.x1 - b.x0), round(b.y1 - b.y0)],
    };
  }

  // The picture's box in the drawing's own units: the viewBox, else 0,0 and
  // the width and height.
  function pictureBox(svg) {
    var v = svg.viewBox && svg.viewBox.baseVal;
    if (v && (v.width > 0 || v.height > 0)) return { x: v.x, y: v.y, width: v.width, height: v.height };
    return { x: 0, y: 0, width: svg.width.baseVal.value, height: svg.height.baseVal.value };
  }

  // The part of the page's box of `element` that its scrolling or clipping
  // ancestors let show, in the document's coordinates.
  function visibleBox(element) {
    var r = element.getBoundingClientRect();
    var x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
    for (var e = element.parentElement; e && e !== document.documentElement; e = e.parentElement) {
      var style = getComputedStyle(e);
      if (style.overflowX !== 'visible' || style.overflowY !== 'visible') {
        var c = e.getBoundingClientRect();
        x0 = Math.max(x0, c.left + e.clientLeft);
        y0 = Math.max(y0, c.top + e.clientTop);
        x1 = Math.min(x1, c.left + e.clientLeft + e.clientWidth);
        y1 = Math.min(y1, c.top + e.clientTop + e.clientHeight);
      }
    }
    return { x: x0 + window.scrollX, y: y0 + window.scrollY,
             width: Math.max(0, x1 - x0), height: Math.max(0, y1 - y0) };
  }

  function measure(tolerance) {
    var result = { drawings: [] };
    drawings().forEach(function (svg, index) {
      var toRoot = svg.getScreenCTM().inverse();
      var picture = pictureBox(svg);
      var texts = Array.prototype.slice.call(svg.querySelectorAll('text'));
      var quads = texts.map(function (t) {
        return corners(t.getBBox(), toRoot.multiply(t.getScreenCTM()));
      });
      var entry = {
        index: index,
        id: svg.id || '',
        picture: picture,
        visible: visibleBox(svg),
        counts: {},
        leaves: [],
        outside: [],
        overlaps: [],
        overlapCount: 0,
        branchIds: [],
      };
      Array.prototype.forEach.call(svg.querySelectorAll('[id]'), function (e) {
        var m = /^b(\d+)$/.exec(e.id);
        if (m) entry.branchIds.push(Number(m[1]));
      });
      entry.stroked = [];
      entry.strokedCount = 0;
      entry.smallestFont = Infinity;
      texts.forEach(function (t, i) {
        var cls = t.getAttribute('class') || '(none)';
        // A stroke (inherited from a group of lines, say) smears the letters.
        var style = getComputedStyle(t);
        if (style.stroke !== 'none' && parseFloat(style.strokeWidth) > 0 &&
            parseFloat(style.strokeOpacity) > 0) {
          entry.strokedCount++;
          if (entry.stroked.length < 5) {
            var d = describe(t, quads[i]);
            d.stroke = style.stroke;
            entry.stroked.push(d);
          }
        }
        // The font size as shown on the screen, for the summary line.
        var m = t.getScreenCTM();
        var shown = parseFloat(style.fontSize) * Math.sqrt(Math.abs(m.a * m.d - m.b * m.c));
        if (shown < entry.smallestFont) entry.smallestFont = shown;
        entry.counts[cls] = (entry.counts[cls] || 0) + 1;
        if (/(^|\s)leaf(\s|$)/.test(cls)) entry.leaves.push(t.textContent);
        var b = bounds(quads[i]);
        if (!isFinite(b.x0) || !isFinite(b.y0) || !isFinite(b.x1) || !isFinite(b.y1) ||
            b.x0 < picture.x - tolerance || b.y0 < picture.y - tolerance ||
            b.x1 > picture.x + picture.width + tolerance ||
            b.y1 > picture.y + picture.height + tolerance)
          entry.outside.push(describe(t, quads[i]));
      });
      var found = overlapsByGrid(quads, tolerance);
      entry.overlapCount = found.length;
      found.slice(0, 20).forEach(function (f) {
        entry.overlaps.push({
          a: describe(texts[f[0]], quads[f[0]]),
          b: describe(texts[f[1]], quads[f[1]]),
          depth: round(f[2]),
        });
      });
      result.drawings.push(entry);
    });
    result.pageWidth = document.documentElement.scrollWidth;
    result.pageHeight = document.documentElement.scrollHeight;
    return result;
  }

  // A cell that holds one number and nothing else.
  function isNumber(v) {
    return /^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*$/.test(v);
  }

  // Clicks every head of every table that has a <thead>, twice, and returns
  // what went wrong: a click that loses or adds rows, a column of numbers
  // not in order after the first click, a second click that does not
  // reverse the first.  Cells that are not numbers (NA, empty) are left out
  // of the order of a column of numbers.  Columns of text are only checked
  // for the reversal, since their order may follow any collation.
  function sortTables() {
    var problems = [];
    Array.prototype.forEach.call(document.querySelectorAll('table'), function (table, t) {
      if (!table.tHead || !table.tBodies.length || table.tBodies[0].rows.length < 2) return;
      var body = table.tBodies[0];
      var heads = table.tHead.rows[0].cells;
      var name = table.id || table.className || 'table ' + t;
      function column(c) {
        return Array.prototype.map.call(body.rows, function (r) {
          return r.cells[c] ? r.cells[c].textContent : '';
        });
      }
      for (var c = 0; c < heads.length; c++) {
        var head = heads[c].textContent.replace(/[^\w ]/g, '').trim();
        var before = column(c).slice().sort();
        heads[c].click();
        var first = column(c);
        heads[c].click();
        var second = column(c);
        if (JSON.stringify(first.slice().sort()) !== JSON.stringify(before) ||
            JSON.stringify(second.slice().sort()) !== JSON.stringify(before)) {
          problems.push(name + ': a click on "' + head + '" changed the rows, not only their order');
          continue;
        }
        // A column of numbers: every cell a whole number text or NA, unless
        // its head says data-numeric="no" (a column of taxa, say, that names
        // one taxon by its id in every row, sorted as text).
        var numbers = first.filter(isNumber);
        var numeric = heads[c].getAttribute('data-numeric') !== 'no' && numbers.length >= 2 &&
            first.every(function (v) { return isNumber(v) || /^\s*(NA|-|)\s*$/.test(v); });
        if (numeric) {
          var keys = numbers.map(parseFloat);
          var up = keys.every(function (k, i) { return i === 0 || keys[i - 1] <= k; });
          var down = keys.every(function (k, i) { return i === 0 || keys[i - 1] >= k; });
          if (!up && !down)
            problems.push(name + ': a click on "' + head + '" leaves its numbers out of order: ' +
                          numbers.slice(0, 8).join(' '));
          var again = second.filter(isNumber).map(parseFloat);
          if (JSON.stringify(again) !== JSON.stringify(keys.slice().reverse()))
            problems.push(name + ': a second click on "' + head + '" does not reverse the order');
        } else if (JSON.stringify(second) !== JSON.stringify(first.slice().reverse())) {
          problems.push(name + ': a second click on "' + head + '" does not reverse the order');
        }
      }
    });
    return problems;
  }

  // What the branches of the first drawing look like: each b<i> element's
  // class, stroke and stroke width, by id.
  function branchLooks() {
    var looks = {};
    var svg = drawings()[0];
    if (!svg) return looks;
    Array.prototype.forEach.call(svg.querySelectorAll('[id]'), function (e) {
      if (!/^b\d+$/.test(e.id)) return;
      var style = getComputedStyle(e);
      looks[e.id] = (e.getAttribute('class') || '') + '|' + style.stroke + '|' + style.strokeWidth;
    });
    return looks;
  }

  // The branches whose look differs from `looks`.
  function changedBranches(looks) {
    var now = branchLooks();
    return Object.keys(now).filter(function (id) { return now[id] !== looks[id]; });
  }

  // The middle of row r of the first table with a <thead>, scrolled into the
  // window, in the window's coordinates; null when there is no such row.
  function rowPoint(r) {
    var table = Array.prototype.filter.call(document.querySelectorAll('table'), function (t) {
      return t.tHead && t.tBodies.length;
    })[0];
    if (!table || r >= table.tBodies[0].rows.length) return null;
    var row = table.tBodies[0].rows[r];
    row.scrollIntoView({ block: 'center' });
    var box = row.getBoundingClientRect();
    return { x: box.left + Math.min(box.width / 2, 40), y: box.top + box.height / 2,
             text: row.cells[0] ? row.cells[0].textContent.slice(0, 60) : '' };
  }

  // The pairs of texts of the first drawing whose axis-aligned bounding
  // boxes overlap by more than `tolerance`: what a check that ignores the
  // rotation would call overlapping (for the self-test's circular page).
  function axisAlignedOverlaps(tolerance) {
    var svg = drawings()[0];
    var toRoot = svg.getScreenCTM().inverse();
    var quads = Array.prototype.map.call(svg.querySelectorAll('text'), function (t) {
      var b = bounds(corners(t.getBBox(), toRoot.multiply(t.getScreenCTM())));
      return [[b.x0, b.y0], [b.x1, b.y0], [b.x1, b.y1], [b.x0, b.y1]];
    });
    return overlapsAllPairs(quads, tolerance).length;
  }

  // A generator of its own (mulberry32), so a seed replays the same boxes.
  function generator(seed) {
    var state = seed >>> 0;
    return function () {
      state = (state + 0x6d2b79f5) >>> 0;
      var t = state;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  // Random rotated rectangles of mixed sizes, crowded enough that some
  // overlap, some only touch and some lie in one another; then the two forms
  // compared.  Returns the number of sets on which they differ, the sets
  // tried and the overlapping pairs seen.
  function agreeOnRandomBoxes(seed, sets) {
    var draw = generator(seed);
    var differ = 0, pairs = 0;
    for (var s = 0; s < sets; s++) {
      var n = 1 + Math.floor(draw() * 150);
      var spread = 20 + draw() * 1500;
      var quads = [];
      for (var i = 0; i < n; i++) {
        var w = draw() < 0.1 ? draw() * 200 : draw() * 30;
        var h = draw() < 0.05 ? 0 : 2 + draw() * 12;
        var angle = draw() < 0.3 ? 0 : draw() * 2 * Math.PI;
        var m = new DOMMatrix().translate(draw() * spread, draw() * spread).rotate(angle * 180 / Math.PI);
        quads.push(corners({ x: 0, y: -h, width: w, height: h }, m));
      }
      if (draw() < 0.2 && n > 1) quads.push(quads[0].map(function (p) { return [p[0] + 5, p[1]]; }));
      var tolerance = draw() < 0.5 ? 0 : 0.5;
      var grid = JSON.stringify(overlapsByGrid(quads, tolerance));
      var all = JSON.stringify(overlapsAllPairs(quads, tolerance));
      if (grid !== all) differ++;
      pairs += overlapsAllPairs(quads, tolerance).length;
    }
    return { differ: differ, sets: sets, pairs: pairs };
  }

  return {
    measure: measure,
    penetration: penetration,
    overlapsAllPairs: overlapsAllPairs,
    overlapsByGrid: overlapsByGrid,
    agreeOnRandomBoxes: agreeOnRandomBoxes,
    axisAlignedOverlaps: axisAlignedOverlaps,
    sortTables: sortTables,
    branchLooks: branchLooks,
    changedBranches: changedBranches,
    rowPoint: rowPoint,
  };
})();
