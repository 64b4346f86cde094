/*
 * Inflates each batch into a scratch buffer that is thrown away, counting the bytes made; the
 * stream passes only if inflate reaches its end on the last batch, with no bytes left over and the
 * count equal to total.
 */
#include "stream_check.h"

namespace fardel::deflate9 {

StreamCheck::StreamCheck() { inflateInit(&stream_); }

StreamCheck::~StreamCheck() { inflateEnd(&stream_); }

bool StreamCheck::Check(const uint8_t* bytes, size_t size, bool last, uint64_t total) {
  // After the end, only an empty last batch passes.
  if (ended_) return size == 0 && last;
  stream_.next_in = const_cast<Bytef*>(bytes);
  stream_.avail_in = static_cast<uInt>(size);
  int result;
  do {
    stream_.next_out = scratch_;
    stream_.avail_out = sizeof scratch_;
    result = inflate(&stream_, Z_NO_FLUSH);
    inflated_ += sizeof scratch_ - stream_.avail_out;
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
    // A full scratch buffer may leave more output inside inflate.
  } while (result != Z_STREAM_END && (stream_.avail_in > 0 || stream_.avail_out == 0));
  if (result != Z_STREAM_END) return !last;
  ended_ = true;
  return last && stream_.avail_in == 0 && inflated_ == total;
}

}  // namespace fardel::deflate9
