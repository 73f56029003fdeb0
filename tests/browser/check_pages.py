#!/usr/bin/env python3
"""Checks Tavrin's drawings and reports as a browser renders them.

Each page is loaded in headless Chromium, driven over its debugging pipe (one
browser for the whole run, a fresh tab a page).  From the rendered page the
script measures every <text> of every drawing (page_check.js) and fails on

  - two texts that overlap (rotated texts compared as rotated rectangles),
  - a text outside its picture (the svg's viewBox),
  - a drawing without a leaf name, or whose leaf names are not the tree's,
  - a drawing whose branch ids are not b1 to b<nodes - 1>,
  - a console error, an uncaught exception or a failed load,
  - on a report, a table that a click on a head does not sort, or a row
    that pointing at lights no branch,
  - a request for anything but the page itself (a report is one file),
  - a blank picture: a screenshot of the drawing's area with too few colours
    or too few pixels off the background.

A drawing (SVG) is wrapped in a minimal HTML page; a report is loaded as it
is, with a script installed ahead of its own that notes when the first frame
after the load event is drawn.  On a report, the page's own script is run
too, and must do what it is for: a click on a column head of a table sorts
its rows (numbers as numbers), a second click reverses them, and pointing at
a row of the table lights some branch of the drawing, which moving off puts
back.

  check_pages.py --bin BUILD [--work DIR] [--keep]
      runs the build's programs on the examples and on simulated trees and
      checks every drawing and report they write
  check_pages.py --self-test
      checks the hand-made pages of tests/browser/pages/, each against the
      failures it must (or must not) give, and the grid search for overlaps
      against the test of every pair on random boxes
  check_pages.py --page FILE [--tree NEWICK] ...
      checks the given pages (.svg or .html)
  check_pages.py --bin BUILD --write-screenshot PNG
      runs the quick start with report= and writes a screenshot of the report
  check_pages.py --time-load FILE [--rounds N]
      loads the page in a fresh browser N times and prints, per round, the
      milliseconds from the start of navigation to the load event's end and
      to the first frame after it (measured in the page), and the seconds of
      the whole browser process

Exit codes: 0 all checks passed, 1 some failed, 77 no browser or no PIL.
"""

import argparse
import base64
import collections
import io
import json
import os
import pathlib
import random
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77

# Overlaps and overhangs smaller than this (in the drawing's units) are
# rounding, not faults.
TOLERANCE = 0.05
# A picture is not blank when the screenshot of its area has at least this
# many colours and this share of pixels off its commonest colour.
MIN_COLOURS = 3
MIN_INK = 0.002
# The part of a drawing that is photographed, around its middle.
SHOT_LIMIT = 1200
# The tallest screenshot of a whole report (--write-screenshot).
SHOT_PAGE_LIMIT = 1600


def file_url(path):
    """The file: URL of a path, escaped as the browser escapes it."""
    return pathlib.Path(os.path.abspath(path)).as_uri()


def find_chromium():
    for name in (os.environ.get("TAVRIN_CHROMIUM"), "chromium", "chromium-browser"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


# ---------------------------------------------------------------------------
# The browser, over --remote-debugging-pipe: the browser reads commands on its
# descriptor 3 and writes answers and events on 4, each a JSON text ended by a
# NUL byte.


class BrowserError(Exception):
    pass


class Browser:
    def __init__(self, chromium, profile, window=(1000, 800)):
        self.window = window
        to_browser = os.pipe()
        from_browser = os.pipe()

        def descriptors():
            # dup first: a pipe end that already is 3 or 4 would keep its
            # close-on-exec flag through a dup2 onto itself.
            read_end = os.dup(to_browser[0])
            write_end = os.dup(from_browser[1])
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self.log = open(os.path.join(profile, "chromium.log"), "w")
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe",
             "--user-data-dir=" + os.path.join(profile, "profile"), "--no-first-run",
             "--no-default-browser-check", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--disable-extensions",
             "--disable-default-apps", "--hide-scrollbars", "--mute-audio",
             "--window-size=%d,%d" % window, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
            preexec_fn=descriptors, close_fds=False)
        os.close(to_browser[0])
        os.close(from_browser[1])
        self.out = to_browser[1]
        self.inp = from_browser[0]
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.out, data):]
        return self.next_id

    def receive(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError("the browser did not answer in time")
            ready, _, _ = select.select([self.inp], [], [], left)
            if ready:
                chunk = os.read(self.inp, 1 << 20)
                if not chunk:
                    raise BrowserError("the browser closed its pipe (see chromium.log)")
                self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        message = json.loads(text)
        if message.get("method") == "Inspector.targetCrashed":
            raise BrowserError("the page's renderer crashed")
        return message

    def call(self, method, params=None, session=None, timeout=60):
        wanted = self.send(method, params, session)
        deadline = time.monotonic() + timeout
        while True:
            message = self.receive(deadline)
            if message.get("id") == wanted:
                if "error" in message:
                    raise BrowserError("%s: %s" % (method, message["error"].get("message")))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def wait_event(self, method, session, timeout=60):
        deadline = time.monotonic() + timeout
        for i, event in enumerate(self.events):
            if event.get("method") == method and event.get("sessionId") == session:
                return self.events.pop(i)
        while True:
            message = self.receive(deadline)
            if "method" in message:
                if message["method"] == method and message.get("sessionId") == session:
                    return message
                self.events.append(message)

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except (BrowserError, OSError):
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.out)
        os.close(self.inp)
        self.log.close()
        return time.monotonic() - self.started


