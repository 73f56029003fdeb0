// The ranks over MPI when the build has it (TAVRIN_WITH_MPI), and one rank
// otherwise.  MPI counts are ints, so the exchanges move contiguous types of
// a whole element each, and a broadcast goes in pieces of at most 1 GiB.
#include "base/ranks.h"

#include <cstdlib>
#include <cstring>

#include "base/exit_codes.h"
#include "base/fatal.h"

#ifdef TAVRIN_WITH_MPI
#include <mpi.h>
#include <time.h>

#include <algorithm>
#include <limits>
#include <utility>
#endif

namespace {
rankTraffic traffic;
}  // namespace

const rankTraffic &ranksTraffic() { return traffic; }

#ifdef TAVRIN_WITH_MPI

namespace {

void counted(rankExchangeKind kind, size_t bytes) {
  traffic.calls[kind]++;
  traffic.bytes[kind] += (long long)bytes;
}

bool started = false;
int count = 1;
int localCount = 1;  // the ranks on this machine
int rank = 0;

// Whether mpirun (or another launcher speaking its protocol) started this
// process.
bool launchedByMpirun() {
  const char *names[] = {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"};
  for (const char *name : names)
    if (getenv(name) != nullptr) return true;
  return false;
}

// A process that ends while the others still run ends them all, with its code.
void abortJob(int code) { MPI_Abort(MPI_COMM_WORLD, code); }

// The one rank of a job ends as a plain process does, after MPI's own end.
void finishAlone(int) { endRanks(); }

// The contiguous type of `elementBytes` bytes, made once for each size and
// kept until the ranks end (a refinement combines one element a move).
std::vector<std::pair<size_t, MPI_Datatype>> types;

MPI_Datatype elementType(size_t elementBytes) {
  for (const auto &made : types)
    if (made.first == elementBytes) return made.second;
  MPI_Datatype type;
  MPI_Type_contiguous((int)elementBytes, MPI_BYTE, &type);
  MPI_Type_commit(&type);
  types.push_back({elementBytes, type});
  return type;
}

// The two reductions of our own, made when the ranks start.
MPI_Op combineOp = MPI_OP_NULL, wideSumOp = MPI_OP_NULL;

int checkedCount(size_t value) {
  if (value > (size_t)std::numeric_limits<int>::max())
    fatal(EXIT_BAD_INPUT,
          "ERROR ERROR ERROR: an exchange between ranks of %zu elements is too large\n", value);
  return (int)value;
}

// The combination of ranksCombine's current call (exchanges are made from
// one thread, one at a time).
void (*currentCombine)(const void *, void *) = nullptr;
size_t currentBytes = 0;

void combineEach(void *in, void *inout, int *length, MPI_Datatype *) {
  for (int k = 0; k < *length; k++)
    currentCombine((const char *)in + (size_t)k * currentBytes,
                   (char *)inout + (size_t)k * currentBytes);
}

void addWide(void *in, void *inout, int *length, MPI_Datatype *) {
  const __int128 *a = (const __int128 *)in;
  __int128 *b = (__int128 *)inout;
  for (int k = 0; k < *length; k++) b[k] += a[k];
}

// Waits for a request without spinning a core: a rank that waits long for
// another (rank 0 reading the file, a rank done with its levels) gives the
// core to the threads that work.
void waitFor(MPI_Request *request) {
  for (;;) {
    int done = 0;
    MPI_Test(request, &done, MPI_STATUS_IGNORE);
    if (done) return;
    struct timespec pause = {0, 200000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

void startRanks(int *argc, char ***argv) {
  if (started || !launchedByMpirun()) return;
  int provided = 0;
  MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
  started = true;
  MPI_Comm_size(MPI_COMM_WORLD, &count);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm local;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &local);
  MPI_Comm_size(local, &localCount);
  MPI_Comm_free(&local);
  MPI_Op_create(combineEach, 1, &combineOp);
  MPI_Op_create(addWide, 1, &wideSumOp);
  setProcessEnd(count > 1 ? abortJob : finishAlone);
}

void endRanks() {
  if (!started) return;
  setProcessEnd(nullptr);
  for (auto &made : types) MPI_Type_free(&made.second);
  types.clear();
  MPI_Op_free(&combineOp);
  MPI_Op_free(&wideSumOp);
  MPI_Finalize();
  started = false;
}

bool ranksBuilt() { return true; }
int rankCount() { return count; }
int rankIndex() { return rank; }

int ranksOnThisMachine() { return localCount; }

void ranksBarrier() {
  if (count <= 1) return;
  MPI_Request request;
  MPI_Ibarrier(MPI_COMM_WORLD, &request);
  waitFor(&request);
}

void ranksMax(double *values, int n) {
  if (count <= 1) return;
  counted(kRanksSum, (size_t)n * sizeof(double));
  MPI_Allreduce(MPI_IN_PLACE, values, n, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
}

void ranksSum(int64_t *values, int n) {
  if (count <= 1) return;
  counted(kRanksSum, (size_t)n * sizeof(int64_t));
  MPI_Allreduce(MPI_IN_PLACE, values, n, MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD);
}

void ranksSum(__int128 *values, int n) {
  if (count <= 1) return;
  counted(kRanksSum, (size_t)n * sizeof(__int128));
  MPI_Allreduce(MPI_IN_PLACE, values, n, elementType(sizeof(__int128)), wideSumOp, MPI_COMM_WORLD);
}

void ranksCombine(void *value, size_t bytes, void (*combine)(const void *in, void *inout)) {
  if (count <= 1) return;
  counted(kRanksCombine, bytes);
  currentCombine = combine;
  currentBytes = bytes;
  MPI_Allreduce(MPI_IN_PLACE, value, 1, elementType(bytes), combineOp, MPI_COMM_WORLD);
}

void ranksBroadcast(void *data, size_t bytes, int root) {
  if (count <= 1) return;
  counted(kRanksBroadcast, bytes);
  const size_t piece = (size_t)1 << 30;
  for (size_t at = 0; at < bytes; at += piece)
    MPI_Bcast((char *)data + at, (int)std::min(piece, bytes - at), MPI_BYTE, root, MPI_COMM_WORLD);
}

void ranksGatherBlocks(void *data, const size_t *first, size_t elementBytes) {
  if (count <= 1) return;
  counted(kRanksGather, (first[count] - first[0]) * elementBytes);
  std::vector<int> counts((size_t)count), offsets((size_t)count);
  for (int r = 0; r < count; r++) {
    counts[(size_t)r] = checkedCount(first[r + 1] - first[r]);
    offsets[(size_t)r] = checkedCount(first[r]);
  }
  MPI_Datatype type = elementType(elementBytes);
  MPI_Allgatherv(MPI_IN_PLACE, 0, type, data, counts.data(), offsets.data(), type, MPI_COMM_WORLD);
}

std::vector<char> ranksExchange(const std::vector<std::vector<char>> &out, size_t elementBytes) {
  if (count <= 1) return out.empty() ? std::vector<char>() : out[0];
  size_t ranks = (size_t)count;
  std::vector<int> sendCounts(ranks), sendOffsets(ranks), receiveCounts(ranks),
      receiveOffsets(ranks);
  size_t sent = 0;
  for (size_t r = 0; r < ranks; r++) {
    sendCounts[r] = checkedCount(out[r].size() / elementBytes);
    sendOffsets[r] = checkedCount(sent);
    sent += out[r].size() / elementBytes;
  }
  MPI_Alltoall(sendCounts.data(), 1, MPI_INT, receiveCounts.data(), 1, MPI_INT, MPI_COMM_WORLD);
  size_t received = 0;
  for (size_t r = 0; r < ranks; r++) {
    receiveOffsets[r] = checkedCount(received);
    received += (size_t)receiveCounts[r];
  }
  counted(kRanksExchange, sent * elementBytes);
  std::vector<char> packed(sent * elementBytes);
  for (size_t r = 0; r < ranks; r++)
    if (!out[r].empty())
      memcpy(packed.data() + (size_t)sendOffsets[r] * elementBytes, out[r].data(), out[r].size());
  std::vector<char> in(received * elementBytes);
  MPI_Datatype type = elementType(elementBytes);
  MPI_Alltoallv(packed.data(), sendCounts.data(), sendOffsets.data(), type, in.data(),
                receiveCounts.data(), receiveOffsets.data(), type, MPI_COMM_WORLD);
  return in;
}

void ranksSend(int to, const void *data, size_t bytes) {
  counted(kRanksPoint, bytes);
  uint64_t size = bytes;
  MPI_Request request;
  MPI_Isend(&size, 1, MPI_UINT64_T, to, 1, MPI_COMM_WORLD, &request);
  waitFor(&request);
  const size_t piece = (size_t)1 << 30;
  for (size_t at = 0; at < bytes; at += piece) {
    MPI_Isend((const char *)data + at, (int)std::min(piece, bytes - at), MPI_BYTE, to, 2,
              MPI_COMM_WORLD, &request);
    waitFor(&request);
  }
}

std::vector<char> ranksReceive(int from) {
  uint64_t size = 0;
  MPI_Request request;
  MPI_Irecv(&size, 1, MPI_UINT64_T, from, 1, MPI_COMM_WORLD, &request);
  waitFor(&request);
  std::vector<char> data((size_t)size);
  const size_t piece = (size_t)1 << 30;
  for (size_t at = 0; at < data.size(); at += piece) {
    MPI_Irecv(data.data() + at, (int)std::min(piece, data.size() - at), MPI_BYTE, from, 2,
              MPI_COMM_WORLD, &request);
    waitFor(&request);
  }
  return data;
}

#else  // one rank

void startRanks(int *, char ***) {}
void endRanks() {}
bool ranksBuilt() { return false; }
int rankCount() { return 1; }
int rankIndex() { return 0; }
int ranksOnThisMachine() { return 1; }
void ranksBarrier() {}
void ranksMax(double *, int) {}
void ranksSum(int64_t *, int) {}
void ranksSum(__int128 *, int) {}
void ranksCombine(void *, size_t, void (*)(const void *, void *)) {}
void ranksBroadcast(void *, size_t, int) {}
void ranksGatherBlocks(void *, const size_t *, size_t) {}
std::vector<char> ranksExchange(const std::vector<std::vector<char>> &out, size_t) {
  return out.empty() ? std::vector<char>() : out[0];
}
void ranksSend(int, const void *, size_t) {}
std::vector<char> ranksReceive(int) { return {}; }

#endif
