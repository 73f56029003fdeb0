// Quartet topologies on a fixed tree in constant time.  Built once from a tree
// in pre-order, the judge tells for any four distinct leaves which pairing the
// tree shows, or that a polytomy leaves them unresolved, without walking the
// tree: a quartet costs six range-minimum lookups.  The same lookups also
// name the lowest common ancestor of two leaves.
#ifndef TAVRIN_COMPANIONS_QUARTET_JUDGE_H
#define TAVRIN_COMPANIONS_QUARTET_JUDGE_H

#include <cassert>
#include <cstddef>
#include <vector>

// Leaves are numbered by rank, 0..leaves-1 in pre-order.  The meeting depth of
// two leaves (the depth of their lowest common ancestor, the root at depth 0)
// is the least depth met between them in the leaf order, so it is kept as a
// sparse table over the meeting depths of neighbouring leaves.  Every pair of
// neighbours in a run of leaves that meets at the least depth meets in the
// same node, the run's lowest common ancestor, so a second table of the same
// shape keeps that node.
struct quartetJudge {
  int leaves;
  std::vector<int> rankOfNode;  // a leaf's rank; -1 for a node with sons
  std::vector<int> nodeOfRank;  // the node of each rank
  std::vector<int> table;       // level k, entry i: least neighbour depth in i..i+2^k-1
  std::vector<int> meetNode;    // level k, entry i: the node where leaves i..i+2^k meet
};

// Builds the judge for the tree whose node i has father father[i], for nodes
// 0..count-1 in pre-order (father[0] == -1; every other father is the node
// before it or one of that node's ancestors).  Returns false, building nothing,
// when the array is not such a tree.
bool buildQuartetJudge(const int *father, int count, quartetJudge *judge);

// The depth of the lowest common ancestor of the leaves of ranks i and j.
int meetingDepth(const quartetJudge *judge, int i, int j);

// The lowest common ancestor (the node index) of the leaves of ranks i and j,
// which differ.  Inline, as the branch support asks it twice a quartet.
inline int meetingNode(const quartetJudge *judge, int i, int j) {
  assert(i != j);
  int lo = i < j ? i : j, span = i < j ? j - i : i - j;
  int level = 31 - __builtin_clz((unsigned)span);
  size_t at = (size_t)level * (size_t)(judge->leaves - 1);
  size_t a = at + (size_t)lo, b = at + (size_t)(lo + span - (1 << level));
  return judge->table[a] <= judge->table[b] ? judge->meetNode[a] : judge->meetNode[b];
}

// For four distinct leaf ranks: 0 when the tree pairs r[0] with r[1]
// (r0 r1 | r2 r3), 1 for r0 r2 | r1 r3, 2 for r0 r3 | r1 r2, and -1 when the
// four meet in one node, so that no pairing is shown.
int quartetPairing(const quartetJudge *judge, const int r[4]);

#endif
