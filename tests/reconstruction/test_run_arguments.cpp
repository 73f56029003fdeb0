// tavrin's runs and the arguments they do not take: the gene-tree run and the
// fast mode refuse them with their usage and exit code 2, the default run
// ignores them.  The gene-tree run and the fast mode say every error on
// standard error as well as on standard output; the default run on standard
// output only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "companions/tool_run.h"
#include "reconstruction/run_util.h"
#include "test_util.h"

namespace {

const char kBannerLine[] =
    "Tavrin version 1.0, species trees from quartet topologies, by the Tavrin developers\n";
// The usage lines of the two runs.
const char kGeneUsage[] =
    "Usage: tavrin genes=<gene tree file> [otre=<output tree name> (def ZELTtree.dat)] "
    "[map=<map file to write>] [usemap=<map file with the ids>] [support=<support tree file "
    "to write>] [table=<support table to write>] [lambda=<prior> (def 0.5)] [threads=<count> "
    "(def: the cores the process may use)] [individuals=<species of each individual>] "
    "[contract=<support>] [root=<taxon>[,<taxon>...]] [replicates=<count>] [seed=<unsigned> "
    "(def 1)] [bootstrap=<bootstrap tree file to write>] [bstrees=<replicate trees file to "
    "write>] [bsgenes=<file listing each gene's bootstrap tree file>] [resample=genes] "
    "[search=design|local|deep (def local)] [start=<tree file>] [report=<report file to "
    "write>]\n";
const char kFastUsage[] =
    "Usage: tavrin  qrtt=<quartets-file> mode=fast [otre=<output tree name> (def "
    "ZELTtree.dat)] [threads=<count> (def: the cores the process may use)] [seed=<unsigned> "
    "(def 1)] [root=<species id>[,<species id>...]] [tries=<count>] "
    "[search=design|local|deep] [split=<depth>]\n";

const char kGenes[] = "((a,b),(c,d));\n((a,c),(b,(d,e)));\n((a,b),(c,(d,e)));\n";

void writeInputs(const scratchDir &dir) {
  writeFile(dir.file("g.tre"), kGenes);
  writeFile(dir.file("q.qrt"), readFile(TAVRIN_EXAMPLES "/five.qrt"));
  writeFile(dir.file("ids.map"), "0\ta\n1\tb\n2\tc\n3\td\n4\te\n");
  writeFile(dir.file("out.tre"), "earlier\n");
}

toolResult tavrin(const scratchDir &dir, const std::string &args) {
  return runTool(TAVRIN_BIN, "tavrin", dir.path, splitArgs(args));
}

TEST(runArguments, TheGeneTreeRunAndTheFastModeRefuseWhatTheyDoNotTake) {
  struct row {
    const char *args;
    const char *refused;  // the argument refused; null when the run takes them all
  };
  const std::string genes = "genes=g.tre otre=out.tre ";
  const std::string fast = "qrtt=q.qrt mode=fast otre=out.tre ";
  const row geneRows[] = {
      {"suport=s.tre", "suport=s.tre"},
      {"bootstraps=3", "bootstraps=3"},
      {"otree=x.tre", "otree=x.tre"},
      {"Genes=g.tre", "Genes=g.tre"},
      {"verbose", "verbose"},
      {"genes", "genes"},
      {"=x", "=x"},
      {"map=m.map usemap=ids.map support=s.tre table=t.tsv lambda=1 threads=2 genes=g.tre",
       nullptr},
  };
  const row fastRows[] = {
      {"sed=3", "sed=3"},
      {"lambda=1", "lambda=1"},  // a key of the gene-tree run
      {"genes=g.tre", "genes=g.tre"},
      {"-v", "-v"},
      {"threads=2 seed=5 mode=fast qrtt=q.qrt", nullptr},
  };
  for (int run = 0; run < 2; run++)
    for (const row &c : run == 0 ? std::vector<row>(std::begin(geneRows), std::end(geneRows))
                                 : std::vector<row>(std::begin(fastRows), std::end(fastRows))) {
      std::string args = (run == 0 ? genes : fast) + c.args;
      SCOPED_TRACE(args);
      scratchDir dir;
      writeInputs(dir);
      toolResult r = tavrin(dir, args);
      if (c.refused == nullptr) {
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(readFile(dir.file("out.tre")), "earlier\n");
        continue;
      }
      std::string message =
          std::string("ERROR !!!!!  Invalid input: ") + c.refused +
          (run == 0 ? std::string(" is not a key of the gene-tree run\n") + kGeneUsage
                    : std::string(" is not a key of the fast mode\n") + kFastUsage);
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.out, kBannerLine + message);
      EXPECT_EQ(r.err, message);
      EXPECT_EQ(readFile(dir.file("out.tre")), "earlier\n");
      EXPECT_EQ(filesIn(dir.path),
                (std::vector<std::string>{"g.tre", "ids.map", "out.tre", "q.qrt"}));
    }
}