# Installed in every page ahead of its own scripts: a promise of the time of
# the first frame drawn after the load event.
RENDER_HOOK = """
window.__tavrinRendered = new Promise(function (resolve) {
  window.addEventListener('load', function () {
    var loadEnd = performance.now();
    requestAnimationFrame(function () {
      resolve({ loadEnd: loadEnd, frame: performance.now() });
    });
  });
});
"""

def console_text(params):
    parts = []
    for arg in params.get("args", []):
        parts.append(str(arg.get("value", arg.get("description", arg.get("type")))))
    return " ".join(parts)


class Page:
    """One tab: opened on a URL, measured, photographed and closed."""

    def __init__(self, browser, url, window=None):
        self.browser = browser
        self.url = url
        width, height = window or browser.window
        target = browser.call("Target.createTarget", {"url": "about:blank"})
        self.target = target["targetId"]
        attached = browser.call("Target.attachToTarget", {"targetId": self.target, "flatten": True})
        self.session = attached["sessionId"]
        for domain in ("Inspector", "Runtime", "Page", "Log", "Network"):
            self.call(domain + ".enable")
        # Nothing from outside this machine, ever: requests for the web are
        # refused by the browser before they are sent (and noted below).
        self.call("Network.setBlockedURLs", {"urls": ["http://*", "https://*", "ws://*", "wss://*",
                                                       "ftp://*"]})
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        self.call("Page.addScriptToEvaluateOnNewDocument", {"source": RENDER_HOOK})
        self.call("Page.navigate", {"url": url})
        self.browser.wait_event("Page.loadEventFired", self.session, timeout=120)

    def call(self, method, params=None, timeout=120):
        return self.browser.call(method, params, self.session, timeout)

    def evaluate(self, expression, timeout=120):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise BrowserError("script failed: %s" % details.get("exception", {}).get(
                "description", details.get("text")))
        return result["result"].get("value")

    def rendered(self):
        return self.evaluate("window.__tavrinRendered")

    def screenshot(self, clip=None):
        params = {"format": "png"}
        if clip:
            params["clip"] = dict(clip, scale=1)
            params["captureBeyondViewport"] = True
        return base64.b64decode(self.call("Page.captureScreenshot", params)["data"])

    def faults(self):
        """Console errors, exceptions, failed loads and requests for other files."""
        found = []
        page_path = self.url
        keep = []
        for event in self.browser.events:
            if event.get("sessionId") != self.session:
                if event.get("sessionId"):  # another open page's
                    keep.append(event)
                continue
            method, params = event["method"], event.get("params", {})
            if method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                text = details.get("exception", {}).get("description") or details.get("text")
                text = (text or "").split("\n")[0]
                found.append("uncaught exception: %s (line %s)" % (text, details.get("lineNumber")))
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                found.append("console %s: %s" % (params["type"], console_text(params)))
            elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
                entry = params["entry"]
                found.append("browser error (%s): %s %s" % (entry.get("source"), entry.get("text"),
                                                            entry.get("url", "")))
            elif method == "Network.requestWillBeSent":
                url = params.get("request", {}).get("url", "")
                if url != page_path and not url.startswith(("data:", "about:", "blob:")):
                    found.append("the page asks for another file: %s" % url)
            elif method == "Network.loadingFailed":
                found.append("a load failed: %s" % params.get("errorText"))
        self.browser.events = keep
        # The same fault met again (a handler run on every click) is one line.
        counted = {}
        for f in found:
            counted[f] = counted.get(f, 0) + 1
        return [f if k == 1 else "%s (%d times)" % (f, k) for f, k in counted.items()]

    def close(self):
        self.browser.call("Target.closeTarget", {"targetId": self.target})
        self.browser.events = [e for e in self.browser.events if e.get("sessionId") != self.session]


# ---------------------------------------------------------------------------
# Newick, as far as the checks need it: the trees the programs write and the
# ones this script makes (quoted names, lengths, internal labels).


class Node:
    def __init__(self):
        self.name = ""    # as written: quoted names keep their quotes
        self.length = None
        self.sons = []


