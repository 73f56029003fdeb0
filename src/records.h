// The three records every part of Tavrin shares: a quartet, an element of a
// species list, and a tree node.  They are plain heap records linked into
// singly linked lists; a list is always walked from its head.
#ifndef TAVRIN_RECORDS_H
#define TAVRIN_RECORDS_H

#include <cstdint>

// One quartet ab|cd: `sp` holds a, b, c, d in the order written, the pair a, b
// on one side and c, d on the other.  Species ids are non-negative.  A record
// stands for `count` tokens of the quartet file that repeat one another
// exactly (the same four ids in the same order); ab|cd and ba|cd are different
// records.  A quartet list is in the order of first occurrence at the first
// level; records move between lists by relinking and are never copied.  A
// record whose count is full is followed directly by another record of the
// same quartet, so a quartet's records are always next to one another.
struct qrtNode {
  int sp[4];
  qrtNode *next;            // null ends the list
  uint32_t count = 1;       // tokens the record stands for, 1 or more
  uint32_t readerLink = 0;  // the reader's hash chain while it reads; unused afterwards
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