// The default run as it always was: an argument it does not know changes
// nothing, not a byte of its output.
TEST(runArguments, TheDefaultRunIgnoresWhatItDoesNotTake) {
  scratchDir plain, extra;
  writeInputs(plain);
  writeInputs(extra);
  toolResult a = tavrin(plain, "qrtt=q.qrt otre=out.tre");
  toolResult b = tavrin(extra, "suport=s.tre qrtt=q.qrt seed=3 verbose otre=out.tre lambda=x");
  EXPECT_EQ(a.exitCode, 0);
  EXPECT_EQ(b.exitCode, 0);
  EXPECT_EQ(maskTimes(b.out), maskTimes(a.out));
  EXPECT_EQ(b.err, "");
  EXPECT_EQ(readFile(extra.file("out.tre")), "((1,2),((4,5),3));\n");
}

// Every way the two runs end early, bad input, an output that cannot be
// written and usage errors alike, ends standard output with the message and
// puts the same message on standard error; the default run's errors stay on
// standard output alone.
TEST(runArguments, TheGeneTreeRunAndTheFastModeSayTheirErrorsOnStandardErrorToo) {
  struct row {
    const char *args;
    int exitCode;
    const char *start;  // how the message starts
    bool copied;        // on standard error too
  };
  const row rows[] = {
      {"genes=bad.tre", 8, "ERROR ERROR ERROR: bad.tre: tree 1: line 1", true},
      {"genes=none.tre", 8, "ERROR ERROR ERROR: cannot open the gene tree file none.tre", true},
      {"genes=g.tre usemap=ids.map otre=no/such/dir.tre", 9,
       "ERROR ERROR ERROR: cannot open the output tree file", true},
      {"genes=g.tre lambda=0", 2, "ERROR !!!!!  Invalid input: lambda=0", true},
      {"genes=g.tre mode=fast", 2, "ERROR !!!!!  Invalid input: mode= takes a quartet file", true},
      {"qrtt=bad.qrt mode=fast", 8, "ERROR ERROR ERROR: invalid quartet: 1,2|3", true},
      {"qrtt=q.qrt mode=fast seed=x", 2, "ERROR !!!!!  Invalid input: seed=x", true},
      {"qrtt=q.qrt mode=fast threads=0", 2, "ERROR !!!!!  Invalid input: threads=0", true},
      {"mode=fast", 2, "ERROR !!!!!  Invalid input\nUsage: tavrin  qrtt=", true},
      {"qrtt=q.qrt mode=fast otre=no/such/dir.tre", 9,
       "ERROR ERROR ERROR: cannot open the output tree file", true},
      {"qrtt=bad.qrt", 8, "ERROR ERROR ERROR: invalid quartet: 1,2|3", false},
      {"qrtt=q.qrt threads=0", 2, "ERROR !!!!!  Invalid input: threads=0", false},
      {"otre=out.tre", 2, "ERROR !!!!!  Invalid input\nUsage: tavrin  qrtt=", false},
      {"qrtt=q.qrt otre=no/such/dir.tre", 9, "ERROR ERROR ERROR: cannot open the output tree file",
       false},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.args);
    scratchDir dir;
    writeInputs(dir);
    writeFile(dir.file("bad.tre"), "((a,b),(c,d);\n");
    writeFile(dir.file("bad.qrt"), "1,2|3,4\n1,2|3\n");
    toolResult r = tavrin(dir, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    size_t at = r.out.find(c.start);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.err, c.copied ? r.out.substr(at) : "");
    EXPECT_EQ(readFile(dir.file("out.tre")), "earlier\n");
  }
}

// A gene-tree level whose search fails leaves its report in the run log and
// names the failure on standard error; standard output stays as it was.
TEST(runArguments, AFailedGeneTreeLevelIsNamedOnStandardError) {
  scratchDir dir;
  writeFile(dir.file("g.tre"), "((a,b),(c,d));\n((a,c),(b,d));\n");
  toolResult r = runTool(TAVRIN_FAILING_BIN, "tavrin", dir.path, {"genes=g.tre"});
  EXPECT_EQ(r.exitCode, 8);
  EXPECT_EQ(r.err,
            "ERROR ERROR ERROR: no usable cut for a level of 4 elements and 2 quartets; its "
            "report is in ZELT.log\n");
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  EXPECT_TRUE(fileExists(dir.file("ZELT.log")));
}

// Where standard output and standard error are one file, the message is
// there once; two files opened apiece on the same one count as one too.
TEST(runArguments, AnErrorIsWrittenOnceWhereBothStreamsAreOneFile) {
  scratchDir dir;
  writeInputs(dir);
  for (bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "opened twice" : "one descriptor");
    childResult r = runChild([&] {
      if (chdir(dir.path.c_str()) != 0) _exit(127);
      int out = open("both.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = reopened ? open("both.txt", O_WRONLY | O_APPEND) : dup(out);
      if (out < 0 || err < 0) _exit(126);
      dup2(out, 1);
      dup2(err, 2);
      execl(TAVRIN_BIN, "tavrin", "genes=none.tre", (char *)nullptr);
      _exit(127);
    });
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(readFile(dir.file("both.txt")),
              std::string(kBannerLine) + "gene tree file is none.tre\n" +
                  "ERROR ERROR ERROR: cannot open the gene tree file none.tre (No such file or "
                  "directory)\n");
  }
}

}  // namespace