def parse_newick(text):
    text = text.strip()
    pos = 0
    root = Node()
    stack = []
    node = root

    def read_name(p):
        if text[p] == "'":
            q = p + 1
            while True:
                if text[q] == "'" and q + 1 < len(text) and text[q + 1] == "'":
                    q += 2
                elif text[q] == "'":
                    return text[p:q + 1], q + 1
                else:
                    q += 1
        q = p
        while q < len(text) and text[q] not in "(),:;[":
            q += 1
        return text[p:q].strip(), q

    while pos < len(text):
        c = text[pos]
        if c == "(":
            son = Node()
            node.sons.append(son)
            stack.append(node)
            node = son
            pos += 1
        elif c == ",":
            son = Node()
            stack[-1].sons.append(son)
            node = son
            pos += 1
        elif c == ")":
            node = stack.pop()
            pos += 1
        elif c == ":":
            q = pos + 1
            while q < len(text) and text[q] not in "(),;[":
                q += 1
            node.length = float(text[pos + 1:q])
            pos = q
        elif c == ";":
            break
        elif c == "[":
            pos = text.index("]", pos) + 1
        elif c.isspace():
            pos += 1
        else:
            node.name, pos = read_name(pos)
    # The root was a placeholder holding the outermost parentheses.
    return root.sons[0] if len(root.sons) == 1 and not root.name else root


def write_newick(node):
    def write(n):
        text = ""
        if n.sons:
            text = "(" + ",".join(write(s) for s in n.sons) + ")"
        text += n.name
        if n.length is not None:
            text += ":%g" % n.length
        return text
    return write(node) + ";"


def unquote(name):
    if name.startswith("'") and name.endswith("'") and len(name) >= 2:
        return name[1:-1].replace("''", "'")
    return name


def leaves(node):
    out = []
    stack = [node]
    while stack:
        n = stack.pop()
        if n.sons:
            stack.extend(reversed(n.sons))
        else:
            out.append(n)
    return out


def internal_nodes(node):
    out = []
    stack = [node]
    while stack:
        n = stack.pop()
        if n.sons:
            out.append(n)
            stack.extend(n.sons)
    return out


def tree_facts(path):
    """The sorted leaf names (unquoted) and the node count of a tree file."""
    with open(path) as f:
        root = parse_newick(f.read())
    return {"leaves": sorted(unquote(n.name) for n in leaves(root)),
            "nodes": len(leaves(root)) + len(internal_nodes(root))}


# ---------------------------------------------------------------------------
# Checking one page.


def ink(png, box):
    """The colours and the share of pixels off the commonest colour in box."""
    from PIL import Image
    image = Image.open(io.BytesIO(png)).convert("RGB")
    left, top, right, bottom = [int(round(v)) for v in box]
    left, top = max(left, 0), max(top, 0)
    right, bottom = min(right, image.width), min(bottom, image.height)
    if right <= left or bottom <= top:
        return 0, 0.0
    area = image.crop((left, top, right, bottom))
    colours = area.getcolors(maxcolors=area.width * area.height)
    colours.sort(reverse=True)
    total = area.width * area.height
    return len(colours), 1.0 - colours[0][0] / total


def hover_rows(page, rows=3):
    """Points the mouse at the first rows of a report's branch table: each
    must light some branch of the drawing, and moving off must put every
    branch back as it was."""
    failures = []
    page.evaluate("window.__tavrinLooks = tavrinPageCheck.branchLooks(); 0")
    for r in range(rows):
        point = page.evaluate("tavrinPageCheck.rowPoint(%d)" % r)
        if point is None:
            break
        # On the row: some branch changes from what it was just before;
        # off it: every branch is back as the page was loaded.
        page.evaluate("window.__tavrinBefore = tavrinPageCheck.branchLooks(); 0")
        for (x, y), since in ((point["x"], point["y"]), "__tavrinBefore"), ((0, 0), "__tavrinLooks"):
            page.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})
            page.evaluate("new Promise(function (done) { requestAnimationFrame(done); })")
            changed = page.evaluate("tavrinPageCheck.changedBranches(window.%s)" % since)
            if x and not changed:
                failures.append("pointing at row %d of the table (%s) lights no branch of the "
                                "drawing" % (r + 1, point["text"]))
            elif not x and changed:
                failures.append("moving off row %d of the table leaves %s changed" % (
                    r + 1, " ".join(changed[:5])))
    return failures


def wrap_svg(svg_path, html_path):
    with open(svg_path, encoding="utf-8") as f:
        svg = f.read()
    svg = re.sub(r"^\s*<\?xml[^>]*\?>", "", svg)
    svg = re.sub(r"^\s*<!DOCTYPE[^>]*>", "", svg)
    with open(html_path, "w", encoding="utf-8") as f:
        f.write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%s</title>"
                "<style>html,body{margin:0;padding:0;background:#fff}svg{display:block}</style>"
                "</head><body>\n%s\n</body></html>\n" % (os.path.basename(svg_path), svg))


def xml_problem(svg_path):
    import xml.etree.ElementTree as ET
    try:
        root = ET.parse(svg_path).getroot()
    except ET.ParseError as e:
        return "not well-formed XML: %s" % e
    if root.tag != "{http://www.w3.org/2000/svg}svg":
        return "the root element is %s, not an svg in the SVG namespace" % root.tag
    return None


