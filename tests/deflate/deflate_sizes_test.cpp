// The program's deflate against zlib at every size around the constants of
// the engine (the lookahead, the match lengths, the window, the piece, the
// block and the chunks), through both ways into it: on the calling thread
// alone, and on threads with each layout. The compressor's choice between
// them, by the size told at open, has its table in the packer's tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deflate/exact_deflate.h"
#include "deflate_edges.h"
#include "deflate_reference.h"
#include "huffman_block.h"
#include "lazy_parse.h"
#include "test_data.h"

namespace fardel_test {
namespace {

using namespace fardel::deflate9;

constexpr ParallelDeflateLayout kDefaultLayout{};
constexpr ParallelDeflateLayout kSmallLayout{4096, 512};

// The first size at which a layout plans a second chunk: its first chunk
// is fed kMinLookahead + 1 bytes past where its parse stops.
constexpr size_t SecondChunkFrom(const ParallelDeflateLayout& layout) {
  return layout.chunk + layout.overlap + kMinLookahead + 2;
}

struct Edge {
  const char* what;
  size_t at;
};

const Edge kEdges[] = {
    {"no input", 0},
    {"the shortest match", kMinMatch},
    {"the longest match", kMaxMatch},
    {"the lookahead", kMinLookahead},
    {"a piece", 10000},
    {"two pieces", 20000},
    {"a block of literals", kSymbolsPerBlock},
    {"the farthest match", kMaxDistance},
    {"the window", kWindowBytes},
    {"the first slide", kWindowBytes + kMaxDistance},
    {"the window's buffer", LazyParse::kWindowSize},
    {"a small chunk", kSmallLayout.chunk},
    {"a second small chunk", SecondChunkFrom(kSmallLayout)},
    {"a chunk", kDefaultLayout.chunk},
    {"a second chunk", SecondChunkFrom(kDefaultLayout)},
};

// Random bytes, which make literals and stored blocks, or records with
// matches of every length.
const struct {
  const char* what;
  std::string (*make)(size_t size, unsigned seed);
} kContents[] = {{"random", RandomBytes}, {"table-like", TableLikeBytes}};

TEST(DeflateSizes, SameBytesAsZlibAroundEveryConstantThroughEveryEntry) {
  size_t chunks_below = 0, chunks_above = 0;  // runs on either side of a second chunk
  for (const Edge& edge : kEdges) {
    for (size_t size : SizesAround(edge.at)) {
      for (const auto& content : kContents) {
        SCOPED_TRACE(std::string(edge.what) + ", " + std::to_string(size) + " bytes, " +
                     content.what);
        const std::string made = content.make(size, static_cast<unsigned>(size));
        const Bytes data(made.begin(), made.end());
        const Bytes expected = ZlibStream(data, 10000);
        EXPECT_TRUE(OneThreadStream(data) == expected) << "on one thread";
        EXPECT_TRUE(OneThreadStream(data, 10000, 1) == expected)
            << "on one thread, read a byte at a time";
        for (const ParallelDeflateLayout& layout : {kDefaultLayout, kSmallLayout}) {
          for (unsigned threads : {1u, 2u, 4u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, chunks of " +
                         std::to_string(layout.chunk));
            ParallelDeflateCounts counts;
            EXPECT_TRUE(EngineStream(data, threads, layout, 10000, 7777, &counts) == expected);
            const bool second = size >= SecondChunkFrom(layout);
            EXPECT_EQ(counts.chunks > 1, second) << "chunks planned";
            if (size + 1 == SecondChunkFrom(layout)) chunks_below++;
            if (size == SecondChunkFrom(layout)) chunks_above++;
          }
        }
      }
    }
  }
  // Each layout, both contents, every number of threads.
  EXPECT_EQ(chunks_below, 2u * 3 * 2) << "runs one byte short of a second chunk";
  EXPECT_EQ(chunks_above, 2u * 3 * 2) << "runs with a second chunk of one byte";
}

}  // namespace
}  // namespace fardel_test
