// The deflate's choice between a stored, a fixed and a dynamic block where
// two of them cost the same bytes: zlib stores a block as long as the
// shorter coded one, and takes the fixed codes over the block's own at the
// same length. Small inputs are built so that each tie is met, and every
// stream is held to zlib's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deflate/exact_deflate.h"
#include "deflate_edges.h"
#include "deflate_reference.h"
#include "huffman_block.h"

namespace fardel_test {
namespace {

using fardel::deflate9::BlockTiesMet;

// count bytes that repeat no three in a row: taken from the lower 144
// values, which the fixed codes give eight bits, but for upper (that many,
// spread out), which they give nine, so the fixed block grows by a bit a
// byte of them against a stored one.
Bytes LiteralsOfEightAndNineBits(size_t count, size_t upper, uint64_t seed) {
  EdgeRandom random(seed);
  Bytes data(count);
  for (size_t i = 0; i < count; i++) {
    const bool nine_bits = upper && i % (count / upper + 1) == 0;
    data[i] = static_cast<uint8_t>(nine_bits ? 144 + random.Next() % 112 : random.Next() % 144);
  }
  return data;
}

// count bytes where one value stands in every so many and the rest are
// random: the block's own codes gain on eight bits a byte as that value
// grows common, and pass the stored block's length somewhere.
Bytes RandomWithOneCommonByte(size_t count, size_t every, uint64_t seed) {
  EdgeRandom random(seed);
  Bytes data(count);
  for (size_t i = 0; i < count; i++)
    data[i] = i % every == 0 ? 'e' : random.Byte();
  return data;
}

// count bytes of a few letters, which the block's own codes and the fixed
// ones cost about the same.
Bytes FewLetters(size_t count, unsigned letters, uint64_t seed) {
  EdgeRandom random(seed);
  Bytes data(count);
  for (auto& b : data) b = static_cast<uint8_t>('a' + random.Next() % letters);
  return data;
}

TEST(BlockChoice, AtEachTieTheBlockIsZlibs) {
  std::vector<Bytes> inputs;
  for (size_t count = 40; count <= 200; count += 7)
    for (size_t upper = 0; upper <= 40; upper += 3)
      inputs.push_back(LiteralsOfEightAndNineBits(count, upper, count * 100 + upper));
  for (size_t every = 2; every <= 40; every++)
    for (uint64_t seed = 0; seed < 4; seed++)
      inputs.push_back(RandomWithOneCommonByte(3000 + 37 * seed, every, seed));
  for (size_t count = 20; count <= 400; count += 9)
    for (unsigned letters = 2; letters <= 20; letters += 3)
      inputs.push_back(FewLetters(count, letters, count + letters));

  fardel::deflate9::BlockTies& ties = BlockTiesMet();
  ties.stored_and_fixed = ties.stored_and_dynamic = ties.fixed_and_dynamic = 0;
  for (size_t i = 0; i < inputs.size(); i++) {
    SCOPED_TRACE("input " + std::to_string(i) + ", " + std::to_string(inputs[i].size()) +
                 " bytes");
    const Bytes expected = ZlibStream(inputs[i], 0);
    EXPECT_TRUE(DeflateLikeZlib(inputs[i].data(), inputs[i].size(), 0) == expected);
    EXPECT_TRUE(OneThreadStream(inputs[i], 0) == expected);
  }
  // Each tie is met by several inputs; the counts are of both runs.
  EXPECT_GE(ties.stored_and_fixed.load(), 2u) << "stored as long as fixed";
  EXPECT_GE(ties.stored_and_dynamic.load(), 2u) << "stored as long as dynamic";
  EXPECT_GE(ties.fixed_and_dynamic.load(), 2u) << "fixed as long as dynamic";
}

}  // namespace
}  // namespace fardel_test