def check_page(browser, path, tree=None, shot_dir=None, label=None, window=None, info=None):
    """Loads one page and returns its failures (empty when it passes); a line
    on each drawing (its texts, the smallest shown font, its size) is added
    to `info` when given."""
    label = label or os.path.basename(path)
    failures = []
    report = not path.endswith(".svg")
    if report:
        url_path = os.path.abspath(path)
    else:
        problem = xml_problem(path)
        if problem:
            failures.append(problem)
        url_path = os.path.abspath(path) + ".html"
        wrap_svg(path, url_path)
    with open(os.path.join(HERE, "page_check.js")) as f:
        checker = f.read()
    page = Page(browser, file_url(url_path), window)
    try:
        page.rendered()
        measured = page.evaluate(checker + "\ntavrinPageCheck.measure(%r)" % TOLERANCE)
        if not measured["drawings"]:
            failures.append("no svg drawing on the page")
        for d in measured["drawings"]:
            where = "drawing %d" % d["index"] if len(measured["drawings"]) > 1 else "drawing"
            if info is not None:
                counts = ", ".join("%d %s" % (v, k) for k, v in sorted(d["counts"].items()))
                smallest = d["smallestFont"]
                info.append("%s: %d x %d, texts: %s; smallest text %s" % (
                    where, round(d["picture"]["width"]), round(d["picture"]["height"]),
                    counts or "none", "%.1f px" % smallest if smallest is not None else "-"))
            if not d["leaves"]:
                failures.append("%s: no leaf name (text class=\"leaf\")" % where)
            for o in d["overlaps"]:
                failures.append("%s: %s %r at %s overlaps %s %r at %s by %s" % (
                    where, o["a"]["cls"] or "text", o["a"]["text"], o["a"]["box"],
                    o["b"]["cls"] or "text", o["b"]["text"], o["b"]["box"], o["depth"]))
            if d["overlapCount"] > len(d["overlaps"]):
                failures.append("%s: %d overlapping pairs in all" % (where, d["overlapCount"]))
            # The branch above node i (in pre-order) is b<i>, the root has none.
            if tree is not None and d["index"] == 0 and not report:
                ids = d["branchIds"]
                if sorted(ids) != list(range(1, tree["nodes"])):
                    seen = collections.Counter(ids)
                    repeated = sorted(i for i, k in seen.items() if k > 1)[:5]
                    absent = sorted(set(range(1, tree["nodes"])) - set(ids))[:5]
                    extra = sorted(set(ids) - set(range(1, tree["nodes"])))[:5]
                    failures.append("%s: %d branch ids b<i> for a tree of %d nodes; repeated %s, "
                                    "missing %s, beyond the tree %s" % (
                                        where, len(ids), tree["nodes"], repeated, absent, extra))
            for o in d["stroked"]:
                failures.append("%s: %s %r is drawn with a stroke (%s), which smears its letters" % (
                    where, o["cls"] or "text", o["text"], o["stroke"]))
            if d["strokedCount"] > len(d["stroked"]):
                failures.append("%s: %d texts drawn with a stroke in all" % (where, d["strokedCount"]))
            pic = d["picture"]
            for o in d["outside"][:20]:
                failures.append("%s: %s %r at %s lies outside the picture %s" % (
                    where, o["cls"] or "text", o["text"], o["box"],
                    [pic["x"], pic["y"], pic["width"], pic["height"]]))
            if len(d["outside"]) > 20:
                failures.append("%s: %d texts outside the picture in all" % (where, len(d["outside"])))
            if tree is not None and d["index"] == 0 and sorted(d["leaves"]) != tree["leaves"]:
                got, want = sorted(d["leaves"]), tree["leaves"]
                missing = sorted(set(want) - set(got))[:5]
                extra = sorted(set(got) - set(want))[:5]
                failures.append("%s: %d leaf names, the tree has %d; missing %s, not in the tree %s"
                                % (where, len(got), len(want), missing, extra))
        # The picture: the part of the first drawing that shows (inside its
        # scrolling box, on a report), at most SHOT_LIMIT square around its
        # middle: the root of a circular drawing, inner branches of a tall
        # rectangular one.
        if measured["drawings"]:
            c = measured["drawings"][0]["visible"]
            width, height = min(c["width"], SHOT_LIMIT), min(c["height"], SHOT_LIMIT)
            box = (0, 0, width, height)
            if width < 1 or height < 1:
                png = None
            else:
                png = page.screenshot({"x": c["x"] + (c["width"] - width) / 2,
                                       "y": c["y"] + (c["height"] - height) / 2,
                                       "width": width, "height": height})
            colours, share = ink(png, box) if png else (0, 0.0)
            if colours < MIN_COLOURS or share < MIN_INK:
                failures.append("the picture looks blank: %d colours, %.4f%% of its pixels drawn" % (
                    colours, 100 * share))
            if shot_dir and png:
                with open(os.path.join(shot_dir, label + ".png"), "wb") as f:
                    f.write(png)
        if report:
            failures.extend(page.evaluate("tavrinPageCheck.sortTables()"))
            failures.extend(hover_rows(page))
        failures.extend(page.faults())
    except BrowserError as e:
        failures.append(str(e))
    finally:
        try:
            page.close()
        except BrowserError:
            pass
    return failures


# ---------------------------------------------------------------------------
# The inputs: the build's programs run on the examples and on simulated trees.


