// What the tests, the fuzzer and the benchmark of the program's deflate
// hold it to: zlib's own stream of some bytes, handed to zlib as the
// compressor hands it a table file, the deflate's parse on one thread, and
// the deflate's input and output in memory, with its two ways in: on the
// calling thread alone and on threads.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "deflate/exact_deflate.h"
#include "lazy_parse.h"

namespace fardel_test {

using Bytes = std::vector<uint8_t>;

// zlib's level-9 stream of data, handed to deflate piece bytes at a time
// (all at once for 0).
inline Bytes ZlibStream(const Bytes& data, size_t piece = 10000) {
  z_stream stream = {};
  if (deflateInit(&stream, 9) != Z_OK) abort();
  Bytes out;
  unsigned char buffer[10000];
  auto run = [&](int flush) {
    int result;
    do {
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      result = deflate(&stream, flush);
      out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  };
  const size_t step = piece ? piece : std::max<size_t>(data.size(), 1);
  for (size_t done = 0; done < data.size(); done += step) {
    stream.next_in = const_cast<Bytef*>(data.data()) + done;
    stream.avail_in = static_cast<uInt>(std::min(step, data.size() - done));
    run(Z_NO_FLUSH);
  }
  stream.avail_in = 0;
  run(Z_FINISH);
  deflateEnd(&stream);
  return out;
}

// The stream of data that the program's deflate makes on one thread, without
// chunks or joins: the zlib stream as zlib makes it at level 9 when it is
// handed the input piece bytes at a time (the last piece shorter), or all
// at once when piece is 0. Counts, when given, are the parse's.
Bytes DeflateLikeZlib(const uint8_t* data, size_t size, size_t piece
                      FARDEL_COUNTED(, fardel::deflate9::ParseCounts* counts = nullptr));

class MemoryInput final : public fardel::deflate9::DeflateInput {
 public:
  // Hands out at most step bytes a read; fails the read that would pass
  // fail_at.
  explicit MemoryInput(const Bytes& data, size_t step = SIZE_MAX, size_t fail_at = SIZE_MAX)
      : data_(data), step_(step), fail_at_(fail_at) {}
  bool Read(uint8_t* out, size_t size, size_t* got) override {
    *got = std::min({size, step_, data_.size() - position_});
    if (position_ + *got > fail_at_) return false;
    if (*got) memcpy(out, data_.data() + position_, *got);
    position_ += *got;
    return true;
  }

 private:
  const Bytes& data_;
  const size_t step_;
  const size_t fail_at_;
  size_t position_ = 0;
};

class MemoryOutput final : public fardel::deflate9::DeflateOutput {
 public:
  // Refuses the write that would take it past refuse_after bytes.
  explicit MemoryOutput(size_t refuse_after = SIZE_MAX) : refuse_after_(refuse_after) {}
  bool Write(const uint8_t* data, size_t size) override {
    if (bytes.size() + size > refuse_after_) return false;
    if (size) bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  Bytes bytes;

 private:
  const size_t refuse_after_;
};

// The program's deflate of data on threads threads, the calling one among
// them, read step bytes at a time: its stream, or empty when it failed.
inline Bytes EngineStream(const Bytes& data, unsigned threads,
                          const fardel::deflate9::ParallelDeflateLayout& layout = {},
                          size_t piece = 10000, size_t step = 7777
                          FARDEL_COUNTED(, fardel::deflate9::ParallelDeflateCounts* counts = nullptr)) {
  fardel::deflate9::ThreadBudget budget(threads);
  budget.Borrow();
  MemoryInput in(data, step);
  MemoryOutput out;
  if (fardel::deflate9::DeflateOnThreads(in, out, piece, budget, layout FARDEL_COUNTED(, counts)) !=
      fardel::deflate9::Status::kDone)
    return {};
  return out.bytes;
}

// The program's deflate of data on the calling thread alone, read step
// bytes at a time: its stream, or empty when it failed.
inline Bytes OneThreadStream(const Bytes& data, size_t piece = 10000, size_t step = 7777) {
  MemoryInput in(data, step);
  MemoryOutput out;
  if (fardel::deflate9::DeflateOnOneThread(in, out, piece) != fardel::deflate9::Status::kDone)
    return {};
  return out.bytes;
}

}  // namespace fardel_test
