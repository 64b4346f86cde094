// Inputs of several megabytes built from a few parameters for the edges of
// zlib's parse: units repeated at the periods where its window, its hash
// chains and the pieces it is handed meet, runs across the ends of chunks,
// and the one coincidence at which its window's slide loses a match; and the
// sizes around a constant of the deflate. Shared by the deflate's tests, the
// compressor's and the deflate's fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lazy_parse.h"

namespace fardel_test {

struct EdgeRecipe {
  uint64_t seed = 0;
  size_t size = 0;
  size_t random_head = 0;  // random bytes before the first unit
  size_t period = 0;       // then a random unit of this many bytes, repeated; 0: random bytes
  // Every so many bytes the unit and random bytes take turns; 0: never.
  size_t switch_every = 0;
  // A run of 300 equal bytes across every multiple of this; 0: none.
  size_t runs_every = 0;
  // Before every piece end where zlib's window can slide exactly at the top
  // kMaxDistance past its new start, a match that ends on that top and a
  // string there whose only earlier copy is that start.
  bool plant_lost_heads = false;
};

class EdgeRandom {
 public:
  explicit EdgeRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {  // splitmix64
    uint64_t z = (state_ += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next() >> 56); }

 private:
  uint64_t state_;
};

namespace edges_detail {

using fardel::deflate9::kMaxDistance;
using fardel::deflate9::kMaxMatch;
using fardel::deflate9::kMinLookahead;
using fardel::deflate9::kWindowBytes;

inline unsigned HashAt(const std::vector<uint8_t>& data, size_t p) {
  return ((data[p] << 10) ^ (data[p + 1] << 5) ^ data[p + 2]) & (kWindowBytes - 1);
}

// Whether no position between from and top has top's hash.
inline bool HashIsNewSince(const std::vector<uint8_t>& data, size_t from, size_t top) {
  const unsigned hash = HashAt(data, top);
  for (size_t p = from + 1; p < top; p++)
    if (HashAt(data, p) == hash) return false;
  return true;
}

// At top, kMaxDistance past the new start of zlib's window, the window
// slides when the piece end was out of reach of the top before. A longest
// match ends on top, so that the top before is kMaxMatch - 1 back; the
// bytes at top are copied from the window's start, with a hash that no
// position between has.
inline void PlantLostHead(std::vector<uint8_t>& data, size_t top, EdgeRandom& random) {
  const size_t start = top - kMaxDistance;
  const size_t source = top - kMaxMatch - 3000;
  for (size_t i = 0; i < kMaxMatch; i++) data[top - kMaxMatch + i] = data[source + i];
  for (int tries = 0; tries < 1000; tries++) {
    // Longer than three bytes, which so far back would be no match at all.
    for (size_t i = 0; i < 16; i++) data[start + i] = data[top + i] = random.Byte();
    // The match must end on top, and start's string be the head there.
    if (data[source + kMaxMatch] == data[top]) continue;
    if (HashIsNewSince(data, start, top)) return;
  }
}

}  // namespace edges_detail

// The sizes from two below a constant of the deflate to two above it.
inline std::vector<size_t> SizesAround(size_t at) {
  std::vector<size_t> sizes;
  for (size_t size = at > 2 ? at - 2 : 0; size <= at + 2; size++) sizes.push_back(size);
  return sizes;
}

inline std::vector<uint8_t> Expand(const EdgeRecipe& recipe, size_t piece = 10000) {
  using namespace edges_detail;
  EdgeRandom random(recipe.seed);
  std::vector<uint8_t> unit(recipe.period);
  for (auto& b : unit) b = random.Byte();
  std::vector<uint8_t> data(recipe.size);
  for (size_t i = 0; i < data.size(); i++) {
    const size_t in_units = i - recipe.random_head;
    const bool random_here = i < recipe.random_head || unit.empty() ||
                             (recipe.switch_every && (in_units / recipe.switch_every) % 2 == 1);
    data[i] = random_here ? random.Byte() : unit[in_units % unit.size()];
  }
  if (recipe.runs_every) {
    for (size_t end = recipe.runs_every; end + 150 < data.size(); end += recipe.runs_every)
      for (size_t i = end - 150; i < end + 150; i++) data[i] = static_cast<uint8_t>(end >> 8);
  }
  if (recipe.plant_lost_heads && piece) {
    for (size_t piece_end = piece; piece_end + 1000 < data.size(); piece_end += piece) {
      const size_t top = piece_end - piece_end % kWindowBytes + kMaxDistance;
      // zlib's window refills at top only with the piece end in reach, and
      // the longest match before it leaves it so only this far on.
      if (top < kWindowBytes + kMaxDistance || piece_end <= top) continue;
      if (piece_end - top < kMinLookahead - kMaxMatch + 1 || piece_end - top >= kMinLookahead) continue;
      PlantLostHead(data, top, random);
    }
  }
  return data;
}

}  // namespace fardel_test
