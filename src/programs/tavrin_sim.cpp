// tavrin-sim: writes a model tree and quartets drawn from it, for testing a
// reconstruction on simulated input.
#include "base/resource_guards.h"
#include "tree/sim.h"

int main(int argc, char **argv) {
  guardResources("tavrin-sim");
  simParms parms;
  parseSimParms(argc, argv, &parms);
  return runSim(&parms);
}
