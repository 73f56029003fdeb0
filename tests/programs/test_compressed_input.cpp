// Every tool on gzip-compressed input, as real processes: each bundled
// example (and the files the tools make from them) gzipped gives the same
// standard output, standard error, exit code and output files as the plain
// file of the same name, from a file and through /dev/stdin; a damaged
// compressed file ends the run with its message and exit code 8, leaving
// earlier output files as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "companions/tool_run.h"
#include "io/gzip_text.h"
#include "reconstruction/run_util.h"
#include "test_util.h"

namespace {

// Files the tools make from the examples, made once: the quick start's
// quartets, map, tree with ids and tree with names.
const scratchDir &derivedDir() {
  // Both statics last until the process ends, so the tools run on the first call only and later
  // callers share the same files.
  static scratchDir dir;
  static bool made = false;
  if (!made) {
    const std::string genes = std::string(TAVRIN_EXAMPLES) + "/genes.tre";
    // The order of the runs matters: the tree with ids is built from genes.qrt, and the tree with
    // names needs both that tree and genes.map. The exit codes are not looked at here; a file that
    // was not made is reported by inputText when a case asks for it.
    runTool(TAVRIN_QUARTETS_BIN, "tavrin-quartets", dir.path,
            {"genes=" + genes, "qrtt=genes.qrt", "map=genes.map"});
    runTool(TAVRIN_BIN, "tavrin", dir.path, {"qrtt=genes.qrt", "otre=genes-ids.tre"});
    runTool(TAVRIN_NAMES_BIN, "tavrin-names", dir.path,
            {"tree=genes-ids.tre", "map=genes.map", "to=names", "out=genes-named.tre"});
    // This run starts from the gene trees, not from the quartets, and leaves the support tree and
    // its table, which the tavrin-draw cases take as inputs.
    runTool(TAVRIN_BIN, "tavrin", dir.path,
            {"genes=" + genes, "otre=genes-again.tre", "support=genes-support.tre",
             "table=genes-support.tsv"});
    made = true;
  }
  return dir;
}

// The text of an input: an example, or a file made from them.
std::string inputText(const std::string &name) {
  std::string example = std::string(TAVRIN_EXAMPLES) + "/" + name;
  // An example is taken before a derived file of the same name, and the tools that make the
  // derived files do not run until a name is found missing among the examples.
  if (fileExists(example)) return readFile(example);
  std::string derived = derivedDir().file(name);
  // ADD_FAILURE marks the test as failed and goes on; the fatal ASSERT macros cannot be used in a
  // function that returns a value.
  if (!fileExists(derived)) ADD_FAILURE() << "no input " << name;
  return readFile(derived);
}

// An input file of a run: its name and its text (null: the file of that name
// among the examples and the files made from them).
struct inputFile {
  std::string name;
  const char *text;
};

// One command line to run on plain and on gzipped inputs. The arguments name the inputs by their
// bare file names, or as /dev/stdin, so the same arguments serve both directories. A stdinFile has
// to be the name of one of the inputs, because its text is picked up while these are written.
struct sameRunCase {
  const char *binary;
  const char *name;
  std::vector<inputFile> inputs;
  std::vector<std::string> args;
  int exitCode;           // of the plain run
  const char *stdinFile;  // an input fed through standard input, or null
};

// Each case runs twice, once in a directory of plain inputs and once in a directory of gzipped
// ones, and the two runs are compared. Refused inputs with exit code 8 are among the cases, so the
// error messages have to agree too. That works because an input has the same name in both
// directories and a message can quote it.
TEST(compressedInput, EveryToolReadsItAsThePlainFile) {
  const char *kEmpty = "";
  // clang-format off
  const sameRunCase cases[] = {
      {TAVRIN_BIN, "tavrin", {{"five.qrt", nullptr}}, {"qrtt=five.qrt"}, 0, nullptr},
      {TAVRIN_BIN, "tavrin", {{"sim40.qrt", nullptr}}, {"qrtt=sim40.qrt", "otre=out.tre"}, 0,
       nullptr},
      {TAVRIN_BIN, "tavrin", {{"genes.qrt", nullptr}}, {"qrtt=genes.qrt", "otre=out.tre"}, 0,
       nullptr},
      {TAVRIN_BIN, "tavrin", {{"bad.qrt", "1,2|3,4\n5,6|x,7\n"}}, {"qrtt=bad.qrt"}, 8, nullptr},
      {TAVRIN_BIN, "tavrin", {{"empty.qrt", kEmpty}}, {"qrtt=empty.qrt"}, 8, nullptr},
      {TAVRIN_BIN, "tavrin", {{"sim40.qrt", nullptr}}, {"qrtt=/dev/stdin", "otre=out.tre"}, 0,
       "sim40.qrt"},
      {TAVRIN_BIN, "tavrin", {{"genes.tre", nullptr}},
       {"genes=genes.tre", "otre=out.tre", "map=out.map", "support=s.tre", "table=s.tsv"}, 0,
       nullptr},
      {TAVRIN_BIN, "tavrin", {{"sim-genes.tre", nullptr}}, {"genes=sim-genes.tre", "otre=out.tre"},
       0, nullptr},
      {TAVRIN_BIN, "tavrin", {{"genes.tre", nullptr}, {"genes.map", nullptr}},
       {"genes=genes.tre", "usemap=genes.map", "otre=out.tre"}, 0, nullptr},
      {TAVRIN_BIN, "tavrin", {{"bad.tre", "((a,b),(c,d);\n"}}, {"genes=bad.tre"}, 8, nullptr},
      {TAVRIN_QUARTETS_BIN, "tavrin-quartets", {{"genes.tre", nullptr}},
       {"genes=genes.tre", "qrtt=q.qrt", "map=m.map"}, 0, nullptr},
      {TAVRIN_QUARTETS_BIN, "tavrin-quartets", {{"sim-genes.tre", nullptr}},
       {"genes=sim-genes.tre", "qrtt=q.qrt", "map=m.map", "sample=5", "seed=2"}, 0, nullptr},
      {TAVRIN_QUARTETS_BIN, "tavrin-quartets", {{"genes.tre", nullptr}, {"genes.map", nullptr}},
       {"genes=genes.tre", "usemap=genes.map", "qrtt=q.qrt", "map=m.map"}, 0, nullptr},
      {TAVRIN_QUARTETS_BIN, "tavrin-quartets", {{"genes.tre", nullptr}},
       {"genes=/dev/stdin", "qrtt=q.qrt", "map=m.map"}, 0, "genes.tre"},
      {TAVRIN_QUARTETS_BIN, "tavrin-quartets", {{"bad.tre", "((a,b),(c,d);\n"}},
       {"genes=bad.tre", "qrtt=q.qrt", "map=m.map"}, 8, nullptr},
      {TAVRIN_QUARTETS_BIN, "tavrin-quartets",
       {{"population.tre", nullptr}, {"population-individuals.txt", nullptr}},
       {"genes=population.tre", "individuals=population-individuals.txt", "qrtt=q.qrt", "map=m.map"},
       0, nullptr},
      {TAVRIN_QUARTETS_BIN, "tavrin-quartets",
       {{"population.tre", nullptr}, {"i.txt", "Orvex:Orvex_1\nOrvex_1 Alda\n"}},
       {"genes=population.tre", "individuals=i.txt", "qrtt=q.qrt", "map=m.map"}, 8, nullptr},
      {TAVRIN_SCORE_BIN, "tavrin-score", {{"sim40-model.tre", nullptr}, {"sim40.qrt", nullptr}},
       {"tree=sim40-model.tre", "qrtt=sim40.qrt", "support=s.tre", "table=s.tsv"}, 0, nullptr},
      {TAVRIN_SCORE_BIN, "tavrin-score", {{"sim40-model.tre", nullptr}, {"sim40.qrt", nullptr}},
       {"tree=sim40-model.tre", "qrtt=/dev/stdin"}, 0, "sim40.qrt"},
      {TAVRIN_SCORE_BIN, "tavrin-score",
       {{"genes-named.tre", nullptr}, {"genes.map", nullptr}, {"genes.qrt", nullptr}},
       {"tree=genes-named.tre", "map=genes.map", "qrtt=genes.qrt"}, 0, nullptr},
      {TAVRIN_SCORE_BIN, "tavrin-score", {{"genes-named.tre", nullptr}, {"genes.tre", nullptr}},
       {"tree=genes-named.tre", "genes=genes.tre", "support=s.tre", "table=s.tsv"}, 0, nullptr},
      {TAVRIN_SCORE_BIN, "tavrin-score",
       {{"sim-genes-lengths.tre", nullptr}, {"sim-genes.tre", nullptr}},
       {"tree=sim-genes-lengths.tre", "genes=sim-genes.tre", "support=s.tre"}, 0, nullptr},
      {TAVRIN_SCORE_BIN, "tavrin-score",
       {{"sim-genes-model.tre", nullptr}, {"sim-genes.tre", nullptr}},
       {"tree=sim-genes-model.tre", "genes=sim-genes.tre"}, 0, nullptr},
      {TAVRIN_SCORE_BIN, "tavrin-score", {{"sim-genes.tre", nullptr}},
       {"trees=sim-genes.tre", "genes=sim-genes.tre"}, 0, nullptr},
      {TAVRIN_SCORE_BIN, "tavrin-score", {{"sim40-model.tre", nullptr}, {"sim40.qrt", nullptr}},
       {"trees=/dev/stdin", "qrtt=sim40.qrt"}, 0, "sim40-model.tre"},
      {TAVRIN_SCORE_BIN, "tavrin-score",
       {{"sim40-model.tre", nullptr}, {"bad.qrt", "1,2|3,4 -1,2|3,4\n"}},
       {"tree=sim40-model.tre", "qrtt=bad.qrt"}, 8, nullptr},
      {TAVRIN_NAMES_BIN, "tavrin-names", {{"genes-ids.tre", nullptr}, {"genes.map", nullptr}},
       {"tree=genes-ids.tre", "map=genes.map", "to=names", "out=n.tre"}, 0, nullptr},
      {TAVRIN_NAMES_BIN, "tavrin-names", {{"genes-named.tre", nullptr}, {"genes.map", nullptr}},
       {"tree=genes-named.tre", "map=genes.map", "to=ids"}, 0, nullptr},
      {TAVRIN_DRAW_BIN, "tavrin-draw",
       {{"genes-support.tre", nullptr}, {"genes-support.tsv", nullptr}},
       {"tree=genes-support.tre", "table=genes-support.tsv", "out=d.svg"}, 0, nullptr},
      {TAVRIN_DRAW_BIN, "tavrin-draw", {{"genes-named.tre", nullptr}},
       {"tree=/dev/stdin", "out=d.svg", "layout=circular"}, 0, "genes-named.tre"},
  };
  // clang-format on
  for (const sameRunCase &c : cases) {
    std::string line = c.name;
    for (const std::string &a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    // Two directories keep the outputs of the runs apart while file names and arguments stay the
    // same.
    scratchDir plain, packed;
    std::string plainFed, packedFed;
    for (const inputFile &in : c.inputs) {
      // A case either carries its text, as bad.qrt does, or leaves it null to have the file looked
      // up by name, as for sim40.qrt.
      std::string text = in.text != nullptr ? std::string(in.text) : inputText(in.name);
      writeFile(plain.file(in.name), text);
      // The packed copy keeps the plain name without a .gz ending, so a tool can tell the two
      // apart only by their bytes.
      writeFile(packed.file(in.name), gzipText(text));
      // The input for standard input is also written as a file above, in both directories, so the
      // listings compared below still match. With stdinFile "sim40.qrt", plainFed gets its text
      // and packedFed the gzipped bytes.
      if (c.stdinFile != nullptr && in.name == c.stdinFile) {
        plainFed = text;
        packedFed = gzipText(text);
      }
    }
    bool fed = c.stdinFile != nullptr;
    toolResult p = runTool(c.binary, c.name, plain.path, c.args, fed ? &plainFed : nullptr);
    toolResult g = runTool(c.binary, c.name, packed.path, c.args, fed ? &packedFed : nullptr);
    // The plain run is held to the code stated in the case first; otherwise two runs that fail in
    // the same unexpected way would pass as agreement.
    EXPECT_EQ(p.exitCode, c.exitCode) << p.out << p.err;
    EXPECT_EQ(g.exitCode, p.exitCode);
    EXPECT_EQ(maskTimes(g.out), maskTimes(p.out));
    EXPECT_EQ(g.err, p.err);
    // This has to be an ASSERT: the loop below opens the plain run's file names in the packed
    // directory and relies on both having the same ones. A difference ends the whole test, with
    // the remaining cases not run.
    ASSERT_EQ(filesIn(packed.path), filesIn(plain.path));
    for (const std::string &name : filesIn(plain.path)) {
      // The inputs differ between the directories on purpose, plain against gzipped, so they are
      // left out. The other listed files, such as out.tre, must match byte for byte.
      bool input = false;
      for (const inputFile &in : c.inputs) input = input || in.name == name;
      if (!input) {
        EXPECT_EQ(readFile(packed.file(name)), readFile(plain.file(name))) << name;
      }
    }
  }
}

// A run with one damaged input. Only the first input is gzipped and damaged, so the order of the
// inputs picks the victim: tavrin-score has two cases with the same arguments, one that damages
// the quartets and one that damages the tree. The outputs are the files the arguments tell the
// tool to write.
struct damagedRunCase {
  const char *binary;
  const char *name;
  std::vector<std::string> inputs;  // the first is the damaged one
  std::vector<std::string> args;
  std::vector<std::string> outputs;
};

// One way to spoil a gzip file. The function gets the whole compressed bytes and returns the
// damaged ones; lambdas without captures convert to this plain function pointer.
struct damage {
  const char *what;
  std::string (*apply)(const std::string &bytes);
  const char *message;  // after "the compressed file <name> "; null: any message
};

// Changes one bit of the byte at `at`, which must lie inside the bytes. The exclusive or makes
// sure the byte really differs, for instance 0x41 becomes 0x01, and the length stays the same.
std::string flipped(const std::string &bytes, size_t at) {
  std::string d = bytes;
  d[at] ^= 0x40;
  return d;
}

// Truncated and corrupted files end every tool with exit code 8 and a
// message, on standard output from tavrin and on standard error after the
// tool's name from the companions; nothing is written and earlier output
// files stay as they were.
TEST(compressedInput, DamageEndsEveryToolAndKeepsEarlierOutputs) {
  // The cuts follow the gzip layout: a header of at least 10 bytes, the deflate data, then a CRC
  // of 4 bytes and a length of 4 bytes. Keeping 5 bytes stops inside the header; dropping 6 leaves
  // 2 bytes of the CRC; dropping 1 leaves 3 bytes of the length. The byte at size - 7 is the
  // second of the CRC. A flipped byte in the deflate data can come to light in several ways, so no
  // fixed message is asked for there.
  const char *kShort = "ends before its end";
  const damage damages[] = {
      {"cut inside the header", [](const std::string &b) { return b.substr(0, 5); }, kShort},
      {"cut inside the deflate data",
       [](const std::string &b) { return b.substr(0, b.size() / 2); }, kShort},
      {"cut inside the CRC", [](const std::string &b) { return b.substr(0, b.size() - 6); },
       kShort},
      {"cut inside the length", [](const std::string &b) { return b.substr(0, b.size() - 1); },
       kShort},
      {"a flipped byte in the deflate data",
       [](const std::string &b) { return flipped(b, b.size() / 2); }, nullptr},
      {"a flipped byte in the CRC", [](const std::string &b) { return flipped(b, b.size() - 7); },
       "is damaged: incorrect data check"},
      {"a line end after the member", [](const std::string &b) { return b + "\n"; },
       "is damaged: data after its last member"},
  };
  const damagedRunCase cases[] = {
      {TAVRIN_BIN, "tavrin", {"sim40.qrt"}, {"qrtt=sim40.qrt", "otre=out.tre"}, {"out.tre"}},
      {TAVRIN_BIN,
       "tavrin",
       {"genes.tre"},
       {"genes=genes.tre", "otre=out.tre", "map=out.map"},
       {"out.tre", "out.map"}},
      {TAVRIN_QUARTETS_BIN,
       "tavrin-quartets",
       {"genes.tre"},
       {"genes=genes.tre", "qrtt=out.qrt", "map=out.map"},
       {"out.qrt", "out.map"}},
      {TAVRIN_SCORE_BIN,
       "tavrin-score",
       {"sim40.qrt", "sim40-model.tre"},
       {"tree=sim40-model.tre", "qrtt=sim40.qrt", "support=out.tre"},
       {"out.tre"}},
      {TAVRIN_SCORE_BIN,
       "tavrin-score",
       {"sim40-model.tre", "sim40.qrt"},
       {"tree=sim40-model.tre", "qrtt=sim40.qrt", "support=out.tre"},
       {"out.tre"}},
      {TAVRIN_NAMES_BIN,
       "tavrin-names",
       {"genes-ids.tre", "genes.map"},
       {"tree=genes-ids.tre", "map=genes.map", "to=names", "out=out.tre"},
       {"out.tre"}},
      {TAVRIN_DRAW_BIN,
       "tavrin-draw",
       {"genes-support.tsv", "genes-support.tre"},
       {"tree=genes-support.tre", "table=genes-support.tsv", "out=out.svg"},
       {"out.svg"}},
  };
  // Every case meets every damage, 7 times 7 runs, each in a fresh directory so that no run sees
  // what another one left.
  for (const damagedRunCase &c : cases)
    for (const damage &d : damages) {
      SCOPED_TRACE(std::string(c.name) + " " + c.args[0] + ", " + c.inputs[0] + ": " + d.what);
      scratchDir dir;
      for (size_t k = 0; k < c.inputs.size(); k++) {
        std::string text = inputText(c.inputs[k]);
        // The remaining inputs are written plain and whole, so the damaged first one is the only
        // reason for the run to fail.
        writeFile(dir.file(c.inputs[k]), k == 0 ? d.apply(gzipText(text)) : text);
      }
      // The outputs exist before the run with a known text. A tool that opened its output for
      // writing before it had read all its input would empty them, and the comparison at the end
      // would show it.
      for (const std::string &out : c.outputs) writeFile(dir.file(out), "earlier " + out + "\n");
      // Taken after the inputs and the earlier outputs are in place and before the tool starts, so
      // a listed file that the run adds or removes makes the two listings differ.
      std::vector<std::string> before = filesIn(dir.path);
      toolResult r = runTool(c.binary, c.name, dir.path, c.args);
      EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
      // tavrin ends its standard output with the message; a companion's
      // standard error is the message after its name.
      bool tavrin = std::string(c.name) == "tavrin";
      const std::string &said = tavrin ? r.out : r.err;
      // For tavrin-draw the lead is "tavrin-draw: ERROR ERROR ERROR: ", for tavrin it is the same
      // without the name.
      const std::string lead = (tavrin ? "" : std::string(c.name) + ": ") + "ERROR ERROR ERROR: ";
      if (d.message != nullptr) {
        std::string line = lead + "the compressed file " + c.inputs[0] + " " + d.message + "\n";
        // tavrin may have printed other lines before it met the damage, so only the end of its
        // output is compared; a companion's standard error has to be this one line and nothing
        // else.
        EXPECT_TRUE(tavrin ? endsWith(said, line) : said == line) << said;
      } else if (tavrin) {
        // Without a fixed message it is enough that an error line shows up somewhere in the
        // output.
        EXPECT_NE(said.find(lead), std::string::npos) << said;
      } else {
        // Searching backwards from position 0 can match only at the very start, so this asks that
        // the text begins with the tool's name and a colon.
        EXPECT_EQ(said.rfind(std::string(c.name) + ": ", 0), 0u) << said;
      }
      // The listing shows only that no file came or went; the loop after it reads the outputs back
      // to show that their text is unchanged too.
      EXPECT_EQ(filesIn(dir.path), before);
      for (const std::string &out : c.outputs)
        EXPECT_EQ(readFile(dir.file(out)), "earlier " + out + "\n");
    }
}

}  // namespace
