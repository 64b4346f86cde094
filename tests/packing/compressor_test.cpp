#include "compressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <vector>

#include "support_file_parser.h"
#include "test_data.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

using fardel::CompressFile;
using fardel::CompressStatus;

// Compresses content through real files and returns the output bytes.
std::string Compress(const std::string& content, CompressStatus* status = nullptr) {
  TestFolder folder;
  folder.Write("in", content);
  FILE* in = fopen(folder.Path("in").c_str(), "rb");
  FILE* out = fopen(folder.Path("out").c_str(), "wb");
  const CompressStatus result = CompressFile(in, out).status;
  fclose(in);
  fclose(out);
  if (status) *status = result;
  return folder.Read("out");
}

TEST(Compressor, EmptyInputIsTheEightByteStream) {
  CompressStatus status;
  EXPECT_EQ(Compress("", &status), std::string("\x78\xDA\x03\x00\x00\x00\x00\x01", 8));
  EXPECT_EQ(status, CompressStatus::kOk);
}

TEST(Compressor, OutputInflatesBackWithHeaderAndAdlerTrailer) {
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"one byte", "x"},
      {"table records", TableLikeBytes(250000, 1)},
      {"incompressible", RandomBytes(70001, 2)},
      {"exactly one input buffer", TableLikeBytes(10000, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stream = Compress(c.content);
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stream.substr(0, 2), "\x78\xDA");
    EXPECT_EQ(Inflate(stream), c.content);
    const uLong adler = adler32(adler32(0, nullptr, 0),
                                reinterpret_cast<const Bytef*>(c.content.data()),
                                static_cast<uInt>(c.content.size()));
    const std::string tail = stream.substr(stream.size() - 4);
    const std::string expected = {static_cast<char>(adler >> 24), static_cast<char>(adler >> 16),
                                  static_cast<char>(adler >> 8), static_cast<char>(adler)};
    EXPECT_EQ(tail, expected);
  }
}

TEST(Compressor, SameBytesAsZlibAtLevelNine) {
  const std::string content = TableLikeBytes(123456, 4);
  uLongf size = compressBound(content.size());
  std::string expected(size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(&expected[0]), &size,
                      reinterpret_cast<const Bytef*>(content.data()), content.size(), 9),
            Z_OK);
  expected.resize(size);
  EXPECT_EQ(Compress(content), expected);
}

// Keeps the size of each piece the compressor hands on.
class PieceSizes final : public fardel::CompressSink {
 public:
  bool Write(const unsigned char*, size_t size, int*) override {
    sizes.push_back(size);
    return true;
  }
  bool Restart(int*) override {
    sizes.clear();
    return true;
  }
  std::vector<size_t> sizes;
};

size_t ZlibSize(const std::string& content) {
  uLongf size = compressBound(content.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
            reinterpret_cast<const Bytef*>(content.data()), content.size(), 9);
  return size;
}

// Incompressible bytes whose zlib stream is exactly `size` bytes long:
// their stream is their own length plus a few bytes of framing.
std::string ContentCompressingTo(size_t size) {
  const size_t framing = ZlibSize(RandomBytes(size - 100, 6)) - (size - 100);
  for (size_t n = size - framing - 8; n <= size - framing + 8; ++n) {
    std::string content = RandomBytes(n, 6);
    if (ZlibSize(content) == size) return content;
  }
  ADD_FAILURE() << "no content compresses to " << size << " bytes";
  return "";
}

TEST(Compressor, OutputComesInPiecesOf10000BytesAndOneShorterLastPiece) {
  const struct {
    size_t stream;
    std::vector<size_t> pieces;
  } cases[] = {
      {19999, {10000, 9999}},
      {20000, {10000, 10000}},
      {20001, {10000, 10000, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    TestFolder folder;
    folder.Write("in", ContentCompressingTo(c.stream));
    FILE* in = fopen(folder.Path("in").c_str(), "rb");
    ASSERT_TRUE(in);
    PieceSizes sink;
    EXPECT_EQ(CompressFile(in, sink).status, CompressStatus::kOk);
    fclose(in);
    EXPECT_EQ(sink.sizes, c.pieces);
  }
}

#ifndef _WIN32
// The C run-time of Windows does not fail these reads and writes.
TEST(Compressor, ReadFailureIsNotTakenForTheEndOfTheFile) {
  TestFolder folder;
  // Reading a stream opened for writing only fails.
  FILE* in = fopen(folder.Path("in").c_str(), "wb");
  FILE* out = fopen(folder.Path("out").c_str(), "wb");
  ASSERT_TRUE(in && out);
  EXPECT_EQ(CompressFile(in, out).status, CompressStatus::kReadError);
  fclose(in);
  fclose(out);
}

TEST(Compressor, WriteFailureIsReported) {
  TestFolder folder;
  folder.Write("in", RandomBytes(50000, 5));
  FILE* in = fopen(folder.Path("in").c_str(), "rb");
  // Writing a stream opened for reading only fails.
  FILE* out = fopen(folder.Path("in").c_str(), "rb");
  ASSERT_TRUE(in && out);
  const fardel::CompressResult result = CompressFile(in, out);
  EXPECT_EQ(result.status, CompressStatus::kWriteError);
  EXPECT_EQ(result.error, EBADF) << "the cause comes back with the status";
  fclose(in);
  fclose(out);
}
#endif

}  // namespace
}  // namespace fardel_test
