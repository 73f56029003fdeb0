#include "companions/quartet_judge.h"

#include <cassert>
#include <cstddef>

namespace {

inline int floorLog2(int x) { return 31 - __builtin_clz((unsigned)x); }

}  // namespace

bool buildQuartetJudge(const int *father, int count, quartetJudge *judge) {
  if (count < 1 || father[0] != -1) return false;
  // The path from the root to the node before i; in pre-order, i's father
  // lies on it.
  std::vector<int> path(1, 0), depth((size_t)count, 0), sons((size_t)count, 0);
  for (int i = 1; i < count; i++) {
    int f = father[i];
    if (f < 0 || f >= i) return false;
    while (!path.empty() && path.back() != f) path.pop_back();
    if (path.empty()) return false;
    path.push_back(i);
    depth[(size_t)i] = depth[(size_t)f] + 1;
    sons[(size_t)f]++;
  }

  judge->rankOfNode.assign((size_t)count, -1);
  judge->nodeOfRank.clear();
  for (int i = 0; i < count; i++)
    if (sons[(size_t)i] == 0) {
      judge->rankOfNode[(size_t)i] = (int)judge->nodeOfRank.size();
      judge->nodeOfRank.push_back(i);
    }
  int leaves = (int)judge->nodeOfRank.size();
  judge->leaves = leaves;
  judge->table.clear();
  judge->meetNode.clear();
  if (leaves < 2) return true;

  // The node right after a leaf in pre-order is a son of the leaf's lowest
  // ancestor that has a later son, and that ancestor is where the leaf meets
  // the next leaf.
  int width = leaves - 1;
  int levels = floorLog2(width) + 1;
  judge->table.resize((size_t)levels * (size_t)width);
  judge->meetNode.resize((size_t)levels * (size_t)width);
  for (int k = 0; k < width; k++) {
    int next = judge->nodeOfRank[(size_t)k] + 1;
    judge->table[(size_t)k] = depth[(size_t)next] - 1;
    judge->meetNode[(size_t)k] = father[next];
  }
  for (int level = 1; level < levels; level++) {
    size_t at = (size_t)(level - 1) * (size_t)width;
    const int *below = &judge->table[at], *belowNode = &judge->meetNode[at];
    int *row = &judge->table[at + (size_t)width], *rowNode = &judge->meetNode[at + (size_t)width];
    int half = 1 << (level - 1);
    // On a tie both halves meet in the same node.
    for (int k = 0; k + 2 * half <= width; k++) {
      bool left = below[k] <= below[k + half];
      row[k] = left ? below[k] : below[k + half];
      rowNode[k] = left ? belowNode[k] : belowNode[k + half];
    }
  }
  return true;
}

int meetingDepth(const quartetJudge *judge, int i, int j) {
  assert(i != j);
  if (i > j) {
    int t = i;
    i = j;
    j = t;
  }
  int span = j - i;
  int level = floorLog2(span);
  const int *row = &judge->table[(size_t)level * (size_t)(judge->leaves - 1)];
  int a = row[i], b = row[j - (1 << level)];
  return a < b ? a : b;
}

// With unit edges, the path sums of the three pairings share the four leaf
// depths and differ by twice the meeting depths: the pairing the tree shows
// is the one whose two pairs meet deepest, and a tie of all three means the
// four meet in one node.
int quartetPairing(const quartetJudge *judge, const int r[4]) {
  int t0 = meetingDepth(judge, r[0], r[1]) + meetingDepth(judge, r[2], r[3]);
  int t1 = meetingDepth(judge, r[0], r[2]) + meetingDepth(judge, r[1], r[3]);
  int t2 = meetingDepth(judge, r[0], r[3]) + meetingDepth(judge, r[1], r[2]);
  if (t0 > t1 && t0 > t2) return 0;
  if (t1 > t0 && t1 > t2) return 1;
  if (t2 > t0 && t2 > t1) return 2;
  return -1;
}
