#include "lazy_parse.h"

#include <algorithm>
#include <type_traits>

namespace fardel::deflate9 {
namespace {

constexpr unsigned kWindowMask = kWindowBytes - 1;
constexpr unsigned kHashMask = LazyParse::kHashSize - 1;
constexpr unsigned kMaxChain = 4096;
constexpr unsigned kGoodLength = 32;

uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}

// What a register holds: bytes are compared eight at a time on a 64-bit
// build, four on a 32-bit one, where eight take two registers and more.
// The 32-bit choice (with the one-link walk, kFourLinks) was timed only under
// qemu's emulation, whose costs are not a real processor's: see there.
using Word = std::conditional_t<sizeof(void*) >= 8, uint64_t, uint32_t>;

unsigned FirstDifferentByte(Word x) {
  if constexpr (sizeof(Word) == 8) return static_cast<unsigned>(__builtin_ctzll(x)) / 8;
  return static_cast<unsigned>(__builtin_ctz(static_cast<uint32_t>(x))) / 8;
}

// How many of the first kMaxMatch bytes of a and b agree, given that the
// first three do.
unsigned CommonLength(const uint8_t* a, const uint8_t* b) {
  for (unsigned length = kMinMatch; length < kMaxMatch; length += sizeof(Word)) {
    Word x, y;
    memcpy(&x, a + length, sizeof x);
    memcpy(&y, b + length, sizeof y);
    if (x != y) return std::min(length + FirstDifferentByte(x ^ y), kMaxMatch);
  }
  return kMaxMatch;
}

}  // namespace

LazyParse::LazyParse(size_t piece) : piece_(piece) {
  memset(window_, 0, sizeof window_);
  memset(prev_, 0, sizeof prev_);
  memset(prev2_, 0, sizeof prev2_);
  memset(prev4_, 0, sizeof prev4_);
  memset(head_, 0, sizeof head_);
}

LazyParse::LazyParse(size_t piece, const uint8_t* before, size_t before_size, uint64_t start,
                     const LazyState& state)
    : LazyParse(piece) {
  if (before_size) memcpy(window_, before, before_size);
  strstart_ = static_cast<unsigned>(before_size);
  block_start_ = strstart_;
  high_water_ = before_size;
  slid_ = start - before_size;
  insert_ = strstart_;  // hashed with the first fill, as zlib hashes a dictionary
  match_available_ = state.match_available;
  match_length_ = prev_length_ = state.match_length;
  match_start_ = strstart_ - 1 - state.match_distance;
  given_slide_ = state.window_slides;
}

LazyState LazyParse::State() const {
  return {match_available_, match_length_, strstart_ - 1 - match_start_, WindowSlidesHere()};
}

// At a top kMaxDistance past a multiple of the window, where the string
// kMaxDistance back becomes the new start of zlib's window if it slides
// here, and so no match. The counts leave out the last tops of the input.
void LazyParse::AtSlideTop(unsigned* hash_head) {
  const bool slides = WindowSlidesHere();
  const bool head_lost = *hash_head != 0 && strstart_ - *hash_head == kMaxDistance && slides;
#ifdef FARDEL_DEFLATE_COUNTS
  if (lookahead_ >= kMinLookahead) {
    if (slide_top_ == Position() + 1) counts_.window_slides++;
    if (slides) counts_.foretold_slides++;
    if (head_lost) counts_.heads_lost++;
  }
#endif
  if (head_lost) *hash_head = 0;
}

void LazyParse::SlideHashes() {
  for (auto& entry : head_) entry = static_cast<uint16_t>(entry >= kWindowBytes ? entry - kWindowBytes : 0);
  for (auto& entry : prev_) entry = static_cast<uint16_t>(entry >= kWindowBytes ? entry - kWindowBytes : 0);
  if (!kFourLinks) return;
  for (auto& entry : prev2_) entry = static_cast<uint16_t>(entry >= kWindowBytes ? entry - kWindowBytes : 0);
  for (auto& entry : prev4_) entry = static_cast<uint16_t>(entry >= kWindowBytes ? entry - kWindowBytes : 0);
}

#ifdef FARDEL_DEFLATE_COUNTS
// The slide makes the string kMaxDistance back the window's index 0.
void LazyParse::NoteSlideAtMaxDistance() {
  slide_top_ = Position() + 1;
  if (!hashing_ || lookahead_ < kMinMatch) return;
  const uint8_t* s = window_ + strstart_;
  const unsigned hash = ((s[0] << 10) ^ (s[1] << 5) ^ s[2]) & kHashMask;
  if (head_[hash] == kWindowBytes) counts_.heads_lost++;
}
#endif

