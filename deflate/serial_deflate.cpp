// zlib's level-9 stream on the calling thread alone: zlib's own loop, the
// parse fed the pieces zlib is handed, each block encoded as zlib flushes
// it, and the stream's bytes inflated again before they are written. No
// chunk, join, replay, queue or second thread: for a file one thread does
// alone, or a run of one job.
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "block_encoder.h"
#include "deflate/exact_deflate.h"
#include "huffman_block.h"
#include "lazy_parse.h"
#include "stream_check.h"

namespace fardel::deflate9 {
namespace {

class SerialDeflation {
 public:
  SerialDeflation(DeflateInput& input, DeflateOutput& output, size_t piece)
      : input_(input), output_(output), piece_(piece), parse_(std::make_unique<LazyParse>(piece)),
        check_(std::make_unique<StreamCheck>()), encoder_(bits_) {
    PutStreamHeader(bits_);
  }

  Status Run() {
    // All at once, the input is read to its end before the parse starts.
    std::vector<uint8_t> held(piece_ ? piece_ : 0);
    for (;;) {
      size_t got = 0;
      const Status read = piece_ ? ReadPiece(held, &got) : ReadAll(held, &got);
      if (read != Status::kDone) return read;
      if (got == 0) break;
      parse_->Feed(held.data(), got);
      parse_->Run(encoder_, false);
      if (bits_.BitCount() / 8 >= kBatch) {
        const Status written = CheckAndWrite(false);
        if (written != Status::kDone) return written;
      }
      if (got < held.size() || !piece_) break;
    }
    parse_->Run(encoder_, true);
    PutStreamTrailer(static_cast<uint32_t>(adler_), bits_);
    return CheckAndWrite(true);
  }

 private:
  // Fills piece up to its size, short only at the end of the input: zlib
  // is handed every piece but the last whole.
  Status ReadPiece(std::vector<uint8_t>& piece, size_t* got) {
    while (*got < piece.size()) {
      size_t more = 0;
      if (!input_.Read(piece.data() + *got, piece.size() - *got, &more)) return Status::kCannotRead;
      if (more == 0) break;
      Count(piece.data() + *got, more);
      *got += more;
    }
    return Status::kDone;
  }
  Status ReadAll(std::vector<uint8_t>& all, size_t* got) {
    for (;;) {
      all.resize(*got + kBatch);
      size_t more = 0;
      if (!input_.Read(all.data() + *got, kBatch, &more)) return Status::kCannotRead;
      all.resize(*got + more);
      if (more == 0) return Status::kDone;
      Count(all.data() + *got, more);
      *got += more;
    }
  }
  void Count(const uint8_t* data, size_t size) {
    adler_ = adler32(adler_, data, static_cast<uInt>(size));
    total_ += size;
  }

  // Checks the bytes made so far, and writes them in pieces of piece bytes
  // (all at once for 0) and one shorter last, as zlib's caller writes them.
  // Only the bytes short of a piece are copied, to wait for the next batch.
  Status CheckAndWrite(bool last) {
    const std::vector<uint8_t> bytes = bits_.TakeWholeBytes();
    if (!check_->Check(bytes.data(), bytes.size(), last, total_)) return Status::kStreamCheckFailed;
    const size_t piece = piece_ ? piece_ : bytes.size() + unwritten_.size();
    const uint8_t* from = bytes.data();
    size_t left = bytes.size();
    if (!unwritten_.empty()) {
      const size_t fill = std::min(left, piece - unwritten_.size());
      unwritten_.insert(unwritten_.end(), from, from + fill);
      from += fill;
      left -= fill;
      if (unwritten_.size() < piece && !last) return Status::kDone;
      if (!output_.Write(unwritten_.data(), unwritten_.size())) return Status::kCannotWrite;
      unwritten_.clear();
    }
    for (; left >= piece && left > 0; from += piece, left -= piece)
      if (!output_.Write(from, piece)) return Status::kCannotWrite;
    if (last) return left == 0 || output_.Write(from, left) ? Status::kDone : Status::kCannotWrite;
    unwritten_.assign(from, from + left);
    return Status::kDone;
  }

  DeflateInput& input_;
  DeflateOutput& output_;
  const size_t piece_;
  std::unique_ptr<LazyParse> parse_;
  std::unique_ptr<StreamCheck> check_;
  BitWriter bits_;
  std::vector<uint8_t> unwritten_;  // checked, less than a piece
  BlockEncoder encoder_;
  uLong adler_ = adler32(0, nullptr, 0);
  uint64_t total_ = 0;
};

}  // namespace

Status DeflateOnOneThread(DeflateInput& input, DeflateOutput& output, size_t piece) {
  try {
    return SerialDeflation(input, output, piece).Run();
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
}

}  // namespace fardel::deflate9
