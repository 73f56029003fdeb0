// The bare token scan of a quartet file: every token parsed as the reader
// parses it, nothing kept.  The floor a reader of that file can reach.
//   scan_tokens <quartet file>
#include <cstdio>

#include "io/quartets.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <quartet file>\n", argv[0]);
    return 2;
  }
  FILE *file = fopen(argv[1], "r");
  if (file == nullptr) {
    perror(argv[1]);
    return 9;
  }
  setvbuf(file, nullptr, _IOFBF, 1 << 20);
  int sp[4];
  quartetToken token;
  long long tokens = 0, sum = 0;
  while (scanQuartetToken(file, sp, &token) == 1) {
    tokens++;
    sum += sp[3];
  }
  fclose(file);
  printf("%lld tokens (%lld)\n", tokens, sum);
  return 0;
}