void LazyParse::Fill() {
  do {
    unsigned more = kWindowSize - lookahead_ - strstart_;
    if (strstart_ >= kWindowBytes + kMaxDistance) {
      FARDEL_COUNTED(if (strstart_ == kWindowBytes + kMaxDistance) NoteSlideAtMaxDistance();)
      memcpy(window_, window_ + kWindowBytes, kWindowBytes - more);
      match_start_ -= kWindowBytes;
      strstart_ -= kWindowBytes;
      block_start_ -= kWindowBytes;
      slid_ += kWindowBytes;
      if (insert_ > strstart_) insert_ = strstart_;
      if (hashing_) SlideHashes();
      more += kWindowBytes;
    }
    if (avail_in_ == 0) break;

    const auto n = static_cast<unsigned>(std::min<size_t>(avail_in_, more));
    memcpy(window_ + strstart_ + lookahead_, next_in_, n);
    next_in_ += n;
    avail_in_ -= n;
    lookahead_ += n;

    if (hashing_ && lookahead_ + insert_ >= kMinMatch) {
      unsigned str = strstart_ - insert_;
      ins_h_ = window_[str];
      ins_h_ = ((ins_h_ << 5) ^ window_[str + 1]) & kHashMask;
      while (insert_) {
        ins_h_ = ((ins_h_ << 5) ^ window_[str + kMinMatch - 1]) & kHashMask;
        Link(str, head_[ins_h_]);
        head_[ins_h_] = static_cast<uint16_t>(str);
        str++;
        insert_--;
        if (lookahead_ + insert_ < kMinMatch) break;
      }
    }
  } while (lookahead_ < kMinLookahead && avail_in_ != 0);

  // zlib zeroes the bytes a match may read past the data until the window
  // has been written once; they can decide between equal matches at the end.
  if (high_water_ < kWindowSize) {
    const uint64_t current = strstart_ + lookahead_;
    if (high_water_ < current) {
      const uint64_t init = std::min<uint64_t>(kWindowSize - current, kMaxMatch);
      memset(window_ + current, 0, init);
      high_water_ = current + init;
    } else if (high_water_ < current + kMaxMatch) {
      const uint64_t init =
          std::min<uint64_t>(current + kMaxMatch - high_water_, kWindowSize - high_water_);
      memset(window_ + high_water_, 0, init);
      high_water_ += init;
    }
  }
}

void LazyParse::Resume(const LazyState& state, uint64_t block_start) {
  hashing_ = true;
  previous_top_known_ = false;
  given_slide_ = state.window_slides;
  memset(prev_, 0, sizeof prev_);
  memset(prev2_, 0, sizeof prev2_);
  memset(prev4_, 0, sizeof prev4_);
  memset(head_, 0, sizeof head_);
  const unsigned from = strstart_ > kWindowMask ? strstart_ - kWindowMask : 0;
  // zlib leaves the last two positions of the input out of the chains.
  const unsigned data_end = strstart_ + lookahead_;
  for (unsigned p = from; p < strstart_ && p + kMinMatch <= data_end; p++) {
    ins_h_ = ((window_[p] << 10) ^ (window_[p + 1] << 5) ^ window_[p + 2]) & kHashMask;
    Link(p, head_[ins_h_]);
    head_[ins_h_] = static_cast<uint16_t>(p);
  }
  // What the rolling hash holds before the string at strstart is hashed.
  ins_h_ = ((window_[strstart_] << 5) ^ window_[strstart_ + 1]) & kHashMask;
  match_available_ = state.match_available;
  match_length_ = prev_length_ = state.match_length;
  match_start_ = strstart_ - 1 - state.match_distance;
  block_start_ = static_cast<int64_t>(block_start - slid_);
}

// zlib's longest_match: the first candidate on the chain that agrees on the
// most bytes, of at most kMaxChain (a quarter of them after a good match).
// A 32-bit build walks the chain one link at a time, as zlib does. A 64-bit
// one walks it four candidates at a time, each a link of prev4_ from the
// one four before, so that the four loads of a step do not wait for each
// other; the candidates are still weighed in the chain's order, and the
// walk stops at the first one beyond the limit, as zlib's does.
unsigned LazyParse::LongestMatch(unsigned cur_match) {
  unsigned chain_length = kMaxChain;
  const uint8_t* const scan = window_ + strstart_;
  unsigned best_len = prev_length_;
  unsigned nice_match = kMaxMatch;
  const unsigned limit = strstart_ > kMaxDistance ? strstart_ - kMaxDistance : 0;
  // A candidate must agree on its first two bytes, and on the two that end
  // the best match so far, to be worth comparing.
  const uint16_t scan_start = Load16(scan);
  uint16_t scan_end = Load16(scan + best_len - 1);

  if (prev_length_ >= kGoodLength) chain_length >>= 2;
  if (nice_match > lookahead_) nice_match = lookahead_;

  // True when the walk ends at this candidate.
  auto weigh = [&](unsigned candidate) {
    const uint8_t* match = window_ + candidate;
    if (Load16(match + best_len - 1) != scan_end || Load16(match) != scan_start) return false;
    // The third byte agrees too: the hashes are equal and the first two do.
    const unsigned len = CommonLength(scan, match);
    if (len <= best_len) return false;
    match_start_ = candidate;
    best_len = len;
    scan_end = Load16(scan + best_len - 1);
    return len >= nice_match;
  };

  if constexpr (!kFourLinks) {
    unsigned candidate = cur_match;
    while (!weigh(candidate) && (candidate = prev_[candidate & kWindowMask]) > limit &&
           --chain_length != 0) {
    }
  } else {
    unsigned c0 = cur_match, c1 = prev_[c0 & kWindowMask];
    unsigned c2 = prev2_[c0 & kWindowMask], c3 = prev2_[c1 & kWindowMask];
    for (;;) {
      const unsigned n0 = prev4_[c0 & kWindowMask], n1 = prev4_[c1 & kWindowMask];
      const unsigned n2 = prev4_[c2 & kWindowMask], n3 = prev4_[c3 & kWindowMask];
      if (weigh(c0) || c1 <= limit || --chain_length == 0) break;
      if (weigh(c1) || c2 <= limit || --chain_length == 0) break;
      if (weigh(c2) || c3 <= limit || --chain_length == 0) break;
      if (weigh(c3) || n0 <= limit || --chain_length == 0) break;
      c0 = n0, c1 = n1, c2 = n2, c3 = n3;
    }
  }
  return best_len <= lookahead_ ? best_len : lookahead_;
}

}  // namespace fardel::deflate9
