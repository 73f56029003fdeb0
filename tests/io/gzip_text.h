// gzip members written with zlib's deflate, for the tests of compressed input.
#ifndef TAVRIN_GZIP_TEXT_H
#define TAVRIN_GZIP_TEXT_H

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

// One gzip member holding `text`.
inline std::string gzipText(const std::string &text, int level = 6) {
  z_stream z;
  memset(&z, 0, sizeof z);
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = (Bytef *)text.data();
  z.avail_in = (uInt)text.size();
  z.next_out = (Bytef *)&out[0];
  z.avail_out = (uInt)out.size();
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

#endif
