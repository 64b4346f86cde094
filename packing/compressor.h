// Compresses one stream into one zlib stream (RFC 1950, level 9).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace fardel {

enum class CompressStatus {
  kOk,
  kReadError,      // the input could not be read to its end
  kWriteError,     // the output did not take every byte
  kCompressError,  // zlib failed: set-up, deflate or finishing
};

struct CompressResult {
  CompressStatus status = CompressStatus::kOk;
  int error = 0;  // the errno value of a failed read or write, else 0
};

// Where the pieces of the zlib stream go.
class CompressSink {
 public:
  virtual ~CompressSink() = default;
  // Takes size bytes; false, with *error set to an errno value, when it
  // cannot take them all.
  virtual bool Write(const unsigned char* data, size_t size, int* error) = 0;
};

// Compresses everything that remains in input and writes the zlib stream to
// output in pieces of 10000 bytes and one shorter last piece. Neither stream
// is opened or closed here. On a zlib failure a diagnostic goes to stderr.
CompressResult CompressFile(FILE* input, FILE* output);

// The same, with the pieces going to a sink of the caller's.
CompressResult CompressFile(FILE* input, CompressSink& output);

// The bytes that CompressFile has read so far in this process, on every
// thread: what a progress display polls while a run works.
uint64_t BytesCompressed();

}  // namespace fardel
