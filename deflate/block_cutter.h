// The calling thread's side of the deflate on threads (parallel_deflate.cpp):
// the part of the input held in memory, and the replay of zlib's window over
// the joined symbols, which cuts the blocks where zlib cuts them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "deflate/exact_deflate.h"
#include "huffman_block.h"
#include "lazy_parse.h"

namespace fardel::deflate9 {

// An allocator whose new elements are left as they are until written, so
// that bytes about to be read over are not first zeroed.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <class U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// The part of the input held in memory, in a buffer of the size it is
// given: the bytes it may forget are moved out of the way only when new ones
// would not fit, so that the buffer grows only when more than its size is
// held, and its pages are the memory it holds.
class HeldInput {
 public:
  HeldInput(DeflateInput& input, size_t room) : input_(input) { bytes_.reserve(room); }

  // Reads until the bytes before end are held or the input ends. The bytes
  // held may move in memory.
  bool ReadUntil(uint64_t end) {
    while (!ended_ && End() < end) {
      const size_t want = static_cast<size_t>(end - End());
      MakeRoom(want);
      const size_t old = bytes_.size();
      bytes_.resize(old + want);
      size_t got = 0;
      if (!input_.Read(bytes_.data() + old, want, &got)) {
        bytes_.resize(old);
        return false;
      }
      bytes_.resize(old + got);
      if (got == 0) ended_ = true;
    }
    return true;
  }
  // The bytes before position are no longer needed.
  void DropBefore(uint64_t position) { droppable_ = std::max(droppable_, position); }
  const uint8_t* At(uint64_t position) const { return bytes_.data() + (position - base_); }
  uint64_t End() const { return base_ + bytes_.size(); }
  bool ended() const { return ended_; }

 private:
  // Forgets what may be forgotten when want more bytes would not fit.
  void MakeRoom(size_t want) {
    if (bytes_.size() + want <= bytes_.capacity() || droppable_ <= base_) return;
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(droppable_ - base_));
    base_ = droppable_;
  }

  DeflateInput& input_;
  // Each byte is read over as soon as it is added (ReadUntil).
  std::vector<uint8_t, UnfilledAllocator<uint8_t>> bytes_;
  uint64_t base_ = 0;
  uint64_t droppable_ = 0;  // the bytes before it may be forgotten
  bool ended_ = false;
};

// A block cut and waiting to be encoded, then to be appended.
struct CutBlock {
  std::vector<Symbol> symbols;
  // Its input, when it was still in the window and so could be stored; its
  // own, for the window moves on while the block waits to be encoded.
  bool in_window;
  std::vector<uint8_t> input;
  size_t input_size;
  bool last;
  EncodedBlock encoded;  // set by EncodeCut
};

// Encodes a cut block into its encoded, and lets its symbols go.
void EncodeCut(CutBlock& block);

// Replays zlib's window over the stream's symbols, in order, to cut the
// blocks where zlib cuts them and to know which could be stored; at the end
// of the input it becomes zlib's parse itself, on zlib's own window.
class BlockCutter {
 public:
  // A piece of 0 hands over all the input at once.
  BlockCutter(HeldInput& input, size_t piece);

  // The stream's next symbols, in order.
  void Add(const Symbol* symbols, size_t count);
  // Parses the rest of the input on the window, from top on in state, and
  // hands each block to take_block as it is cut, the last one last.
  void Finish(uint64_t top, const LazyState& state, const std::function<void(CutBlock&)>& take_block);

  // The blocks cut so far by Add, in order.
  std::vector<CutBlock> TakeReady() {
    std::vector<CutBlock> ready;
    ready.swap(ready_);
    return ready;
  }
  uint64_t WindowStart() const { return replay_->WindowStart(); }
  // Points the window's feed at the input again, after it moved in memory.
  void Refeed() {
    const size_t left = replay_->InputLeft();
    replay_->Feed(input_.At(fed_end_ - left), left);
  }

  // The parse's side of the replay, once it becomes zlib's parse.
  bool AtTop(const LazyParse&) { return true; }
  bool Tally(Symbol s) {
    block_.push_back(s);
    return block_.size() == kSymbolsPerBlock;
  }
  void FlushBlock(const uint8_t* input, size_t size, bool last) {
    CutBlock block = Cut(input, size, last);
    (*finishing_)(block);
  }

 private:
  void Visit(uint64_t top);
  size_t QuietRun(const Symbol* symbols, size_t count, uint64_t* last_start);
  void CutReady();
  bool FeedPiece();
  CutBlock Cut(const uint8_t* input, size_t size, bool last);

  HeldInput& input_;
  const size_t piece_;  // zlib is handed the input in pieces of this size
  std::unique_ptr<LazyParse> replay_;  // zlib's window, moved as zlib's moves
  uint64_t next_top_ = 0;     // the replay stands at the top before this
  uint64_t position_ = 0;     // where the next symbol added starts
  uint64_t block_start_ = 0;  // where the block being cut starts
  uint64_t fed_end_ = 0;      // the input up to here has been fed to the replay
  std::vector<Symbol> block_;   // the block being cut
  std::vector<CutBlock> ready_;  // cut by Add, not yet taken
  const std::function<void(CutBlock&)>* finishing_ = nullptr;  // Finish's take_block
};

}  // namespace fardel::deflate9
