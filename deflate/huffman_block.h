// The blocks of a level-9 zlib stream: the symbols zlib's lazy parse tallies,
// the bit writer, and one block encoded the way zlib encodes it, with the
// same choice of stored, fixed or dynamic codes and the same code trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "deflate/counts.h"

#ifdef FARDEL_DEFLATE_COUNTS
#include <atomic>
#endif

namespace fardel::deflate9 {

// A literal byte (distance 0) or a match, packed as zlib tallies them: the
// distance above the length less three, or the byte.
using Symbol = uint32_t;
inline Symbol LiteralSymbol(unsigned byte) { return byte; }
inline Symbol MatchSymbol(unsigned distance, unsigned length) {
  return distance << 8 | (length - 3);
}
inline unsigned SymbolDistance(Symbol s) { return s >> 8; }
inline unsigned SymbolLength(Symbol s) { return SymbolDistance(s) ? (s & 0xff) + 3 : 1; }

// zlib flushes a block when it has tallied this many symbols.
constexpr size_t kSymbolsPerBlock = (size_t{1} << 14) - 1;

// Bits, least significant first, as deflate packs them into bytes.
class BitWriter {
 public:
  void Put(uint32_t value, unsigned count) {
    pending_ |= uint64_t{value} << pending_bits_;
    pending_bits_ += count;
    while (pending_bits_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(pending_));
      pending_ >>= 8;
      pending_bits_ -= 8;
    }
  }
  // Pads the last byte with zero bits.
  void AlignToByte();
  void PutAlignedBytes(const uint8_t* data, size_t size);
  // Appends every bit that other holds.
  void Append(const BitWriter& other);
  // The whole bytes written so far; with Take, they are no longer held.
  std::vector<uint8_t> TakeWholeBytes();
  uint64_t BitCount() const { return uint64_t{bytes_.size()} * 8 + pending_bits_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pending_ = 0;
  unsigned pending_bits_ = 0;
};

// One block as zlib's block flush sees it: its symbols, and its input bytes
// when they are still in zlib's window (else null, and no stored block).
struct BlockSource {
  const Symbol* symbols;
  size_t symbol_count;
  const uint8_t* input;
  size_t input_size;
  bool last;
};

// A block ready to be joined: coded bits, or the input to be stored, whose
// padding depends on where the block starts.
struct EncodedBlock {
  bool stored = false;
  bool last = false;
  BitWriter bits;
  const uint8_t* input = nullptr;
  size_t input_size = 0;
};

EncodedBlock EncodeBlock(const BlockSource& block);

#ifdef FARDEL_DEFLATE_COUNTS
// The blocks, of every stream of the process, whose choice of coding met a
// tie in bytes, where zlib's order decides: a stored block as long as the
// shorter coded one is stored, the fixed codes as long as the block's own
// are taken.
struct BlockTies {
  std::atomic<uint64_t> stored_and_fixed{0};
  std::atomic<uint64_t> stored_and_dynamic{0};
  std::atomic<uint64_t> fixed_and_dynamic{0};
};
inline BlockTies& BlockTiesMet() {
  static BlockTies ties;
  return ties;
}

// The ties of the choice EncodeBlock makes next, at the costs in bytes that
// zlib compares: opt_bytes is the shorter of the fixed and the dynamic.
inline void CountTies(const BlockSource& block, uint64_t fixed_bytes, uint64_t dynamic_bytes,
                      uint64_t opt_bytes) {
  BlockTies& ties = BlockTiesMet();
  const bool storable = block.input != nullptr;
  if (storable && block.input_size + 4 == opt_bytes) {
    if (fixed_bytes == opt_bytes) ties.stored_and_fixed++;
    if (dynamic_bytes == opt_bytes) ties.stored_and_dynamic++;
  } else if (fixed_bytes == dynamic_bytes && !(storable && block.input_size + 4 < opt_bytes)) {
    ties.fixed_and_dynamic++;
  }
}
#endif
void AppendBlock(const EncodedBlock& block, BitWriter& out);

// What comes before the blocks of a level-9 zlib stream with a 32 KiB
// window, and after them: the Adler-32 of the input, on a byte boundary.
void PutStreamHeader(BitWriter& out);
void PutStreamTrailer(uint32_t adler, BitWriter& out);

}  // namespace fardel::deflate9
