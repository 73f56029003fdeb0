// The pieces of the fast recursion (fast/fast_run.h) that a run over several
// ranks (fast/fast_ranks.h) shares with it: a level to solve, the record of a
// level whose two sides are awaited and the joins that finish it, the routing
// of a level's quartets to its sides, and the solving of whole levels on this
// process's threads.
#ifndef TAVRIN_FAST_FAST_LEVELS_H
#define TAVRIN_FAST_FAST_LEVELS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "fast/fast_run.h"
#include "fast/level_graph.h"
#include "records.h"

// A level whose two side trees are awaited.
struct pendingJoin {
  pendingJoin *parent;  // the join this level's tree goes to; null at the first level
  int side;             // which side of the parent this level is
  std::atomic<int> pending{2};
  treeNode *tree[2] = {nullptr, nullptr};
  int lastPlaced[2];                           // species id of each side's last element
  eleNode *uncovered[2] = {nullptr, nullptr};  // hung under a side's root once it is solved
};

// One level to solve: its elements' species ids (its own numbering is the
// index) and its quartets in that numbering.
struct levelInput {
  std::vector<int> species;
  std::vector<levelQuartet> quartets;
  int64_t Q = 0;
  uint64_t seed = 0;
  int depth = 0;
  pendingJoin *parent = nullptr;
  int side = 0;
  long long id = 0;  // serial numbers for the report
  long long parentId = -1;
};

// One side of a cut, numbered for its own level: the representative first,
// then the side's elements in the level's order.
struct sideDraft {
  std::vector<int> species;
  std::vector<levelQuartet> quartets;
  int64_t Q = 0;
};

// A list of element records over `species`, in that order.
eleNode *elementList(const std::vector<int> &species);

// The quartet q of the reader in the first level's numbering (localIndex by
// species id); a quartet naming a species twice ends the process ("ERROR
// ERROR ERROR: two species are the same", exit code 8).
levelQuartet firstLevelQuartet(const qrtNode *q, const int *localIndex);

// The sides of the level over `species` cut by `part`: their species (each
// side's representative first: the other side's last element, whose id goes
// to lastPlaced[other]), and the `count` quartets given routed to them (three
// or four species on one side: to that side, the other side's species, if
// any, as its number 0).
void routeToSides(const std::vector<int> &species, const int *part, const levelQuartet *quartets,
                  size_t count, sideDraft sides[2], int lastPlaced[2]);

// Side `side` of `join` has its tree: the side's uncovered elements go under
// its root, and when the other side is done too the two are joined and the
// join's own level is carried up, as far as the finished levels reach.  The
// tree of the first level (join null) goes to *root.
void finishJoinSide(pendingJoin *join, int side, treeNode *tree, treeNode **root,
                    std::atomic<long long> *leavesPlaced);

// Solves each level of `levels` (consumed; parent and side unused) with the
// levels below it, all on one arena of settings.threads threads, and returns
// each one's tree in order; every tree is null when a level found no usable
// cut (report->failed says which).
std::vector<treeNode *> solveFastLevels(std::vector<levelInput *> levels,
                                        const fastRunSettings &settings, fastRunReport *report);

// Runs job(argument) on a thread with a large stack, and waits for it: the
// joins and the printer walk trees as deep as the recursion.
void onFastStack(void (*job)(void *), void *argument);

// Runs `body` on a thread with a large stack, inside an arena of `threads`
// threads (at most that many in all, each with the large stack), and waits.
void onFastArena(int threads, const std::function<void()> &body);

#endif
