// The three records every part of Tavrin shares: a quartet, an element of a
// species list, and a tree node.  They are plain heap records linked into
// singly linked lists; a list is always walked from its head.
#ifndef TAVRIN_RECORDS_H
#define TAVRIN_RECORDS_H

// One quartet ab|cd: `sp` holds a, b, c, d in the order written, the pair a, b
// on one side and c, d on the other.  Species ids are non-negative.  A quartet
// list is in file order at the first level; records move between lists by
// relinking and are never copied.
struct qrtNode {
  int sp[4];
  qrtNode *next;  // null ends the list
};

// One element (species) of an element list.  The first level's list holds the
// species in the reverse order of their first occurrence in the quartet file;
// a side list of a level has its outgroup representative in front.
struct eleNode {
  int ele;        // species id, 0 or more
  eleNode *next;  // null ends the list
};

// One tree node.  The sons of a node form a singly linked list through
// `brother`, starting at `son`; a new son is put in front, so every son list is
// in the reverse order of insertion, and every walk and printer starts at the
// front.  This order decides the written tree.
struct treeNode {
  int val;            // species id on a leaf (0 or more); -1 on an internal node
  double dist;        // distance queries' scratch mark: 0 when made, -1 while cleared
  int id;             // serial number, drawn from the caller's node counter
  float len;          // length of the edge above the node
  treeNode *father;   // null at the root
  treeNode *brother;  // next son of the same father; null for the last son and the root
  treeNode *son;      // first son; null on a leaf
};

#endif
