// tavrin-sim: writes a model tree and quartets drawn from it, for testing a
// reconstruction on simulated input.
#include "tree/sim.h"
#include "general/resource_guards.h"

int main(int argc, char **argv) {
  guardResources("tavrin-sim");
  simParms parms;
  parseSimParms(argc, argv, &parms);
  return runSim(&parms);
}
