#include "base/substring.h"

#include <cassert>
#include <cstring>

int getStr(char *dest, int destLen, const char *source, int cpyLen) {
  assert(destLen > cpyLen + 1);
  // Looking at no more than cpyLen characters gives the same answer as the
  // whole length without walking the rest of a long text on every copy; only
  // a source that is too short reaches the assertion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
  if (strnlen(source, (size_t)cpyLen) < (size_t)cpyLen) assert(strlen(source) >= cpyLen);
#pragma GCC diagnostic pop
  memcpy(dest, source, (size_t)cpyLen);
  dest[cpyLen] = '\0';
  return 0;
}
