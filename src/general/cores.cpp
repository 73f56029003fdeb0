#include "general/cores.h"

#include <sched.h>

int usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count >= 1 ? count : 1;
}
