#include "companions/quartet_support.h"

#include <algorithm>
#include <cassert>

namespace {

// The pairs of each pairing: r[k[0]] r[k[1]] | r[k[2]] r[k[3]].
const int kPairs[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};

// The four ranks in increasing order.
void sortFour(const int r[4], uint32_t out[4]) {
  uint32_t a = (uint32_t)std::min(r[0], r[1]), b = (uint32_t)std::max(r[0], r[1]);
  uint32_t c = (uint32_t)std::min(r[2], r[3]), d = (uint32_t)std::max(r[2], r[3]);
  out[0] = std::min(a, c);
  out[3] = std::max(b, d);
  uint32_t mid1 = std::max(a, c), mid2 = std::min(b, d);
  out[1] = std::min(mid1, mid2);
  out[2] = std::max(mid1, mid2);
}

// Groups the keys by branch, sorts each group and counts its runs into m.
template <class Key>
void countDistinct(const std::vector<int> &keyBranch, std::vector<Key> *keys,
                   std::vector<branchCounts> *counts) {
  size_t branches = counts->size();
  std::vector<size_t> start(branches + 1, 0);
  for (int b : keyBranch) start[(size_t)b + 1]++;
  for (size_t b = 0; b < branches; b++) start[b + 1] += start[b];
  std::vector<Key> grouped(keys->size());
  {
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t k = 0; k < keys->size(); k++) grouped[next[(size_t)keyBranch[k]]++] = (*keys)[k];
  }
  std::vector<Key>().swap(*keys);
  for (size_t b = 0; b < branches; b++) {
    Key *from = grouped.data() + start[b], *to = grouped.data() + start[b + 1];
    std::sort(from, to);
    long long distinct = 0;
    for (Key *k = from; k < to; k++)
      if (k == from || *k != k[-1]) distinct++;
    (*counts)[b].m = (wideCount)distinct;
  }
}

// The first rank of the run of ranks that meet rank `lo` in `node`, with lo
// itself last: from lo downward the meeting node only climbs.
int firstMeeting(const quartetJudge *judge, int node, int lo) {
  int from = 0, to = lo;  // the answer lies in from..to
  while (from < to) {
    int mid = from + (to - from) / 2;
    if (meetingNode(judge, mid, lo) == node)
      to = mid;
    else
      from = mid + 1;
  }
  return from;
}

// The last rank of the run of ranks that meet rank `last` in `node`, with
// `last` itself first.
int lastMeeting(const quartetJudge *judge, int node, int last) {
  int from = last, to = judge->leaves - 1;
  while (from < to) {
    int mid = to - (to - from) / 2;
    if (meetingNode(judge, last, mid) == node)
      from = mid;
    else
      to = mid - 1;
  }
  return from;
}

}  // namespace

void startQuartetSupport(const treeBranches *branches, const quartetJudge *judge,
                         quartetSupport *support) {
  assert(branches->leaves == judge->leaves);
  support->branches = branches;
  support->judge = judge;
  support->shown.assign(3 * branches->branches.size(), 0);
  support->ends.assign(branches->rankOfNode.size(), branchEnd{-1, -1, 0, 0});
  int leaves = branches->leaves;
  for (size_t b = 0; b < branches->branches.size(); b++) {
    const treeBranch &branch = branches->branches[b];
    if (branch.partner >= 0) {
      // The root's first son holds ranks 0..hi-1, its other son the rest.
      support->ends[(size_t)branch.node] = {(int)b, branch.partner, branch.hi, leaves};
      support->ends[(size_t)branch.partner] = {(int)b, branch.node, 0, branch.hi};
      continue;
    }
    // The upper end has two sons or more, so the lower end's leaves are not
    // both its first and its last: the upper end is where they meet a
    // neighbouring leaf, the lower of the two such nodes.
    int upper = -1;
    if (branch.lo > 0) upper = meetingNode(judge, branch.lo - 1, branch.lo);
    if (branch.hi < leaves) upper = std::max(upper, meetingNode(judge, branch.hi - 1, branch.hi));
    assert(upper >= 0 && upper < branch.node);
    support->ends[(size_t)branch.node] = {(int)b, upper, firstMeeting(judge, upper, branch.lo),
                                          lastMeeting(judge, upper, branch.hi - 1) + 1};
  }
  support->wide = branches->leaves > (1 << 16);
  support->keyBranch.clear();
  support->narrowKeys.clear();
  support->wideKeys.clear();
}

void addSupportQuartet(quartetSupport *support, const int r[4], int pairing) {
  if (pairing < 0) return;
  const int *k = kPairs[pairing];
  int u = meetingNode(support->judge, r[k[0]], r[k[1]]);
  int v = meetingNode(support->judge, r[k[2]], r[k[3]]);
  // The later node in pre-order is the lower one, or the two are the ends of
  // the branch between a two-son root's sons.
  int node = u > v ? u : v, meet = u > v ? v : u;
  const branchEnd &end = support->ends[(size_t)node];
  if (end.branch < 0) return;
  // The pair that meets in `node` lies in two of its sons' quadrants; the
  // other pair lies on the far side, and in two of its quadrants when it meets
  // in the far end or when one of the two lies under the far end and the
  // other does not.
  int far0 = node == u ? r[k[2]] : r[k[0]], far1 = node == u ? r[k[3]] : r[k[1]];
  bool under0 = far0 >= end.farLo && far0 < end.farHi,
       under1 = far1 >= end.farLo && far1 < end.farHi;
  if (meet != end.far && under0 == under1) return;

  int b = end.branch, shows = 0;
  if (pairing != 0) {
    const treeBranch &branch = support->branches->branches[(size_t)b];
    // The token pairs each listed leaf with a leaf of the other side: ac|bd
    // when the lower listed quadrant goes with the lower other quadrant.
    int q[4];
    for (int i = 0; i < 4; i++) q[i] = quadrantOfRank(branch, r[i]);
    bool firstListed = q[0] < branch.listed, thirdListed = q[2] < branch.listed;
    int listedA = firstListed ? q[0] : q[1], otherA = firstListed ? q[1] : q[0];
    int listedB = thirdListed ? q[2] : q[3], otherB = thirdListed ? q[3] : q[2];
    shows = (listedA < listedB) == (otherA < otherB) ? 1 : 2;
  }
  support->shown[3 * (size_t)b + (size_t)shows]++;

  uint32_t s[4];
  sortFour(r, s);
  support->keyBranch.push_back(b);
  if (support->wide)
    support->wideKeys.push_back((unsigned __int128)s[0] << 96 | (unsigned __int128)s[1] << 64 |
                                (unsigned __int128)s[2] << 32 | (unsigned __int128)s[3]);
  else
    support->narrowKeys.push_back((uint64_t)s[0] << 48 | (uint64_t)s[1] << 32 |
                                  (uint64_t)s[2] << 16 | (uint64_t)s[3]);
}

void finishQuartetSupport(quartetSupport *support, std::vector<branchCounts> *counts) {
  size_t branches = support->shown.size() / 3;
  counts->assign(branches, branchCounts{{0, 0, 0}, 0});
  for (size_t b = 0; b < branches; b++)
    for (int i = 0; i < 3; i++) (*counts)[b].x[i] = (wideCount)support->shown[3 * b + (size_t)i];
  if (support->wide)
    countDistinct(support->keyBranch, &support->wideKeys, counts);
  else
    countDistinct(support->keyBranch, &support->narrowKeys, counts);
  std::vector<int>().swap(support->keyBranch);
  std::vector<long long>().swap(support->shown);
}
