// The compressor against zlib at sizes around the engine's constants and
// the split, for a file whose size told at open is not what is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compress_to_stream.h"
#include "compressor.h"
#include "deflate/exact_deflate.h"
#include "deflate_edges.h"
#include "deflate_reference.h"
#include "lazy_parse.h"
#include "test_data.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

using fardel::deflate9::kMaxDistance;
using fardel::deflate9::kMinLookahead;
using fardel::deflate9::kWindowBytes;

// The first size the deflate on threads plans a second chunk for.
constexpr size_t kSecondChunkFrom = fardel::deflate9::ParallelDeflateLayout().chunk +
                                    fardel::deflate9::ParallelDeflateLayout().overlap +
                                    kMinLookahead + 2;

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
TEST(CompressorSizes, SameBytesAsZlibWhateverTheSizeToldAtOpen) {
  std::vector<size_t> sizes;
  for (size_t at : {size_t{0}, size_t{kMinLookahead}, size_t{kWindowBytes + kMaxDistance},
                    kSecondChunkFrom})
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
      InputFile in(folder.Path("in"));
      ASSERT_TRUE(in.get());
      fardel::ThreadBudget threads(2);
      threads.Borrow();
      fardel::ReadCounter read;
      fardel::Remade remade;
      PieceSink sink;
      EXPECT_TRUE(fardel::CompressStream(fardel::NativePlatform(), in, told, sink, &threads, read,
                                         &remade)
                      .ok());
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
