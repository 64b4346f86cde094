// The bit writer, and the framing of a stream and its blocks: the bytes
// that stand around the encoded symbols.
#include <cstring>

#include "huffman_block.h"

namespace fardel::deflate9 {

void BitWriter::AlignToByte() {
  if (pending_bits_ > 0) Put(0, 8 - pending_bits_);
}

void BitWriter::PutAlignedBytes(const uint8_t* data, size_t size) {
  bytes_.insert(bytes_.end(), data, data + size);
}

void BitWriter::Append(const BitWriter& other) {
  const size_t old = bytes_.size();
  const size_t size = other.bytes_.size();
  bytes_.resize(old + size);
  uint8_t* to = bytes_.data() + old;
  const uint8_t* from = other.bytes_.data();
  if (pending_bits_ == 0) {
    if (size) memcpy(to, from, size);
  } else {
    // Each byte of other moves up by pending_bits_, the bits it pushes out
    // carried into the next one: eight bytes at a time, least significant
    // first, as a little-endian load holds them.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "bytes packed least significant first");
    const unsigned shift = pending_bits_;
    uint64_t carry = pending_;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t word;
      memcpy(&word, from + i, 8);
      const uint64_t shifted = carry | word << shift;
      memcpy(to + i, &shifted, 8);
      carry = word >> (64 - shift);
    }
    for (; i < size; i++) {
      to[i] = static_cast<uint8_t>(carry | unsigned{from[i]} << shift);
      carry = from[i] >> (8 - shift);
    }
    pending_ = carry;
  }
  if (other.pending_bits_) Put(static_cast<uint32_t>(other.pending_), other.pending_bits_);
}

std::vector<uint8_t> BitWriter::TakeWholeBytes() {
  std::vector<uint8_t> whole;
  whole.swap(bytes_);
  return whole;
}

void AppendBlock(const EncodedBlock& block, BitWriter& out) {
  if (!block.stored) {
    out.Append(block.bits);
    return;
  }
  out.Put(block.last, 3);
  out.AlignToByte();
  // zlib writes the length in sixteen bits, whatever the block's size.
  const auto size = static_cast<uint16_t>(block.input_size);
  out.Put(size, 16);
  out.Put(static_cast<uint16_t>(~size), 16);
  out.PutAlignedBytes(block.input, block.input_size);
}

void PutStreamHeader(BitWriter& out) {
  out.Put(0x78, 8);
  out.Put(0xda, 8);
}

void PutStreamTrailer(uint32_t adler, BitWriter& out) {
  out.AlignToByte();
  for (int shift = 24; shift >= 0; shift -= 8) out.Put((adler >> shift) & 0xff, 8);
}

}  // namespace fardel::deflate9
