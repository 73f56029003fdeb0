// The README's quick start on the bundled gene trees, run end to end: gene
// trees to quartets, tavrin, names, score; the map's round trip through the
// tools; and the branch support the README shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companions/tool_run.h"
#include "test_util.h"

namespace {

const std::string kGenes = std::string(TAVRIN_EXAMPLES) + "/genes.tre";

toolResult run(const char *binary, const char *name, const scratchDir &dir,
               const std::vector<std::string> &args) {
  return runTool(binary, name, dir.path, args);
}

TEST(quickStart, GeneTreesToANamedScoredTree) {
  scratchDir dir;
  toolResult r = run(TAVRIN_QUARTETS_BIN, "tavrin-quartets", dir,
                     {"genes=" + kGenes, "qrtt=genes.qrt", "map=genes.map"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "trees: 12\ntaxa: 10\nquartets written: 2214\nskipped, unresolved: 82\n");
  EXPECT_EQ(readFile(dir.path + "/genes.map"),
            "0\tAmber fox\n1\tBramble_wren\n2\tCinder_moth\n3\tDusk_heron\n4\tEmber_newt\n"
            "5\tFern_vole\n6\tGlade_hare\n7\tHeath_lark\n8\tIris_crab\n9\tJuniper_bat\n");

  r = run(TAVRIN_BIN, "tavrin", dir, {"qrtt=genes.qrt", "otre=genes-ids.tre"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string ids = "((((0,1),2),(3,4)),(((8,9),7),(5,6)));\n";
  EXPECT_EQ(readFile(dir.path + "/genes-ids.tre"), ids);

  r = run(TAVRIN_NAMES_BIN, "tavrin-names", dir,
          {"tree=genes-ids.tre", "map=genes.map", "to=names", "out=genes.tre"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.path + "/genes.tre"),
            "(((('Amber fox',Bramble_wren),Cinder_moth),(Dusk_heron,Ember_newt)),"
            "(((Iris_crab,Juniper_bat),Heath_lark),(Fern_vole,Glade_hare)));\n");

  const std::string score =
      "quartets: 2214\nsatisfied: 2071\ncontradicted: 143\nunresolved: 0\n"
      "missing species: 0\nrepeated species: 0\nsatisfied fraction: 0.935411\n"
      "normalized score: 0.935411\n";
  r = run(TAVRIN_SCORE_BIN, "tavrin-score", dir,
          {"tree=genes.tre", "map=genes.map", "qrtt=genes.qrt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, score);
  // The tree with ids scores the same.
  r = run(TAVRIN_SCORE_BIN, "tavrin-score", dir, {"tree=genes-ids.tre", "qrtt=genes.qrt"});
  EXPECT_EQ(r.out, score);

  // Back to ids through the written map: tavrin's own tree again.
  r = run(TAVRIN_NAMES_BIN, "tavrin-names", dir, {"tree=genes.tre", "map=genes.map", "to=ids"});
  EXPECT_EQ(r.out, ids);
  // The written map, given back, keeps every id: the same quartets and map.
  r = run(TAVRIN_QUARTETS_BIN, "tavrin-quartets", dir,
          {"genes=" + kGenes, "qrtt=again.qrt", "map=again.map", "usemap=genes.map"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.path + "/again.qrt"), readFile(dir.path + "/genes.qrt"));
  EXPECT_EQ(readFile(dir.path + "/again.map"), readFile(dir.path + "/genes.map"));
}

// The support tree, the table row and the closing lines the README shows,
// from the one-command run and from tavrin-score on the gene trees; and the
// README's rows of two trees from tavrin-score trees=.
TEST(quickStart, BranchSupportOfTheBundledGeneTrees) {
  scratchDir dir;
  toolResult r = run(TAVRIN_BIN, "tavrin", dir,
                     {"genes=" + kGenes, "otre=genes.tre", "support=genes-support.tre",
                      "table=genes-support.tsv"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(
      endsWith(r.out, "quartets satisfied: 2071 of 2214\nnormalized quartet score: 0.935411\n"))
      << r.out;
  const std::string support =
      "(((('Amber fox',Bramble_wren)0.999932:1.46634,Cinder_moth)0.997761:0.980829,"
      "(Dusk_heron,Ember_newt)0.999812:1.38629)0.999866:0.706847,(((Iris_crab,Juniper_bat)"
      "0.994334:0.893818,Heath_lark)0.997761:0.980829,(Fern_vole,Glade_hare)0.999965:1.76359)"
      "0.999866:0.706847);\n";
  EXPECT_EQ(readFile(dir.path + "/genes-support.tre"), support);
  std::string table = readFile(dir.path + "/genes-support.tsv");
  EXPECT_NE(table.find("\nIris_crab,Juniper_bat\t55\t0\t14\t8\t0\t2\t10\t0.994334\t"
                       "0.00202347\t0.00364225\t0.893818\n"),
            std::string::npos)
      << table;

  r = run(TAVRIN_SCORE_BIN, "tavrin-score", dir,
          {"tree=genes.tre", "genes=" + kGenes, "support=scored.tre", "table=scored.tsv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.path + "/scored.tre"), support);
  EXPECT_EQ(readFile(dir.path + "/scored.tsv"), table);

  // The README's two trees side by side: the quick start's and one that moves
  // Heath_lark next to Iris_crab.
  writeFile(dir.path + "/two-trees.tre",
            readFile(dir.path + "/genes.tre") +
                "(((('Amber fox',Bramble_wren),Cinder_moth),(Dusk_heron,Ember_newt)),"
                "(((Iris_crab,Heath_lark),Juniper_bat),(Fern_vole,Glade_hare)));\n");
  r = run(TAVRIN_SCORE_BIN, "tavrin-score", dir, {"trees=two-trees.tre", "genes=" + kGenes});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "tree\tquartets\tsatisfied\tcontradicted\tunresolved\tmissing\trepeated\t"
            "satisfied_fraction\tnormalized_score\n"
            "1\t2214\t2071\t143\t0\t0\t0\t0.935411\t0.935411\n"
            "2\t2214\t2030\t184\t0\t0\t0\t0.916893\t0.916893\n");
}

// The population example the README shows: individuals read through their
// map, weak branches contracted, the trees rooted at the outgroup; and
// tavrin-score on the written tree with the same keys gives the same support.
TEST(quickStart, IndividualsContractedAndRooted) {
  scratchDir dir;
  const std::string genes = std::string(TAVRIN_EXAMPLES) + "/population.tre";
  const std::string individuals =
      "individuals=" + std::string(TAVRIN_EXAMPLES) + "/population-individuals.txt";
  toolResult r = run(TAVRIN_BIN, "tavrin", dir,
                     {"genes=" + genes, individuals, "contract=50", "root=Orvex",
                      "otre=population.tre", "support=population-support.tre"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  for (const char *line :
       {"\ntrees: 30\ntaxa: 7\nindividuals: 18\nresolved quartets: 37844\n",
        "\ngene-tree branches contracted (support below 50): 80\n",
        "\nquartets satisfied: 30908 of 37844\nnormalized quartet score: 0.816721\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(readFile(dir.path + "/population.tre"),
            "(Orvex,((Alda,Bremo),((Eskar,Fenwi),(Cirra,Dunes))));\n");
  const std::string support =
      "(Orvex,((Alda,Bremo)0.999999:1.1262,((Eskar,Fenwi)0.999997:1.02116,(Cirra,Dunes)"
      "0.999956:0.868712)0.999014:0.704447));\n";
  EXPECT_EQ(readFile(dir.path + "/population-support.tre"), support);

  r = run(TAVRIN_SCORE_BIN, "tavrin-score", dir,
          {"tree=population.tre", "genes=" + genes, individuals, "contract=50", "root=Orvex",
           "support=scored.tre"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.path + "/scored.tre"), support);
}

}  // namespace

// The README's bootstrap examples: replicates leave the run's tree as it is
// and label it; the genes' own bootstrap trees give their shares.
TEST(quickStart, BootstrapReplicates) {
  scratchDir dir;
  const std::string examples = TAVRIN_EXAMPLES;
  toolResult r = run(TAVRIN_BIN, "tavrin", dir,
                     {"genes=" + examples + "/sim-genes.tre", "otre=plain.tre"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  r = run(TAVRIN_BIN, "tavrin", dir,
          {"genes=" + examples + "/sim-genes.tre", "otre=bs.tre", "replicates=100",
           "bootstrap=bootstrap.tre", "bstrees=replicates.tre", "table=bs.tsv"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\nbootstrap: 100 replicates; branches in every replicate: 7 of 9\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(readFile(dir.path + "/bs.tre"), readFile(dir.path + "/plain.tre"));
  EXPECT_EQ(readFile(dir.path + "/bootstrap.tre"),
            "(((((10,9)59,11)100,7)59,8)100,((((3,2)100,4)100,(0,1)100)100,(5,6)100)100);\n");

  // The list names its files from the project's folder, where the README runs.
  r = runTool(TAVRIN_BIN, "tavrin", examples + "/..",
              {"genes=examples/gene-bootstraps/best.tre", "bsgenes=examples/gene-bootstraps/list.txt",
           "replicates=20", "otre=" + dir.path + "/g.tre", "bootstrap=" + dir.path + "/g-bs.tre"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(dir.path + "/g-bs.tre"), "(((0,1)80,((4,5)70,(2,3)85)5)75,(7,6)75);\n");
}