def run(command, cwd, failures, what):
    try:
        result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, text=True, errors="replace")
    except OSError as e:
        failures.append("%s: cannot run %s: %s" % (what, command[0], e.strerror))
        return False
    if result.returncode != 0:
        failures.append("%s: `%s` ended with %d:\n%s" % (what, " ".join(command), result.returncode,
                                                         result.stdout[-2000:]))
        return False
    return True


# Names for renamed species: most plain, some quoted with blanks, quotes and
# the characters XML escapes, and a few long ones.
def species_name(i):
    kind = i % 9
    if kind == 1:
        return "'Rana %d & <sp.>'" % i
    if kind == 4:
        return "'Bufo d''Orbigny \"%d\"'" % i
    if kind == 7 and i % 5 == 2:
        return "Xenopus_laevis_population_from_the_northern_lakes_%d" % i
    return "T%d" % i


def rename_ids(text, names):
    """Replaces the species ids that label leaves by their names."""
    return re.sub(r"(?<=[(,])(\d+)(?=[:,)])", lambda m: names[int(m.group(1))], text)


def reshape(tree_text, rng, polytomies, zeros, long_branch, tip_lengths, labels=None):
    """The tree with some internal branches removed (their sons joining the
    father), some lengths set to 0, one made long, terminal lengths, and
    internal labels: "posterior" (0 to 1, six digits) or "percent" (0 to
    100)."""
    root = parse_newick(tree_text)
    if polytomies:
        for node in internal_nodes(root):
            kept = []
            for son in node.sons:
                if son.sons and rng.random() < polytomies:
                    kept.extend(son.sons)
                else:
                    kept.append(son)
            node.sons = kept
    nodes = [n for n in internal_nodes(root) if n is not root]
    for n in nodes:
        if n.length is None:
            n.length = round(rng.uniform(0.1, 2), 3)
        if rng.random() < zeros:
            n.length = 0
    if long_branch and nodes:
        rng.choice(nodes).length = 40.0
    for n in nodes:
        if labels == "posterior":
            n.name = "%g" % round(rng.choice([1, 1, rng.uniform(0.3, 1)]), 6)
        elif labels == "percent":
            n.name = "%d" % rng.choice([100, 100, rng.randint(0, 100)])
    if tip_lengths:
        for leaf in leaves(root):
            leaf.length = 0 if rng.random() < zeros else round(rng.uniform(0.01, 3), 3)
    return write_newick(root)


