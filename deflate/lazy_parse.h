// zlib's level-9 lazy parse: its sliding window, its hash chains and its
// choice of literal or match at every position, kept exactly as zlib keeps
// them, so that the symbols it tallies are zlib's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "deflate/counts.h"
#include "huffman_block.h"

namespace fardel::deflate9 {

constexpr unsigned kWindowBytes = 1u << 15;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr unsigned kMaxDistance = kWindowBytes - kMinLookahead;

// Whether the hash chains keep a second link, two back, for a search that
// follows two at a time: on a 64-bit build, whose registers hold both
// walks; a 32-bit build, short of registers, walks one link at a time.
constexpr bool kTwoLinks = sizeof(void*) >= 8;

// Whether zlib, handed the input piece bytes at a time (0: all at once),
// slides its window at top, the top before it being previous, with the
// window's new start exactly kMaxDistance back. zlib refills its window at a
// top whose lookahead has fallen under kMinLookahead, and then slides it if
// the top is kWindowBytes + kMaxDistance or more into it; by the top before,
// it had read up to the first piece end at least kMinLookahead past that
// top, and a window that ends kMinLookahead past this top holds no more.
// So at a top kMaxDistance past a multiple of kWindowBytes the window
// slides exactly when that piece end comes before the window's end. At any
// other top a slide loses no position that a match could reach.
inline bool ZlibSlidesAt(uint64_t top, uint64_t previous, uint64_t piece) {
  if (piece == 0 || top < kWindowBytes + kMaxDistance || (top - kMaxDistance) % kWindowBytes != 0)
    return false;
  const uint64_t piece_end = (previous + kMinLookahead + piece - 1) / piece * piece;
  return piece_end < top + kMinLookahead;
}

// Where the lazy parse stands at the top of its loop: all it carries from
// one position to the next.
struct LazyState {
  bool match_available = false;  // the byte before is not yet tallied
  unsigned match_length = kMinMatch - 1;
  unsigned match_distance = 0;  // from the byte before; meaningful for a match
  // zlib's window slides at this top, kMaxDistance past its new start, so
  // that the string there (the window's index 0, which is no match) is lost
  // as the hash head; see ZlibSlidesAt.
  bool window_slides = false;

  bool operator==(const LazyState& o) const {
    return match_available == o.match_available && match_length == o.match_length &&
           (match_length < kMinMatch || match_distance == o.match_distance) &&
           window_slides == o.window_slides;
  }
};

#ifdef FARDEL_DEFLATE_COUNTS
// How often a parse met the coincidence that ZlibSlidesAt describes.
struct ParseCounts {
  uint64_t window_slides = 0;    // its own window slid at such a top
  uint64_t foretold_slides = 0;  // ZlibSlidesAt said zlib's does
  uint64_t heads_lost = 0;       // and the hash head was the string lost
};
#endif

class LazyParse {
 public:
  static constexpr unsigned kWindowSize = 2 * kWindowBytes;
  static constexpr unsigned kHashSize = 1u << 15;

  // A parse from the start of a stream that zlib is handed piece bytes at a
  // time (0: all at once). The parse may be fed otherwise: it makes zlib's
  // choices for those pieces all the same.
  explicit LazyParse(size_t piece);
  // A parse that starts at position start of a stream, in state, after the
  // bytes before it (up to one window of them, ending at start).
  LazyParse(size_t piece, const uint8_t* before, size_t before_size, uint64_t start,
            const LazyState& state);
  LazyParse(const LazyParse&) = delete;
  LazyParse& operator=(const LazyParse&) = delete;

  // The input zlib would be handed next; it is read as the window needs it.
  void Feed(const uint8_t* data, size_t size) {
    next_in_ = data;
    avail_in_ = size;
  }
  size_t InputLeft() const { return avail_in_; }

  // With hashing off the window only moves its bytes, as it would for a
  // parse; what makes the blocks follows a parse done elsewhere.
  void SetHashing(bool on) { hashing_ = on; }

  // zlib's fill_window.
  void Fill();

  // The position in the stream of the top of the loop, and its state.
  uint64_t Position() const { return slid_ + strstart_; }
  LazyState State() const;
  FARDEL_COUNTED(const ParseCounts& Counts() const { return counts_; })
  bool NeedsFill() const { return lookahead_ < kMinLookahead; }
  // Where the window stands relative to the stream: a block that starts at
  // position p can be stored only while p >= WindowStart().
  uint64_t WindowStart() const { return slid_; }

  // Moves a replaying window to position, which must be after the current
  // top and inside the data, without parsing.
  void MoveTo(uint64_t position) {
    const auto step = static_cast<unsigned>(position - Position());
    strstart_ += step;
    lookahead_ -= step;
  }

  // Makes this the parse at its current position in state, the hash chains
  // rebuilt from the window's bytes before it.
  void Resume(const LazyState& state, uint64_t block_start);

  // zlib's deflate_slow, until it needs more input, Out stops it, or (with
  // finish) the stream ends. Out takes the symbols and blocks:
  //   bool AtTop(const LazyParse&)  false stops the parse at this top
  //   bool Tally(Symbol)            true when the block is full
  //   void FlushBlock(const uint8_t* input or null, size_t size, bool last)
  template <class Out>
  void Run(Out& out, bool finish);

