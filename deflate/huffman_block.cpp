/*
 * Encodes one block of symbols the way zlib's tree code does: counts literal/length and distance
 * codes, builds a Huffman tree for each, then a third tree for the bit lengths that describe the
 * first two. TreeBuilder accumulates the block's cost with its own codes and with the fixed codes
 * across all three builds, and EncodeBlock picks stored, fixed or dynamic from those costs. Stored
 * blocks only carry their input here; their bytes are framed by AppendBlock. The lookup tables and
 * fixed codes are built once and shared by every block.
 */
#include "huffman_block.h"

namespace fardel::deflate9 {
namespace {

constexpr int kLengthCodes = 29;
constexpr int kLiterals = 256;
constexpr int kLiteralCodes = kLiterals + 1 + kLengthCodes;  // 286
constexpr int kDistanceCodes = 30;
constexpr int kBitLengthCodes = 19;
// Room for every leaf and inner node of the largest tree with index 0 unused: the heap grows from
// index 1 up while finished nodes are stacked from the top down.
constexpr int kHeapSize = 2 * kLiteralCodes + 1;
constexpr int kMaxBits = 15;
constexpr int kMaxBitLengthBits = 7;
constexpr int kEndBlock = 256;
constexpr int kRepeat3To6 = 16, kZeros3To10 = 17, kZeros11To138 = 18;

constexpr int kLengthExtra[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistanceExtra[kDistanceCodes] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int kBitLengthExtra[kBitLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 2, 3, 7};
// The order in which the bit-length code's own lengths are sent, so that unused ones at the end
// can be left off (max_bl_index).
constexpr uint8_t kBitLengthOrder[kBitLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// A tree element. As in zlib, one field holds the frequency until the code
// replaces it, and the other the parent until the bit length replaces it:
// the order in which the tree building reads them depends on that.
struct Node {
  uint16_t freq_or_code = 0;
  uint16_t parent_or_length = 0;
};

// The writer packs bits least significant first, so codes are kept reversed: 6 (110) of length 3
// comes out 3 (011); the loop runs at least once and the last shift is undone on return.
unsigned ReverseBits(unsigned code, int length) {
  unsigned result = 0;
  do {
    result |= code & 1;
    code >>= 1;
    result <<= 1;
  } while (--length > 0);
  return result >> 1;
}

// Gives each element with a length its canonical code, bits reversed.
void AssignCodes(Node* tree, int max_code, const uint16_t* count_of_length) {
  uint16_t next_code[kMaxBits + 1];
  unsigned code = 0;
  for (int bits = 1; bits <= kMaxBits; bits++) {
    // The first code of each length is the code after the last one of the length before, doubled:
    // with one code of length 1 and two of length 2, length 1 gets 0 and length 2 gets 2 and 3.
    code = (code + count_of_length[bits - 1]) << 1;
    next_code[bits] = static_cast<uint16_t>(code);
  }
  for (int n = 0; n <= max_code; n++) {
    const int length = tree[n].parent_or_length;
    // Elements of length 0 get no code, and their freq_or_code is left as it was.
    if (length != 0)
      tree[n].freq_or_code = static_cast<uint16_t>(ReverseBits(next_code[length]++, length));
  }
}

struct Tables {
  uint8_t length_code[256];
  uint8_t distance_code[512];
  int length_base[kLengthCodes];
  int distance_base[kDistanceCodes];
  Node fixed_literals[kLiteralCodes + 2];
  Node fixed_distances[kDistanceCodes];

  Tables() {
    int length = 0;
    // length_code maps each of the 256 low-byte values of a match to its length code, and
    // length_base holds each code's first such value.
    for (int code = 0; code < kLengthCodes - 1; code++) {
      length_base[code] = length;
      for (int n = 0; n < (1 << kLengthExtra[code]); n++)
        length_code[length++] = static_cast<uint8_t>(code);
    }
    // Length 258 has a code of its own rather than the last of code 27.
    length_code[length - 1] = kLengthCodes - 1;
    // No extra bits follow code 28, so this base is never subtracted in SendSymbols.
    length_base[kLengthCodes - 1] = 0;

    int distance = 0;
    for (int code = 0; code < 16; code++) {
      distance_base[code] = distance;
      for (int n = 0; n < (1 << kDistanceExtra[code]); n++)
        distance_code[distance++] = static_cast<uint8_t>(code);
    }
    // The first sixteen codes fill 256 entries, so distance is 256 here; from code 16 on, each
    // entry covers 128 distances and is found at 256 plus distance >> 7.
    distance >>= 7;
    for (int code = 16; code < kDistanceCodes; code++) {
      distance_base[code] = distance << 7;
      for (int n = 0; n < (1 << (kDistanceExtra[code] - 7)); n++)
        distance_code[256 + distance++] = static_cast<uint8_t>(code);
    }

    uint16_t count_of_length[kMaxBits + 1] = {};
    for (int n = 0; n < kLiteralCodes + 2; n++) {
      // The fixed literal/length code's lengths, including two elements past 286 that get codes
      // but never appear in a block.
      const int bits = n < 144 ? 8 : n < 256 ? 9 : n < 280 ? 7 : 8;
      fixed_literals[n].parent_or_length = static_cast<uint16_t>(bits);
      count_of_length[bits]++;
    }
    AssignCodes(fixed_literals, kLiteralCodes + 1, count_of_length);
    for (int n = 0; n < kDistanceCodes; n++) {
      fixed_distances[n].parent_or_length = 5;
      // All fixed distance codes are five bits long, so the canonical code of element n is n
      // itself, reversed.
      fixed_distances[n].freq_or_code = static_cast<uint16_t>(ReverseBits(n, 5));
    }
  }

  unsigned DistanceCode(unsigned distance_less_one) const {
    // A distance less one of 300 reads distance_code[256 + 2], which is code 16 with base 256,
    // leaving 44 for its extra bits.
    return distance_less_one < 256 ? distance_code[distance_less_one]
                                   : distance_code[256 + (distance_less_one >> 7)];
  }
};

const Tables& tables() {
  // A function-local static is initialized once, even when first reached from several threads.
  static const Tables instance;
  return instance;
}

// What differs between the three trees: extra bits per element from extra_base on, which count in
// the cost, and the longest length allowed.
struct TreeKind {
  const Node* fixed;  // the fixed code, when the block could use one
  const int* extra_bits;
  int extra_base;
  int elements;
  int max_length;
};

// Builds the three code trees of one block, counting what the block would
// cost with its own codes (opt_len) and with the fixed ones (static_len),
// exactly as zlib's tree building does, ties and overflow included.
class TreeBuilder {
 public:
  // Both costs add up over every Build of one block; the bit-length build adds to opt_len only,
  // having no fixed code.
  uint64_t opt_len = 0;
  uint64_t static_len = 0;

  // Returns the largest code with a frequency.
  int Build(Node* tree, const TreeKind& kind) {
    heap_len_ = 0;
    heap_max_ = kHeapSize;
    int max_code = -1;
    for (int n = 0; n < kind.elements; n++) {
      if (tree[n].freq_or_code != 0) {
        // Elements with a frequency go into the 1-based heap; the others get length 0 and no code.
        heap_[++heap_len_] = max_code = n;
        depth_[n] = 0;
      } else {
        tree[n].parent_or_length = 0;
      }
    }
    // A code needs two elements at least, even if they are never sent.
    while (heap_len_ < 2) {
      // The filler is the element above max_code while max_code is below 2, else element 0: a
      // block with no matches gets distance elements 0 and 1. Its forced frequency of 1 is taken
      // off the costs now, since AssignLengths will count it.
      const int node = heap_[++heap_len_] = (max_code < 2 ? ++max_code : 0);
      tree[node].freq_or_code = 1;
      depth_[node] = 0;
      opt_len--;
      if (kind.fixed) static_len -= kind.fixed[node].parent_or_length;
    }
    // A min-heap on frequency, ties going to the shallower node (Smaller).
    for (int n = heap_len_ / 2; n >= 1; n--) SiftDown(tree, n);

    // Inner nodes take indices from elements upward; each round pops the two least, stacks them at
    // the top of heap_ and pushes their parent, until only the root is left.
    int node = kind.elements;
    do {
      const int least = heap_[1];
      heap_[1] = heap_[heap_len_--];
      SiftDown(tree, 1);
      const int next = heap_[1];
      heap_[--heap_max_] = least;
      heap_[--heap_max_] = next;
      tree[node].freq_or_code =
          static_cast<uint16_t>(tree[least].freq_or_code + tree[next].freq_or_code);
      // Depth is only used to break frequency ties in Smaller.
      depth_[node] =
          static_cast<uint8_t>((depth_[least] >= depth_[next] ? depth_[least] : depth_[next]) + 1);
      tree[least].parent_or_length = tree[next].parent_or_length = static_cast<uint16_t>(node);
      heap_[1] = node++;
      SiftDown(tree, 1);
    } while (heap_len_ >= 2);
    heap_[--heap_max_] = heap_[1];

    AssignLengths(tree, kind, max_code);
    AssignCodes(tree, max_code, count_of_length_);
    return max_code;
  }

 private:
  bool Smaller(const Node* tree, int n, int m) const {
    return tree[n].freq_or_code < tree[m].freq_or_code ||
           (tree[n].freq_or_code == tree[m].freq_or_code && depth_[n] <= depth_[m]);
  }

  void SiftDown(const Node* tree, int k) {
    const int v = heap_[k];
    int j = k << 1;
    while (j <= heap_len_) {
      if (j < heap_len_ && Smaller(tree, heap_[j + 1], heap_[j])) j++;
      if (Smaller(tree, v, heap_[j])) break;
      heap_[k] = heap_[j];
      k = j;
      j <<= 1;
    }
    heap_[k] = v;
  }

  // The bit lengths from the tree, capped at the kind's maximum the way
  // zlib caps them, and the two costs.
  void AssignLengths(Node* tree, const TreeKind& kind, int max_code) {
    for (auto& c : count_of_length_) c = 0;
    // The root, stacked last at heap_max_, gets length 0.
    tree[heap_[heap_max_]].parent_or_length = 0;
    int overflow = 0;
    int h;
    // Every node is stacked below its children, so walking up from heap_max_ reaches each parent
    // first; its field already holds its length while a child's still holds the parent index.
    for (h = heap_max_ + 1; h < kHeapSize; h++) {
      const int n = heap_[h];
      int bits = tree[tree[n].parent_or_length].parent_or_length + 1;
      // Inner nodes are capped too, so everything beneath a capped node is counted as overflow as
      // well.
      if (bits > kind.max_length) bits = kind.max_length, overflow++;
      tree[n].parent_or_length = static_cast<uint16_t>(bits);
      if (n > max_code) continue;  // an inner node
      count_of_length_[bits]++;
      // Extra bits count only from extra_base on: for literals from 257, the first length code.
      const int extra = n >= kind.extra_base ? kind.extra_bits[n - kind.extra_base] : 0;
      const uint64_t freq = tree[n].freq_or_code;
      opt_len += freq * static_cast<unsigned>(bits + extra);
      if (kind.fixed) static_len += freq * static_cast<unsigned>(kind.fixed[n].parent_or_length + extra);
    }
    if (overflow == 0) return;

    // A leaf at the deepest length below the cap moves one deeper beside an overflowed leaf, and
    // the cap's count drops by one; overflow falls by two each round, so an odd count ends at -1.
    do {
      int bits = kind.max_length - 1;
      while (count_of_length_[bits] == 0) bits--;
      count_of_length_[bits]--;
      count_of_length_[bits + 1] += 2;
      count_of_length_[kind.max_length]--;
      overflow -= 2;
    } while (overflow > 0);

    // The new counts are handed out again, longest first, to leaves from the least frequent up
    // (heap_ from h down), and opt_len takes the change of bits times frequency; static_len is
    // unaffected.
    for (int bits = kind.max_length; bits != 0; bits--) {
      int n = count_of_length_[bits];
      while (n != 0) {
        const int m = heap_[--h];
        if (m > max_code) continue;
        if (tree[m].parent_or_length != bits) {
          opt_len += (static_cast<uint64_t>(bits) - tree[m].parent_or_length) * tree[m].freq_or_code;
          tree[m].parent_or_length = static_cast<uint16_t>(bits);
        }
        n--;
      }
    }
  }

  int heap_[kHeapSize];
  int heap_len_ = 0;
  int heap_max_ = 0;
  uint8_t depth_[kHeapSize];
  uint16_t count_of_length_[kMaxBits + 1];
};

// How a tree's lengths are sent: runs of a length are counted in the
// bit-length code, and sent with the same rules.
template <class Emit>
void WalkLengths(const Node* tree, int max_code, Emit&& emit) {
  // Lengths are sent in runs: zeros in runs of 3 to 10 or 11 to 138 (codes 17 and 18), others as
  // the length once and then code 16 for 3 to 6 repeats; emit gets the code, how many times it is
  // sent, and an extra value with its bit count.
  int previous = -1;
  int next = tree[0].parent_or_length;
  int count = 0;
  int max_count = 7, min_count = 4;
  // A tree that starts with a zero length may start with a long zero run.
  if (next == 0) max_count = 138, min_count = 3;
  for (int n = 0; n <= max_code; n++) {
    const int current = next;
    // The element after the last one ends every run.
    next = n + 1 <= max_code ? tree[n + 1].parent_or_length : 0xffff;
    if (++count < max_count && current == next) continue;
    // Too short for a repeat code: the length itself is sent count times.
    if (count < min_count) {
      emit(current, count, 0, 0);
    } else if (current != 0) {
      // Lengths 8,8,8,8,8 send 8 once and then code 16 with extra 1, four repeats; a run cut at
      // its maximum skips resending the length, since previous already holds it.
      if (current != previous) {
        emit(current, 1, 0, 0);
        count--;
      }
      emit(kRepeat3To6, 1, count - 3, 2);
    } else if (count <= 10) {
      emit(kZeros3To10, 1, count - 3, 3);
    } else {
      emit(kZeros11To138, 1, count - 11, 7);
    }
    count = 0;
    previous = current;
    // After a run cut at its maximum, the same length goes on straight into repeats of 3 to 6.
    if (next == 0) {
      max_count = 138, min_count = 3;
    } else if (current == next) {
      max_count = 6, min_count = 3;
    } else {
      max_count = 7, min_count = 4;
    }
  }
}

// Counts how often each bit-length code would be sent; both trees add into the same bit_lengths,
// as one code sends them both.
void CountLengths(const Node* tree, int max_code, Node* bit_lengths) {
  WalkLengths(tree, max_code, [&](int code, int times, unsigned, unsigned) {
    bit_lengths[code].freq_or_code = static_cast<uint16_t>(bit_lengths[code].freq_or_code + times);
  });
}

// Must run after bit_lengths is built, when its freq_or_code fields hold codes rather than counts.
void SendLengths(const Node* tree, int max_code, const Node* bit_lengths, BitWriter& out) {
  WalkLengths(tree, max_code, [&](int code, int times, unsigned extra, unsigned extra_bits) {
    for (int i = 0; i < times; i++)
      out.Put(bit_lengths[code].freq_or_code, bit_lengths[code].parent_or_length);
    if (extra_bits) out.Put(extra, extra_bits);
  });
}

// Distance 0 marks a literal in the low byte; otherwise the low byte gives the length code, sent
// as element 257 plus that code with its extra bits, then the distance code and its extra bits;
// the end-of-block code closes the block.
void SendSymbols(const BlockSource& block, const Node* literals, const Node* distances,
                 BitWriter& out) {
  const Tables& t = tables();
  for (size_t i = 0; i < block.symbol_count; i++) {
    const Symbol s = block.symbols[i];
    unsigned distance = SymbolDistance(s);
    unsigned lc = s & 0xff;
    if (distance == 0) {
      out.Put(literals[lc].freq_or_code, literals[lc].parent_or_length);
      continue;
    }
    unsigned code = t.length_code[lc];
    out.Put(literals[code + kLiterals + 1].freq_or_code,
            literals[code + kLiterals + 1].parent_or_length);
    if (kLengthExtra[code]) out.Put(lc - t.length_base[code], kLengthExtra[code]);
    // The distance tables are indexed by distance less one: distance 1 is code 0.
    distance--;
    code = t.DistanceCode(distance);
    out.Put(distances[code].freq_or_code, distances[code].parent_or_length);
    if (kDistanceExtra[code]) out.Put(distance - t.distance_base[code], kDistanceExtra[code]);
  }
  out.Put(literals[kEndBlock].freq_or_code, literals[kEndBlock].parent_or_length);
}

}  // namespace

EncodedBlock EncodeBlock(const BlockSource& block) {
  const Tables& t = tables();
  // Node's member initializers zero every frequency of these arrays.
  Node literals[kHeapSize];
  Node distances[2 * kDistanceCodes + 1];
  Node bit_lengths[2 * kBitLengthCodes + 1];
  // End of block is sent once in every block, so its count starts at 1.
  literals[kEndBlock].freq_or_code = 1;
  for (size_t i = 0; i < block.symbol_count; i++) {
    const Symbol s = block.symbols[i];
    const unsigned distance = SymbolDistance(s);
    if (distance == 0) {
      literals[s & 0xff].freq_or_code++;
    } else {
      literals[t.length_code[s & 0xff] + kLiterals + 1].freq_or_code++;
      distances[t.DistanceCode(distance - 1)].freq_or_code++;
    }
  }

  TreeBuilder builder;
  const int max_literal = builder.Build(
      literals, {t.fixed_literals, kLengthExtra, kLiterals + 1, kLiteralCodes, kMaxBits});
  const int max_distance =
      builder.Build(distances, {t.fixed_distances, kDistanceExtra, 0, kDistanceCodes, kMaxBits});
  CountLengths(literals, max_literal, bit_lengths);
  CountLengths(distances, max_distance, bit_lengths);
  // This build adds the bit lengths' own cost, extra bits of codes 16 to 18 included, to opt_len.
  builder.Build(bit_lengths, {nullptr, kBitLengthExtra, 0, kBitLengthCodes, kMaxBitLengthBits});
  int max_bl_index = kBitLengthCodes - 1;
  // Bit-length codes with no length at the end of the send order are left off, though at least
  // four are always sent.
  while (max_bl_index >= 3 && bit_lengths[kBitLengthOrder[max_bl_index]].parent_or_length == 0)
    max_bl_index--;
  // Three bits for each bit length sent, and the 5 + 5 + 4 bits of the three counts in the dynamic
  // header.
  builder.opt_len += 3 * (static_cast<uint64_t>(max_bl_index) + 1) + 5 + 5 + 4;

  // Three bits for the block header, and seven to round up to whole bytes.
  const uint64_t dynamic_bytes = (builder.opt_len + 3 + 7) >> 3;
  const uint64_t static_bytes = (builder.static_len + 3 + 7) >> 3;
  // On a tie the fixed code is chosen.
  const uint64_t opt_bytes = static_bytes <= dynamic_bytes ? static_bytes : dynamic_bytes;
  FARDEL_COUNTED(CountTies(block, static_bytes, dynamic_bytes, opt_bytes);)

  EncodedBlock encoded;
  encoded.last = block.last;
  // Stored only when the input is at hand and its bytes plus the four of the length and its
  // complement fit: 100 input bytes against a best of 104 are stored.
  if (block.input_size + 4 <= opt_bytes && block.input != nullptr) {
    encoded.stored = true;
    encoded.input = block.input;
    encoded.input_size = block.input_size;
  } else if (static_bytes == opt_bytes) {
    // The three header bits: the last flag in bit 0, the type above it (1 fixed, 2 dynamic).
    encoded.bits.Put((1u << 1) + block.last, 3);
    SendSymbols(block, t.fixed_literals, t.fixed_distances, encoded.bits);
  } else {
    BitWriter& out = encoded.bits;
    out.Put((2u << 1) + block.last, 3);
    // Each count is sent less its least value: 257 literal codes, 1 distance code, 4 bit-length
    // codes.
    out.Put(static_cast<unsigned>(max_literal + 1 - 257), 5);
    out.Put(static_cast<unsigned>(max_distance + 1 - 1), 5);
    out.Put(static_cast<unsigned>(max_bl_index + 1 - 4), 4);
    for (int rank = 0; rank <= max_bl_index; rank++)
      out.Put(bit_lengths[kBitLengthOrder[rank]].parent_or_length, 3);
    SendLengths(literals, max_literal, bit_lengths, out);
    SendLengths(distances, max_distance, bit_lengths, out);
    SendSymbols(block, literals, distances, out);
  }
  return encoded;
}

}  // namespace fardel::deflate9
