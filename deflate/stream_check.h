// Inflates a zlib stream piece by piece as it is made, so that no piece is
// written before it is known to continue a sound stream.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace fardel::deflate9 {

// The stream's bytes are checked and written in batches of about this size:
// the threaded deflate hands them to its writer when that many wait, and the
// one-thread deflate checks and writes them as often.
constexpr size_t kBatch = size_t{64} << 10;

class StreamCheck {
 public:
  StreamCheck();
  ~StreamCheck();
  StreamCheck(const StreamCheck&) = delete;
  StreamCheck& operator=(const StreamCheck&) = delete;

  // False when the bytes do not continue a sound stream. The last piece
  // must also end it, with a matching Adler-32, after total input bytes.
  bool Check(const uint8_t* bytes, size_t size, bool last, uint64_t total);

 private:
  z_stream stream_ = {};
  bool ended_ = false;
  uint64_t inflated_ = 0;
  unsigned char scratch_[1 << 16];
};

}  // namespace fardel::deflate9
