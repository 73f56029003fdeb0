// --help and --version of tavrin, tavrin-sim and the companion tools, run as
// processes: the usage text or the version line on standard output, exit code
// 0, nothing on standard error, no file touched, wherever on the line the
// argument stands.  tavrin-join-check answers neither.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "companions/tool_run.h"
#include "reconstruction/run_util.h"
#include "test_util.h"

namespace {

struct helpTool {
  const char *name;
  const char *bin;
  // A command line that runs and writes files in a directory set up by
  // writeInputs.
  std::vector<std::string> run;
};

const helpTool kTools[] = {
    {"tavrin", TAVRIN_BIN, {"genes=g.tre", "otre=o.tre"}},
    {"tavrin-sim", TAVRIN_SIM_BIN, {"species=5", "quartets=10", "qrtt=s.qrt", "otre=s.tre"}},
    {"tavrin-quartets", TAVRIN_QUARTETS_BIN, {"genes=g.tre", "qrtt=q.qrt", "map=q.map"}},
    {"tavrin-names", TAVRIN_NAMES_BIN, {"tree=t.tre", "map=m.map", "to=names", "out=n.tre"}},
    {"tavrin-score", TAVRIN_SCORE_BIN, {"tree=t.tre", "qrtt=five.qrt", "support=s.tre"}},
    {"tavrin-draw", TAVRIN_DRAW_BIN, {"tree=t.tre", "out=t.svg"}},
};

void writeInputs(const scratchDir &dir) {
  writeFile(dir.file("g.tre"), "((a,b),(c,d));\n((a,c),(b,(d,e)));\n");
  writeFile(dir.file("t.tre"), "((1,2),((4,5),3));\n");
  writeFile(dir.file("m.map"), "1\tone\n2\ttwo\n3\tthree\n4\tfour\n5\tfive\n");
  writeFile(dir.file("five.qrt"), readFile(TAVRIN_EXAMPLES "/five.qrt"));
}

// Every file of the directory with its contents, to see that nothing changed.
std::string snapshot(const scratchDir &dir) {
  std::string all;
  for (const std::string &name : filesIn(dir.path))
    all += name + ":" + readFile(dir.file(name)) + "\n";
  return all;
}

std::string versionLine(const char *tool) {
  return std::string(tool) + " (Tavrin) " + TAVRIN_PROJECT_VERSION + "\n";
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(helpVersion, AnswersAnywhereOnTheLineAndTouchesNoFile) {
  for (const helpTool &tool : kTools) {
    scratchDir dir;
    writeInputs(dir);
    // The command line as given runs and writes; it is checked here so that
    // the cases below, which would otherwise write, show that nothing is.
    {
      scratchDir runDir;
      writeInputs(runDir);
      toolResult r = runTool(tool.bin, tool.name, runDir.path, tool.run);
      ASSERT_EQ(r.exitCode, 0) << tool.name << ": " << r.err << r.out;
      ASSERT_NE(snapshot(runDir), snapshot(dir)) << tool.name;
    }
    const std::string before = snapshot(dir);
    toolResult usage = runTool(tool.bin, tool.name, dir.path, {"--help"});
    const std::string usageText = usage.out;
    struct row {
      std::vector<std::string> args;
      bool help;  // the usage text, else the version line
    } rows[] = {
        {{"--help"}, true},
        {{"--version"}, false},
        {joined({"--help"}, tool.run), true},
        {joined(tool.run, {"--version"}), false},
        {joined(tool.run, {"--help"}), true},
        // Before any argument is checked: an unknown one and a malformed one.
        {{"bogus", "--version"}, false},
        {{"species=x", "--help", "tree="}, true},
        // The first of the two decides.
        {{"--version", "--help"}, false},
        {{"--help", "--version"}, true},
    };
    for (const row &c : rows) {
      std::string line;
      for (const std::string &a : c.args) line += " " + a;
      toolResult r = runTool(tool.bin, tool.name, dir.path, c.args);
      EXPECT_EQ(r.exitCode, 0) << tool.name << line;
      EXPECT_EQ(r.err, "") << tool.name << line;
      EXPECT_EQ(r.out, c.help ? usageText : versionLine(tool.name)) << tool.name << line;
      EXPECT_EQ(snapshot(dir), before) << tool.name << line;
    }
    EXPECT_EQ(usageText.rfind(std::string("Usage: ") + tool.name + " ", 0), 0u)
        << tool.name << ": " << usageText;
  }
}

// The default run ignores every argument it does not know, --help and
// --version among them: it runs and writes its tree.  The fast mode, like the
// gene-tree run, answers them.
TEST(helpVersion, TheDefaultRunIgnoresThem) {
  for (const char *arg : {"--help", "--version"}) {
    scratchDir dir;
    writeInputs(dir);
    toolResult r =
        runTool(TAVRIN_BIN, "tavrin", dir.path, {arg, "qrtt=five.qrt", "otre=out.tre", arg});
    EXPECT_EQ(r.exitCode, 0) << arg;
    EXPECT_EQ(readFile(dir.file("out.tre")), "((1,2),((4,5),3));\n") << arg;
    r = runTool(TAVRIN_BIN, "tavrin", dir.path, {"qrtt=five.qrt", "mode=fast", "otre=f.tre", arg});
    EXPECT_EQ(r.exitCode, 0) << arg;
    EXPECT_FALSE(fileExists(dir.file("f.tre"))) << arg;
    EXPECT_EQ(r.out.rfind("Usage: tavrin", 0) == 0 || r.out.rfind("tavrin (Tavrin)", 0) == 0, true)
        << arg << ": " << r.out;
  }
}

// The text --help prints is the usage the tool prints after a bad argument
// (on standard output for tavrin-sim, on standard error for the companions),
// so the two never part.
TEST(helpVersion, HelpIsTheUsageOfAUsageError) {
  for (const helpTool &tool : kTools) {
    if (std::string(tool.name) == "tavrin") continue;  // below
    scratchDir dir;
    toolResult help = runTool(tool.bin, tool.name, dir.path, {"--help"});
    toolResult bad = runTool(tool.bin, tool.name, dir.path, {"bogus"});
    EXPECT_EQ(bad.exitCode, 2) << tool.name;
    const std::string &message = std::string(tool.name) == "tavrin-sim" ? bad.out : bad.err;
    EXPECT_TRUE(endsWith(message, "\n" + help.out)) << tool.name << ":\n" << message;
    EXPECT_GT(help.out.size(), 100u) << tool.name;
  }
}

TEST(helpVersion, OnlyTheWholeArgumentCounts) {
  const char *const notOurs[] = {"--help=1",   "--helpx", "-help", "--Help",   "help",
                                 "--version=", "-v",      "-h",    "--versio", " --help"};
  for (const helpTool &tool : kTools)
    for (const char *arg : notOurs) {
      scratchDir dir;
      toolResult r = runTool(tool.bin, tool.name, dir.path, {arg});
      EXPECT_EQ(r.exitCode, 2) << tool.name << " " << arg;
      EXPECT_EQ(r.out.find(" (Tavrin) "), std::string::npos) << tool.name << " " << arg;
      EXPECT_EQ(filesIn(dir.path), std::vector<std::string>()) << tool.name << " " << arg;
    }
}

// A standard output that cannot take the text is an output that failed.
TEST(helpVersion, UnwritableStandardOutputIsExitCodeNine) {
  for (const helpTool &tool : kTools)
    for (const char *arg : {"--help", "--version"}) {
      childResult r = runChild([&] {
        int full = open("/dev/full", O_WRONLY);
        if (full < 0) _exit(126);
        dup2(1, 2);  // standard error to the pipe the test reads
        dup2(full, 1);
        execl(tool.bin, tool.name, arg, (char *)nullptr);
        _exit(127);
      });
      EXPECT_EQ(r.exitCode, 9) << tool.name << " " << arg;
      EXPECT_EQ(r.out, std::string(tool.name) + ": writing to standard output failed\n")
          << tool.name << " " << arg;
    }
}

// tavrin's usage errors keep the lines they always had, without an argument
// too; --help names every key each run's usage line names, so the two never
// part.  tavrin-join-check takes its one argument as the tree to check.
TEST(helpVersion, TavrinHelpNamesEveryKeyOfEveryRun) {
  const char kBannerLine[] =
      "Tavrin version 1.0, species trees from quartet topologies, by the Tavrin developers\n";
  scratchDir dir;
  writeInputs(dir);
  toolResult none = runTool(TAVRIN_BIN, "tavrin", dir.path, {});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.out, std::string(kBannerLine) +
                          "ERROR !!!!!  Invalid input\nUsage: tavrin  "
                          "qrtt=<quartets-file> [otre=<output tree name> (def ZELTtree.dat)]\n");
  EXPECT_EQ(none.err, "");
  const std::string help = runTool(TAVRIN_BIN, "tavrin", dir.path, {"--help"}).out;
  // A usage error of each run: the default run's threads=, the fast mode's and
  // the gene-tree run's unknown key.
  const char *const usageErrors[] = {"qrtt=five.qrt threads=0", "qrtt=five.qrt mode=fast x=1",
                                     "genes=g.tre x=1"};
  for (const char *args : usageErrors) {
    toolResult r = runTool(TAVRIN_BIN, "tavrin", dir.path, splitArgs(args));
    EXPECT_EQ(r.exitCode, 2) << args;
    size_t usage = r.out.find("\nUsage: tavrin ");
    ASSERT_NE(usage, std::string::npos) << args << "\n" << r.out;
    std::string line = r.out.substr(usage + 1);
    int keys = 0;
    for (size_t at = line.find('='); at != std::string::npos; at = line.find('=', at + 1)) {
      size_t start = at;
      while (start > 0 && islower((unsigned char)line[start - 1])) start--;
      std::string key = line.substr(start, at + 1 - start);
      keys++;
      EXPECT_NE(help.find("\n  " + key), std::string::npos) << args << ": " << key;
    }
    EXPECT_GE(keys, 3) << args;
  }
  for (const char *section : {"\nThe default run", "\nThe fast mode", "\nThe gene-tree run"})
    EXPECT_NE(help.find(section), std::string::npos) << section;

  for (const char *arg : {"--help", "--version"}) {
    toolResult r = runTool(TAVRIN_JOIN_CHECK_BIN, "tavrin-join-check", dir.path, {arg});
    EXPECT_EQ(r.exitCode, 8) << arg;
    EXPECT_NE(r.out.find(std::string("Tree ") + arg + " has binary root\n"), std::string::npos)
        << arg;
  }
}

}  // namespace
