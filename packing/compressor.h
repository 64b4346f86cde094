// Compresses one stream into one zlib stream (RFC 1950, level 9).
#pragma once

#include <cstdio>

namespace fardel {

enum class CompressStatus {
  kOk,
  kReadError,      // the input could not be read to its end
  kWriteError,     // the output did not take every byte
  kCompressError,  // zlib failed: set-up, deflate or finishing
};

// Compresses everything that remains in input and writes the zlib stream to
// output in pieces of 10000 bytes and one shorter last piece. Neither stream
// is opened or closed here. On a zlib failure a diagnostic goes to stderr.
CompressStatus CompressFile(FILE* input, FILE* output);

}  // namespace fardel