def make_inputs(bindir, work, failures):
    """Runs the programs; returns [(label, page file, tree_facts of its tree)]."""
    source = os.path.dirname(os.path.dirname(HERE))
    examples = os.path.join(source, "examples")
    tavrin = os.path.join(bindir, "tavrin")
    sim = os.path.join(bindir, "tavrin-sim")
    score = os.path.join(bindir, "tavrin-score")
    draw = os.path.join(bindir, "tavrin-draw")
    pages = []
    rng = random.Random(20270103)

    def draw_case(label, tree, table=None, extra=(), facts=None):
        out = os.path.join(work, label + ".svg")
        command = [draw, "tree=" + tree, "out=" + out] + list(extra)
        if table:
            command.append("table=" + table)
        if run(command, work, failures, label):
            pages.append((label, out, facts if facts is not None else tree_facts(tree)))

    # The examples: the quick start; with bootstrap replicates and a root
    # (the table and the report get a bootstrap column); the hard set; the
    # individuals of a population.
    runs = [
        ("genes", "genes.tre", []),
        ("genes-bootstrap", "genes.tre", ["replicates=20", "root=Fern_vole,Glade_hare"]),
        ("hard-genes", "hard-genes.tre", []),
        ("population", "population.tre",
         ["individuals=" + os.path.join(examples, "population-individuals.txt")]),
    ]
    for name, genes_file, extra in runs:
        prefix = os.path.join(work, name)
        command = [tavrin, "genes=" + os.path.join(examples, genes_file), "otre=" + prefix + ".out",
                   "support=" + prefix + "-support.tre", "table=" + prefix + "-support.tsv"] + extra
        if "replicates=20" in extra:
            command.append("bootstrap=" + prefix + "-bootstrap.tre")
        command.append("report=" + prefix + "-report.html")
        if not run(command, work, failures, name):
            continue
        pages.append((name + "-report", prefix + "-report.html", tree_facts(prefix + ".out")))
        if name == "population":
            continue
        for layout in ("rectangular", "circular"):
            draw_case("%s-%s-table" % (name, layout), prefix + "-support.tre",
                      prefix + "-support.tsv", ["layout=" + layout])
        draw_case(name + "-cladogram", prefix + "-support.tre", None, ["lengths=no"])
        if "replicates=20" in extra:
            # Percentages as labels, no lengths.
            draw_case(name + "-percent", prefix + "-bootstrap.tre", prefix + "-support.tsv",
                      ["weak=99"])
    # tavrin-score on a quartet file: the support comes from its quartets.
    stem = os.path.join(work, "sim40")
    if run([score, "tree=" + os.path.join(examples, "sim40-model.tre"),
            "qrtt=" + os.path.join(examples, "sim40.qrt"), "report=" + stem + "-report.html"],
           work, failures, "sim40 score"):
        pages.append(("sim40-score-report", stem + "-report.html",
                      tree_facts(os.path.join(examples, "sim40-model.tre"))))
    draw_case("hard-genes-model", os.path.join(examples, "hard-genes-model.tre"))

    # Simulated species trees: (leaves, gene trees for a table or 0, shape).
    cases = [
        (4, 20, dict(polytomies=0, zeros=0, long_branch=False, tip_lengths=True)),
        (50, 60, dict(polytomies=0.25, zeros=0.2, long_branch=True, tip_lengths=False)),
        (500, 20, dict(polytomies=0.1, zeros=0.05, long_branch=True, tip_lengths=True,
                       labels="percent")),
        (5000, 0, dict(polytomies=0.05, zeros=0.05, long_branch=False, tip_lengths=False,
                       labels="posterior")),
    ]
    for n, genes, shape in cases:
        stem = os.path.join(work, "sim%d" % n)
        command = [sim, "species=%d" % n, "genes=%d" % max(genes, 1), "gtre=" + stem + "-genes.tre",
                   "otre=" + stem + "-model.tre", "olen=" + stem + "-lengths.tre",
                   "length=random", "seed=%d" % n]
        if not run(command, work, failures, "sim%d" % n):
            continue
        names = [species_name(i) for i in range(n)]
        with open(stem + "-lengths.tre") as f:
            tree = rename_ids(f.read(), names)
        tree = reshape(tree, rng, **shape)
        tree_file = stem + ".tre"
        with open(tree_file, "w") as f:
            f.write(tree + "\n")
        wanted = tree_facts(tree_file)
        table = None
        if genes:
            with open(stem + "-genes.tre") as f:
                gene_text = rename_ids(f.read(), names)
            with open(stem + "-named-genes.tre", "w") as f:
                f.write(gene_text)
            command = [score, "tree=" + tree_file, "genes=" + stem + "-named-genes.tre",
                       "support=" + stem + "-support.tre", "table=" + stem + "-support.tsv"]
            if n == 500:
                command.append("report=" + stem + "-score-report.html")
            if run(command, work, failures, "sim%d score" % n):
                table = stem + "-support.tsv"
                if n == 500:
                    pages.append(("sim%d-score-report" % n, stem + "-score-report.html", wanted))
        for layout in ("rectangular", "circular"):
            draw_case("sim%d-%s" % (n, layout), tree_file, None, ["layout=" + layout], wanted)
            if table:
                draw_case("sim%d-%s-table" % (n, layout), tree_file, table,
                          ["layout=" + layout, "weak=0.99"], wanted)
        if n == 50:
            draw_case("sim50-cladogram", tree_file, table, ["lengths=no", "weak=0.5"], wanted)
        if table:
            # The support tree tavrin-score wrote: a posterior on every
            # internal branch, internal lengths only.
            for layout in ("rectangular", "circular"):
                draw_case("sim%d-support-%s" % (n, layout), stem + "-support.tre", table,
                          ["layout=" + layout], wanted)

    # A simulated gene-tree set through tavrin genes= report=.
    stem = os.path.join(work, "genes100")
    if run([sim, "species=100", "genes=200", "gtre=" + stem + ".tre", "otre=" + stem + "-model.tre",
            "length=random", "missing=0.1", "seed=7"], work, failures, "genes100"):
        if run([tavrin, "genes=" + stem + ".tre", "otre=" + stem + ".out",
                "report=" + stem + "-report.html"], work, failures, "genes100 report"):
            pages.append(("genes100-report", stem + "-report.html", tree_facts(stem + ".out")))
    return pages


# ---------------------------------------------------------------------------
# The hand-made pages and what each must give.  An empty list: the page must
# pass; else every listed piece must appear in one of its failures.  A page
# with a tree of the same name beside it (.tre) is checked against its leaf
# names and node count.

SELF_TEST_PAGES = [
    ("good-rectangular.svg", []),
    ("wrong-tree.svg", ["3 leaf names, the tree has 4; missing ['Hylobates lar']",
                        "5 branch ids b<i> for a tree of 7 nodes; repeated [2], missing [3, 5, 6], "
                        "beyond the tree [7]"]),
    ("good-circular.svg", []),
    ("good-report.html", []),
    ("overlap-leaves.svg", ["leaf 'Pan troglodytes' at", "overlaps leaf 'Pan paniscus'"]),
    ("overlap-circular.svg", ["overlaps leaf", "overlapping pairs in all"]),
    ("overlap-label-legend.svg", ["label '0.42' at", "overlaps legend"]),
    ("outside.svg", ["leaf 'Gorilla & <gorilla>' at", "lies outside the picture"]),
    # Inside the picture as written, outside once turned by its transform.
    ("outside-rotated.svg", ["leaf 'Pan troglodytes verus' at", "lies outside the picture"]),
    ("blank.svg", ["the picture looks blank"]),
    ("no-leaves.svg", ["no leaf name"]),
    ("broken.svg", ["not well-formed XML"]),
    ("report-script-error.html", ["uncaught exception", "console error: sorting"]),
    ("report-other-file.html", ["the page asks for another file", "style.css"]),
    ("report-sorts-as-text.html", ['a click on "length" leaves its numbers out of order: 10 100 9']),
    ("report-hover.html", ["moving off row 1 of the table leaves b1 changed",
                           "pointing at row 2 of the table (Pongo 'abelii',Hylobates lar) lights no "
                           "branch"]),
]

