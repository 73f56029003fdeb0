// Input files opened for reading, plain or gzip-compressed.  A file is taken
// as compressed when its first two bytes are 0x1f 0x8b, whatever its name; its
// readers then get the decompressed text through an ordinary FILE, so every
// reader keeps its stdio code.  A plain file that seeks comes back as an
// ordinary FILE on its descriptor, read from its first byte on.
#ifndef TAVRIN_IO_INPUT_FILES_H
#define TAVRIN_IO_INPUT_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>

// ---- opening --------------------------------------------------------------

// Opens `path` as fopen(path, "r") opens it and peeks at its first two bytes
// on the descriptor.  Allocates the FILE the caller reads and releases with
// fclose:
// - plain text (anything else than 0x1f 0x8b in front, an empty file, a
//   directory, whose reads fail): a file that seeks is wound back to its
//   first byte and read through an ordinary FILE on its descriptor, so reads,
//   end of file and read errors come as from fopen's FILE; a pipe or a device
//   is read through a FILE that gives the peeked bytes and then the rest.
// - compressed text: a FILE (fopencookie) that gives the text of every gzip
//   member of the file in turn.  A thread of its own reads and inflates the
//   file ahead of the reader into a few large buffers; fclose stops it, waits
//   for it (on a pipe, until the writer writes or closes) and closes the
//   file.  Damage (an inflate error, a CRC or length
//   mismatch, data after the last member that is not another member) and a
//   file cut short end the process with exit code 8 through fatal(), naming
//   the file, when the reader reaches the point where they were met: the text
//   before it is delivered first.
// Returns null, with errno as open(2) left it, when the file cannot be opened.  When
// `sizeHint` is not null it receives the bytes the text probably holds: a
// plain regular file's size, a compressed regular file's size times a typical
// ratio, -1 when nothing is known (a pipe, a device).
FILE *openInputFile(const char *path, int64_t *sizeHint);

// openInputFile for readers that seek: compressed text is read whole into
// memory first (damage ends the process then), and the FILE that comes back
// reads and seeks in that text.  Plain text comes as from openInputFile.
FILE *openSeekableInputFile(const char *path);

// ---- whole files ------------------------------------------------------------

// Reads the whole text of `path`, plain or compressed, into *text.  Returns 0,
// or the errno of the failure, with *opened false when the file could not be
// opened and true when it opened but could not be read (a directory).
int readWholeInput(const char *path, std::string *text, bool *opened);

#endif
