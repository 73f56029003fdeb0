// Brute force on trees given as father arrays, for the tests: the path
// between two nodes found by walking father chains, and a quartet's pairing
// as the one whose two paths share no node.
#ifndef TAVRIN_CHAIN_WALKS_H
#define TAVRIN_CHAIN_WALKS_H

#include <algorithm>
#include <vector>

// The nodes on the path between nodes a and b, both ends included; depth[v]
// is v's distance from the root.
inline std::vector<int> pathBetween(const std::vector<int> &father, const std::vector<int> &depth,
                                    int a, int b) {
  std::vector<int> nodes;
  while (a != b) {
    if (depth[(size_t)a] >= depth[(size_t)b]) {
      nodes.push_back(a);
      a = father[(size_t)a];
    } else {
      nodes.push_back(b);
      b = father[(size_t)b];
    }
  }
  nodes.push_back(a);
  return nodes;
}

// For four distinct leaves (nodes): 0 when the path node[0]-node[1] and the
// path node[2]-node[3] share no node, 1 for node[0]-node[2] against
// node[1]-node[3], 2 for node[0]-node[3] against node[1]-node[2], and -1 when
// every pairing's paths meet.
inline int pairingByPaths(const std::vector<int> &father, const std::vector<int> &depth,
                          const int node[4]) {
  static const int kPairs[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
  for (int p = 0; p < 3; p++) {
    const int *q = kPairs[p];
    std::vector<int> one = pathBetween(father, depth, node[q[0]], node[q[1]]);
    std::vector<int> two = pathBetween(father, depth, node[q[2]], node[q[3]]);
    bool shared = false;
    for (int v : one) shared = shared || std::find(two.begin(), two.end(), v) != two.end();
    if (!shared) return p;
  }
  return -1;
}

#endif
