// A level-9 zlib stream made without zlib's deflate, byte for byte the
// stream zlib makes when it is handed the input in pieces of a fixed size,
// on one thread or on several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fardel::deflate9 {

// The zlib stream of data as zlib makes it at level 9 when it is handed the
// input piece bytes at a time (the last piece shorter), or all at once when
// piece is 0. One thread.
std::vector<uint8_t> DeflateLikeZlib(const uint8_t* data, size_t size, size_t piece);

class DeflateInput {
 public:
  virtual ~DeflateInput() = default;
  // Reads up to size bytes; 0 at the end. False when the input failed.
  virtual bool Read(uint8_t* data, size_t size, size_t* got) = 0;
};

class DeflateOutput {
 public:
  virtual ~DeflateOutput() = default;
  virtual bool Write(const uint8_t* data, size_t size) = 0;
};

struct ParallelDeflateLayout {
  size_t chunk = size_t{256} << 10;  // input parsed by one thread at a time
  size_t overlap = size_t{4} << 10;  // how far a parse runs on to meet the next
};

enum class ParallelDeflateResult {
  kOk,
  kReadFailed,
  kWriteFailed,
  // The stream did not inflate to the input: what was written must be
  // thrown away.
  kCheckFailed,
};

// Writes the zlib stream of everything input holds, as zlib makes it when
// handed the input piece bytes at a time (or all at once, for 0), on
// threads threads. Every byte
// written has been inflated again and found to match; the last write
// completes a stream whose Adler-32 was checked.
ParallelDeflateResult DeflateOnThreads(DeflateInput& input, DeflateOutput& output, size_t piece,
                                       unsigned threads,
                                       const ParallelDeflateLayout& layout = {});

}  // namespace fardel::deflate9
