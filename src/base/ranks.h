// The processes of one run started under mpirun: how many there are, which
// one this is, and the few exchanges the fast mode makes among them.  A
// program that is not started by mpirun, or a build without MPI, is one rank,
// rank 0, and every exchange below leaves its data as it is.  Exchanges are
// made from one thread of each process, in the same order on every rank.
#ifndef TAVRIN_BASE_RANKS_H
#define TAVRIN_BASE_RANKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Starts the ranks when the process was launched by mpirun (its environment
// says so); otherwise does nothing, so a plain run never touches MPI.  With
// more than one rank, a process that ends through endProcess (base/fatal.h)
// ends the whole job with its exit code.
void startRanks(int *argc, char ***argv);

// Ends the ranks (after every exchange); nothing when none were started.
void endRanks();

// Whether this build can run on several ranks.
bool ranksBuilt();

int rankCount();  // 1 without mpirun
int rankIndex();  // 0 .. rankCount() - 1

// The ranks of the job on this machine (1 without mpirun), found when the
// ranks start.
int ranksOnThisMachine();

// Every rank waits for every other.
void ranksBarrier();

// In place on every rank: the largest of each entry over the ranks.
void ranksMax(double *values, int count);
// In place on every rank: the sum of each entry over the ranks (exact).
void ranksSum(int64_t *values, int count);
void ranksSum(__int128 *values, int count);

// In place on every rank: the combination of every rank's `bytes` at
// `value` by `combine(in, inout)`, which must be commutative and
// associative, so that the result does not depend on the ranks' order.
void ranksCombine(void *value, size_t bytes, void (*combine)(const void *in, void *inout));

// Rank `root`'s `bytes` at `data` on every rank.
void ranksBroadcast(void *data, size_t bytes, int root);

// Every rank's block of `data` on every rank: rank r's block is elements
// first[r] .. first[r + 1] - 1 (first has rankCount() + 1 entries) of
// `elementBytes` each, and each rank supplies its own in place.
void ranksGatherBlocks(void *data, const size_t *first, size_t elementBytes);

// Sends each rank r the elements out[r] (of `elementBytes` each) and returns
// on every rank what all ranks sent it, rank 0's first, in the order sent.
std::vector<char> ranksExchange(const std::vector<std::vector<char>> &out, size_t elementBytes);

// Point to point: `bytes` to rank `to`, and what rank `from` sent, whole.
void ranksSend(int to, const void *data, size_t bytes);
std::vector<char> ranksReceive(int from);

// ---- what the exchanges moved, for the benchmarks ----

enum rankExchangeKind {
  kRanksCombine,    // ranksCombine: the refinement's moves
  kRanksSum,        // ranksSum and ranksMax
  kRanksGather,     // ranksGatherBlocks: the sweeps' vectors
  kRanksExchange,   // ranksExchange: quartets to their ranks
  kRanksBroadcast,  // ranksBroadcast
  kRanksPoint,      // ranksSend and ranksReceive
  kRanksKinds
};

// This rank's exchanges of each kind since the ranks started, and the bytes
// it put into them (for a gather, the whole result).  Nothing counts on one
// rank.
struct rankTraffic {
  long long calls[kRanksKinds] = {};
  long long bytes[kRanksKinds] = {};
};
const rankTraffic &ranksTraffic();

#endif