 private:
  unsigned LongestMatch(unsigned cur_match);
  void InsertString(unsigned position, unsigned* head_out) {
    ins_h_ = ((ins_h_ << 5) ^ window_[position + kMinMatch - 1]) & (kHashSize - 1);
    *head_out = head_[ins_h_];
    Link(position, head_[ins_h_]);
    head_[ins_h_] = static_cast<uint16_t>(position);
  }
  void Link(unsigned position, uint16_t before) {
    if (kTwoLinks) prev2_[position & (kWindowBytes - 1)] = prev_[before & (kWindowBytes - 1)];
    prev_[position & (kWindowBytes - 1)] = before;
  }
  void SlideHashes();
  bool WindowSlidesHere() const {
    return previous_top_known_ ? ZlibSlidesAt(Position(), previous_top_, piece_) : given_slide_;
  }
  void AtSlideTop(unsigned* hash_head);
  FARDEL_COUNTED(void NoteSlideAtMaxDistance();)
  template <class Out>
  void FlushBlock(Out& out, bool last);

  // The bytes after the window let a match be compared a word at a time.
  uint8_t window_[kWindowSize + 16];
  // The hash chains: the position before each with the same hash, and
  // (with kTwoLinks) the one before that, so that a walk follows two links
  // at a time; indices into the window, 0 for none.
  uint16_t prev_[kWindowBytes];
  uint16_t prev2_[kWindowBytes];
  uint16_t head_[kHashSize];  // the newest position of each hash
  unsigned strstart_ = 0;   // the top: where in the window the parse stands
  unsigned lookahead_ = 0;  // the bytes in the window from the top on
  unsigned insert_ = 0;     // positions before the top still to be hashed
  unsigned ins_h_ = 0;      // the rolling hash of the three bytes last hashed
  unsigned match_start_ = 0;  // where the longest match found at the top starts
  unsigned prev_match_ = 0;   // and where the one at the top before starts
  unsigned prev_length_ = kMinMatch - 1;   // the length of the match at the top before
  unsigned match_length_ = kMinMatch - 1;  // the length of the match at the top
  bool match_available_ = false;  // the byte before the top is not yet tallied
  // Where the block being made starts in the window; below 0 once the
  // window has slid past it, when it can no longer be stored.
  int64_t block_start_ = 0;
  // The window up to here has been written once: past the data, zlib
  // zeroes only what lies beyond it (see Fill).
  uint64_t high_water_ = 0;
  uint64_t slid_ = 0;  // how far the window has moved through the stream
  bool hashing_ = true;  // see SetHashing
  const uint8_t* next_in_ = nullptr;  // the input fed and not yet in the window
  size_t avail_in_ = 0;

  const uint64_t piece_;  // zlib is handed the input in pieces of this size
  uint64_t previous_top_ = 0;  // the top before, in the stream
  bool previous_top_known_ = false;  // else the state given says whether
  bool given_slide_ = false;         // the window slides at the first top
#ifdef FARDEL_DEFLATE_COUNTS
  uint64_t slide_top_ = 0;  // plus one, the last top where NoteSlideAtMaxDistance was
  // Counted only at the tops where the window can slide, once every 32 KiB,
  // out of the search's path.
  ParseCounts counts_;
#endif
};

template <class Out>
void LazyParse::FlushBlock(Out& out, bool last) {
  const uint8_t* input =
      block_start_ >= 0 ? window_ + static_cast<unsigned>(block_start_) : nullptr;
  out.FlushBlock(input, static_cast<size_t>(static_cast<int64_t>(strstart_) - block_start_), last);
  block_start_ = strstart_;
}

template <class Out>
void LazyParse::Run(Out& out, bool finish) {
  for (;;) {
    if (lookahead_ < kMinLookahead) {
      Fill();
      if (lookahead_ < kMinLookahead && !finish) return;
      if (lookahead_ == 0) break;
    }
    if (!out.AtTop(*this)) return;

    unsigned hash_head = 0;
    if (lookahead_ >= kMinMatch) InsertString(strstart_, &hash_head);
    // Only here can a slide of zlib's window lose a match (ZlibSlidesAt).
    if ((Position() & (kWindowBytes - 1)) == kMaxDistance) AtSlideTop(&hash_head);
    previous_top_ = Position();
    previous_top_known_ = true;

    prev_length_ = match_length_;
    prev_match_ = match_start_;
    match_length_ = kMinMatch - 1;
    if (hash_head != 0 && prev_length_ < kMaxMatch && strstart_ - hash_head <= kMaxDistance) {
      match_length_ = LongestMatch(hash_head);
      // A shortest match far away costs more than its three literals.
      if (match_length_ == kMinMatch && strstart_ - match_start_ > 4096)
        match_length_ = kMinMatch - 1;
    }

    if (prev_length_ >= kMinMatch && match_length_ <= prev_length_) {
      const unsigned max_insert = strstart_ + lookahead_ - kMinMatch;
      const bool full = out.Tally(MatchSymbol(strstart_ - 1 - prev_match_, prev_length_));
      lookahead_ -= prev_length_ - 1;
      prev_length_ -= 2;
      do {
        if (++strstart_ <= max_insert) InsertString(strstart_, &hash_head);
      } while (--prev_length_ != 0);
      match_available_ = false;
      match_length_ = kMinMatch - 1;
      strstart_++;
      if (full) FlushBlock(out, false);
    } else if (match_available_) {
      if (out.Tally(LiteralSymbol(window_[strstart_ - 1]))) FlushBlock(out, false);
      strstart_++;
      lookahead_--;
    } else {
      match_available_ = true;
      strstart_++;
      lookahead_--;
    }
  }
  if (match_available_) {
    out.Tally(LiteralSymbol(window_[strstart_ - 1]));
    match_available_ = false;
  }
  FlushBlock(out, true);
}

}  // namespace fardel::deflate9
