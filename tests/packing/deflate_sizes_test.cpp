// The program's deflate against zlib at every size around the constants of
// the engine (the lookahead, the match lengths, the window, the piece, the
// block, the chunks and the split), through every way into it: on one
// thread, on threads with each layout, and through the compressor for a
// file whose size told at open is not what is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compressor.h"
#include "deflate/exact_deflate.h"
#include "deflate/huffman_block.h"
#include "deflate/lazy_parse.h"
#include "deflate_reference.h"
#include "test_data.h"
#include "test_folder.h"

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

std::vector<size_t> SizesAround(size_t at) {
  std::vector<size_t> sizes;
  for (size_t size = at > 2 ? at - 2 : 0; size <= at + 2; size++) sizes.push_back(size);
  return sizes;
}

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
            EXPECT_TRUE(EngineStream(data, threads, layout, &counts) == expected);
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

// Keeps the size of every piece the compressor hands on, and the bytes.
class PieceSink final : public fardel::CompressSink {
 public:
  fardel::Result Write(const unsigned char* data, size_t size) override {
    pieces.push_back(size);
    bytes.insert(bytes.end(), data, data + size);
    return {};
  }
  fardel::Result Restart() override {
    ADD_FAILURE() << "the stream was made again";
    pieces.clear();
    bytes.clear();
    return {};
  }
  std::vector<size_t> pieces;
  Bytes bytes;
};

// A file that is told at open to be of one size and holds another: a file
// that shrinks or grows while it is packed. The size told sends it to the
// split deflate or to the one on this thread, and neither may trust it.
TEST(DeflateSizes, SameBytesAsZlibWhateverTheSizeToldAtOpen) {
  std::vector<size_t> sizes;
  for (size_t at : {size_t{0}, size_t{kMinLookahead}, size_t{kWindowBytes + kMaxDistance},
                    SecondChunkFrom(kDefaultLayout)})
    for (size_t size : SizesAround(at)) sizes.push_back(size);
  for (size_t size : SizesAround(fardel::kSplitFrom)) sizes.push_back(size);
  bool split_seen = false, serial_seen = false;
  for (size_t size : sizes) {
    const std::string content = TableLikeBytes(size, static_cast<unsigned>(size));
    const Bytes expected = ZlibStream(Bytes(content.begin(), content.end()), 10000);
    TestFolder folder;
    folder.Write("in", content);
    for (uint64_t told : {uint64_t{0}, uint64_t{size}, fardel::kSplitFrom - 1, fardel::kSplitFrom,
                          uint64_t{1} << 40}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, told " + std::to_string(told));
      FILE* in = fopen(folder.Path("in").c_str(), "rb");
      ASSERT_TRUE(in);
      fardel::ThreadBudget threads(2);
      threads.Borrow();
      fardel::ReadCounter read;
      fardel::Remade remade;
      PieceSink sink;
      EXPECT_TRUE(fardel::CompressStream(fardel::NativePlatform(), in, told, sink, &threads, read,
                                         &remade)
                      .ok());
      fclose(in);
      EXPECT_EQ(remade, fardel::Remade::kNo);
      EXPECT_EQ(read.SoFar(), size);
      EXPECT_TRUE(sink.bytes == expected);
      const bool serial = told < fardel::kSplitFrom;
      for (size_t i = 0; serial && i < sink.pieces.size(); i++)
        EXPECT_TRUE(i + 1 < sink.pieces.size() ? sink.pieces[i] == 10000
                                               : sink.pieces[i] > 0 && sink.pieces[i] <= 10000)
            << "piece " << i << " of " << sink.pieces.size() << ": " << sink.pieces[i];
      // On this thread the stream comes in pieces of 10000 bytes, as zlib's
      // does; split, in the writer's larger batches.
      if (expected.size() > 2 * 65536) {
        EXPECT_EQ(sink.pieces.front() > 10000, !serial);
        (serial ? serial_seen : split_seen) = true;
      }
    }
  }
  EXPECT_TRUE(split_seen && serial_seen) << "the split and the one-thread path, on a large file";
}

}  // namespace
}  // namespace fardel_test
