// What a parse on one thread hands its symbols to: each block encoded as
// zlib flushes it, while its input is still in the window, and joined to the
// stream's bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "huffman_block.h"
#include "lazy_parse.h"

namespace fardel::deflate9 {

class BlockEncoder {
 public:
  explicit BlockEncoder(BitWriter& bits) : bits_(bits) { symbols_.reserve(kSymbolsPerBlock); }
  bool AtTop(const LazyParse&) { return true; }
  bool Tally(Symbol s) {
    symbols_.push_back(s);
    return symbols_.size() == kSymbolsPerBlock;
  }
  void FlushBlock(const uint8_t* input, size_t size, bool last) {
    AppendBlock(EncodeBlock({symbols_.data(), symbols_.size(), input, size, last}), bits_);
    symbols_.clear();
  }

 private:
  BitWriter& bits_;
  std::vector<Symbol> symbols_;  // of the block being tallied
};

}  // namespace fardel::deflate9