# The faulty reports: good-report.html with the edits that put its one fault
# in, each edit a text that must stand in the good page exactly once and what
# takes its place.
REPORT_FAULTS = {
    "report-script-error.html": [
        ("    var body = th.closest('table').tBodies[0];\n",
         "    console.error('sorting: no rows');\n"
         "    th.closest('table').tBodies[0].rows.sort();\n"
         "    var body = th.closest('table').tBodies[0];\n"),
    ],
    "report-other-file.html": [
        ("<title>Tavrin report</title>\n",
         "<title>Tavrin report</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n"),
    ],
    # Numbers compared as text, on lengths whose text order is not their order.
    "report-sorts-as-text.html": [
        ("<td>1</td><td>2.1</td></tr>\n", "<td>1</td><td>100</td></tr>\n"),
        ("<td>0.61</td><td>0.2</td></tr></tbody>",
         "<td>0.61</td><td>10</td></tr>\n"
         "<tr data-branches=\"b5\"><td>Pongo 'abelii'</td><td>0.9</td><td>9</td></tr></tbody>"),
        ("var order = isNaN(p) || isNaN(q) ? x.localeCompare(y) : p - q;",
         "var order = x < y ? -1 : x > y ? 1 : 0;"),
    ],
    # A row without a branch, and a lit branch that moving off leaves lit.
    "report-hover.html": [
        ('<tr data-branches="b4">', '<tr data-branches="">'),
        ("forEach(function (id) { document.getElementById(id).classList.add('lit'); });",
         "forEach(function (id) { if (id) document.getElementById(id).classList.add('lit'); });"),
        ("  tr.addEventListener('mouseleave', function () {\n"
         "    tr.dataset.branches.split(' ').forEach(function (id) { "
         "document.getElementById(id).classList.remove('lit'); });\n"
         "  });\n", ""),
    ],
}


def write_self_test_page(pages_dir, name, copy):
    """Copies the hand-made page `name`, or makes a faulty report from the good one."""
    if name not in REPORT_FAULTS:
        shutil.copy(os.path.join(pages_dir, name), copy)
        return
    with open(os.path.join(pages_dir, "good-report.html"), encoding="utf-8") as f:
        text = f.read()
    for old, new in REPORT_FAULTS[name]:
        if text.count(old) != 1:
            raise SystemExit("%s: good-report.html holds %r %d times, not once" %
                             (name, old, text.count(old)))
        text = text.replace(old, new)
    with open(copy, "w", encoding="utf-8") as f:
        f.write(text)


def self_test(browser, work):
    failed = 0
    pages_dir = os.path.join(HERE, "pages")
    for name, wanted in SELF_TEST_PAGES:
        copy = os.path.join(work, name)
        write_self_test_page(pages_dir, name, copy)
        tree = os.path.join(pages_dir, os.path.splitext(name)[0] + ".tre")
        got = check_page(browser, copy, tree_facts(tree) if os.path.exists(tree) else None,
                         shot_dir=work)
        if not wanted:
            ok = not got
        else:
            ok = all(any(w in g for g in got) for w in wanted)
        print("%s %s" % ("ok  " if ok else "FAIL", name))
        for g in got:
            print("       " + g.replace("\n", "\n       "))
        if not ok:
            failed += 1
            print("       wanted %s" % ("no failure" if not wanted else "failures with %s" % wanted))
    with open(os.path.join(HERE, "page_check.js")) as f:
        checker = f.read()
    # The circular page passes only because its labels are compared as the
    # rotated rectangles they are: their axis-aligned boxes do overlap.
    page = Page(browser, file_url(os.path.join(work, "good-circular.svg.html")))
    crossed = page.evaluate(checker + "\ntavrinPageCheck.axisAlignedOverlaps(%r)" % TOLERANCE)
    page.close()
    ok = crossed > 0
    print("%s good-circular.svg: %d pairs of labels whose axis-aligned boxes overlap" % (
        "ok  " if ok else "FAIL", crossed))
    if not ok:
        failed += 1
    # The grid search against every pair, on random boxes, in the browser.
    page = Page(browser, file_url(os.path.join(work, "good-rectangular.svg.html")))
    agreed = page.evaluate(checker + "\ntavrinPageCheck.agreeOnRandomBoxes(12345, 2000)")
    page.close()
    ok = agreed["differ"] == 0 and agreed["pairs"] > 0
    print("%s the grid and every pair agree on %d random sets of boxes (%d overlapping pairs)%s" % (
        "ok  " if ok else "FAIL", agreed["sets"], agreed["pairs"],
        "" if ok else "; they differ on %d" % agreed["differ"]))
    if not ok:
        failed += 1
    return failed


