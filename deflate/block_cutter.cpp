#include "block_cutter.h"

#include <algorithm>
#include <limits>

namespace fardel::deflate9 {

void EncodeCut(CutBlock& block) {
  static const uint8_t kNoBytes[1] = {};
  const uint8_t* input = !block.in_window ? nullptr : block.input.empty() ? kNoBytes : block.input.data();
  block.encoded =
      EncodeBlock({block.symbols.data(), block.symbols.size(), input, block.input_size, block.last});
  block.symbols = {};
}

BlockCutter::BlockCutter(HeldInput& input, size_t piece)
    : input_(input), piece_(piece ? piece : std::numeric_limits<size_t>::max()),
      replay_(std::make_unique<LazyParse>(piece)) {
  replay_->SetHashing(false);
  block_.reserve(kSymbolsPerBlock);
}

void BlockCutter::Add(const Symbol* symbols, size_t count) {
  for (size_t i = 0; i < count;) {
    uint64_t last_start;
    const size_t run = QuietRun(symbols + i, count - i, &last_start);
    if (run > 0) {
      // No top of the run needs the window filled: the replay moves to the
      // last one at once.
      Visit(last_start + 1);
      block_.insert(block_.end(), symbols + i, symbols + i + run);
      i += run;
      if (block_.size() == kSymbolsPerBlock) CutReady();
      continue;
    }
    const Symbol s = symbols[i++];
    // zlib tallies a symbol at the top after the one where it starts.
    Visit(position_);
    Visit(position_ + 1);
    position_ += SymbolLength(s);
    if (Tally(s)) CutReady();
  }
}

// Takes the next symbols, at most count and no more than the block has room
// for, that start where neither the top there nor the one after needs the
// window filled; how many, and where the last of them starts.
size_t BlockCutter::QuietRun(const Symbol* symbols, size_t count, uint64_t* last_start) {
  if (next_top_ == 0 || replay_->NeedsFill()) return 0;
  const uint64_t last_top = replay_->LastTopBeforeFill();
  const size_t most = std::min(count, kSymbolsPerBlock - block_.size());
  size_t run = 0;
  for (; run < most && position_ + 1 <= last_top; run++) {
    *last_start = position_;
    position_ += SymbolLength(symbols[run]);
  }
  return run;
}

void BlockCutter::CutReady() {
  ready_.push_back(Cut(block_start_ >= replay_->WindowStart() ? input_.At(block_start_) : nullptr,
                       static_cast<size_t>(position_ - block_start_), false));
}

void BlockCutter::Finish(uint64_t top, const LazyState& state,
                         const std::function<void(CutBlock&)>& take_block) {
  Visit(top);
  replay_->Resume(state, block_start_);
  finishing_ = &take_block;
  replay_->Run(*this, true);
}

// Moves the window to top, and fills it there as zlib fills its own.
void BlockCutter::Visit(uint64_t top) {
  if (top < next_top_) return;
  // zlib fills its window at the first top, and a stream's first symbol
  // may come later than that or never (an input of kMinLookahead bytes
  // ends its only chunk at top 1 with none).
  if (next_top_ == 0 && top > 0) Visit(0);
  replay_->MoveTo(top);
  next_top_ = top + 1;
  while (replay_->NeedsFill()) {
    replay_->Fill();
    if (!replay_->NeedsFill() || !FeedPiece()) break;
  }
}

// False at the end of the input: the input is held a window and more
// beyond any top the replay reaches before it has all been read.
bool BlockCutter::FeedPiece() {
  if (fed_end_ >= input_.End()) return false;
  const uint64_t end = input_.End() - fed_end_ > piece_ ? fed_end_ + piece_ : input_.End();
  replay_->Feed(input_.At(fed_end_), static_cast<size_t>(end - fed_end_));
  fed_end_ = end;
  return true;
}

CutBlock BlockCutter::Cut(const uint8_t* input, size_t size, bool last) {
  CutBlock block{block_, input != nullptr, {}, size, last, {}};
  if (input) block.input.assign(input, input + size);
  block_.clear();
  block_start_ += size;
  return block;
}

}  // namespace fardel::deflate9
