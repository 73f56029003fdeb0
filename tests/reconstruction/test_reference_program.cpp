// The tavrin program against the same program built with the straightforward
// cut forms: on model input from random and balanced model trees, both must
// write the same tree and the same standard output, time stamps aside.
#include <gtest/gtest.h>

#include <string>

#include "reconstruction/run_util.h"
#include "test_util.h"

namespace {

TEST(referenceProgram, WritesTheSameTreesAndOutput) {
  // Few and many quartets per species, a tenth to a half of them wrong.
  struct {
    const char *species, *quartets, *mode, *wrong;
  } cases[] = {
      {"12", "40", "random", "0.1"},    {"40", "800", "random", "0.1"},
      {"60", "300", "balanced", "0.5"}, {"90", "9000", "balanced", "0.1"},
      {"150", "3000", "random", "0.3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.species) + " species, " + c.quartets + " quartets, " + c.mode +
                 ", wrong " + c.wrong);
    scratchDir dir;
    runResult sim =
        runTavrin(dir.path,
                  {std::string("species=") + c.species, std::string("quartets=") + c.quartets,
                   std::string("mode=") + c.mode, std::string("wrong=") + c.wrong, "seed=7",
                   "qrtt=q.qrt", "otre=m.tre"},
                  {-1, 0}, TAVRIN_SIM_BIN);
    ASSERT_EQ(sim.exitCode, 0) << sim.out;
    runResult engine = runTavrin(dir.path, {"qrtt=q.qrt", "otre=engine.tre"});
    runResult reference =
        runTavrin(dir.path, {"qrtt=q.qrt", "otre=reference.tre"}, {-1, 0}, TAVRIN_REFERENCE_BIN);
    EXPECT_EQ(engine.exitCode, reference.exitCode);
    EXPECT_EQ(maskTimes(engine.out), maskTimes(reference.out));
    EXPECT_EQ(readFile(dir.path + "/engine.tre"), readFile(dir.path + "/reference.tre"));
  }
}

}  // namespace