# ---------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", help="the build directory with the programs")
    parser.add_argument("--work", help="the scratch directory (default: a new temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("--page", action="append", default=[])
    parser.add_argument("--tree", action="append", default=[],
                        help="the Newick file of the --page of the same place, for its leaf "
                        "names and branch ids")
    parser.add_argument("--write-screenshot", metavar="PNG")
    parser.add_argument("--time-load", metavar="FILE")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    chromium = find_chromium()
    if chromium is None:
        print("no chromium on PATH (Debian: chromium)")
        return SKIP
    try:
        import PIL  # noqa: F401
    except ImportError:
        print("no PIL for %s (Debian: python3-pil)" % sys.executable)
        return SKIP

    work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="tavrin-browser-"))
    os.makedirs(work, exist_ok=True)
    try:
        if args.time_load:
            return time_load(chromium, args.time_load, args.rounds, work)
        browser = Browser(chromium, work)
        try:
            if args.write_screenshot:
                return write_screenshot(browser, args.bin, work, args.write_screenshot)
            if args.self_test:
                failed = self_test(browser, work)
                print("%d passed, %d failed" % (len(SELF_TEST_PAGES) + 2 - failed, failed))
                return 1 if failed else 0
            failures = []
            if args.page:
                pages = []
                for i, p in enumerate(args.page):
                    facts = tree_facts(args.tree[i]) if i < len(args.tree) else None
                    pages.append((os.path.basename(p), p, facts))
            else:
                if not args.bin:
                    parser.error("give --bin, --page or --self-test")
                started = time.monotonic()
                pages = make_inputs(os.path.abspath(args.bin), work, failures)
                print("programs ran in %.1f s" % (time.monotonic() - started))
            for f in failures:
                print("FAIL " + f)
            shots = os.path.join(work, "shots")
            os.makedirs(shots, exist_ok=True)
            failed = len(failures)
            for label, path, tree in pages:
                started = time.monotonic()
                info = []
                got = check_page(browser, path, tree, shots, label, info=info)
                print("%s %s (%.1f s)" % ("ok  " if not got else "FAIL", label,
                                          time.monotonic() - started))
                for line in info:
                    print("       " + line)
                for g in got:
                    print("       " + g)
                if got:
                    failed += 1
            print("%d passed, %d failed" % (len(pages) + len(failures) - failed, failed))
            return 1 if failed else 0
        finally:
            browser.close()
    finally:
        if args.keep or args.work:
            print("scratch files in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


def write_screenshot(browser, bindir, work, png_path):
    """The quick start's report, checked, then photographed whole (at most
    SHOT_PAGE_LIMIT tall) in a window of the browser's width."""
    if not bindir:
        print("--write-screenshot needs --bin")
        return 2
    # The command as README gives it, so that the page shows what a user's
    # does: build/ and examples/ beside out/ in the scratch directory.
    source = os.path.dirname(os.path.dirname(HERE))
    out = os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)
    os.makedirs(os.path.join(work, "examples"), exist_ok=True)
    shutil.copy(os.path.join(source, "examples", "genes.tre"), os.path.join(work, "examples"))
    if not os.path.exists(os.path.join(work, "build")):
        os.symlink(os.path.abspath(bindir), os.path.join(work, "build"))
    failures = []
    run(["build/tavrin", "genes=examples/genes.tre", "otre=out/genes-seen.tre",
         "report=out/genes-report.html"], work, failures, "the quick start")
    if failures:
        print("\n".join(failures))
        return 1
    report = os.path.join(out, "genes-report.html")
    got = check_page(browser, report, tree_facts(os.path.join(out, "genes-seen.tre")), work)
    for g in got:
        print("FAIL " + g)
    page = Page(browser, file_url(report))
    try:
        page.rendered()
        height = page.evaluate("document.documentElement.scrollHeight")
        png = page.screenshot({"x": 0, "y": 0, "width": browser.window[0],
                               "height": min(height, SHOT_PAGE_LIMIT)})
    finally:
        page.close()
    from PIL import Image
    image = Image.open(io.BytesIO(png)).convert("RGB")
    # A palette of 64 colours keeps the file small and the text sharp enough.
    image.quantize(colors=64, method=Image.Quantize.MEDIANCUT).save(png_path, optimize=True)
    print("wrote %s (%dx%d, %d bytes)" % (png_path, image.width, image.height,
                                         os.path.getsize(png_path)))
    return 1 if got else 0


def time_load(chromium, path, rounds, work):
    """Per round, a fresh browser loads the page: in-page times and the whole
    process's wall time."""
    path = os.path.abspath(path)
    if path.endswith(".svg"):
        wrapped = os.path.join(work, os.path.basename(path) + ".html")
        wrap_svg(path, wrapped)
        path = wrapped
    print("round\tload_end_ms\tfirst_frame_ms\tprocess_s")
    for r in range(rounds):
        profile = os.path.join(work, "round%d" % r)
        os.makedirs(profile, exist_ok=True)
        browser = Browser(chromium, profile)
        try:
            page = Page(browser, file_url(path))
            times = page.rendered()
            faults = page.faults()
            page.close()
        finally:
            whole = browser.close()
        print("%d\t%.0f\t%.0f\t%.2f" % (r + 1, times["loadEnd"], times["frame"], whole))
        for fault in faults:
            print("FAIL " + fault)
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
