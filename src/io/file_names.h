// Telling whether two file names given by the user name one file, so that a
// program never writes one of its files over another it reads or writes.
#ifndef TAVRIN_IO_FILE_NAMES_H
#define TAVRIN_IO_FILE_NAMES_H

// True when `a` and `b` name one file: the same text; two existing names of
// one file (device and inode, links followed); or two names of files not yet
// there that have one last component in one directory ("q" and "./q").
bool namesOneFile(const char *a, const char *b);

#endif
