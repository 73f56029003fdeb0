/*
 * Compares the two names as text, then by what stat finds, and falls back on directory and last
 * component only when stat fails for both.
 */
#include "io/file_names.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace {

// The directory part of a name ("." when it has none) and its last component.
void splitName(const char *name, std::string *dir, std::string *last) {
  // "/q" must give "/", as an empty directory name cannot be looked up.
  const char *slash = strrchr(name, '/');
  if (slash == nullptr) {
    *dir = ".";
    *last = name;
  } else {
    *dir = slash == name ? std::string("/") : std::string(name, (size_t)(slash - name));
    *last = slash + 1;
  }
}

// Inode numbers repeat across devices, so both fields must agree.
bool sameInode(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool namesOneFile(const char *a, const char *b) {
  if (strcmp(a, b) == 0) return true;
  struct stat sa, sb;
  bool aThere = stat(a, &sa) == 0, bThere = stat(b, &sb) == 0;
  if (aThere && bThere) return sameInode(sa, sb);
  if (aThere || bThere) return false;
  std::string dirA, lastA, dirB, lastB;
  splitName(a, &dirA, &lastA);
  splitName(b, &dirB, &lastB);
  if (lastA != lastB) return false;
  struct stat da, db;
  // A directory that stat cannot find makes the names differ.
  return stat(dirA.c_str(), &da) == 0 && stat(dirB.c_str(), &db) == 0 && sameInode(da, db);
}
