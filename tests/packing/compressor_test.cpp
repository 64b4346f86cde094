#include "compressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <vector>

#include "platform.h"
#include "compress_to_stream.h"
#include "support_file_parser.h"
#include "table_packer.h"
#include "test_data.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

using fardel::CompressFile;
using fardel::Fault;
using fardel::NativePlatform;

// Compresses content through real files and returns the output bytes.
std::string Compress(const std::string& content, Fault* fault = nullptr) {
  TestFolder folder;
  folder.Write("in", content);
  InputFile in(folder.Path("in"));
  FILE* out = fopen(folder.Path("out").c_str(), "wb");
  const Fault result = CompressToStream(in, out).code;
  fclose(out);
  if (fault) *fault = result;
  return folder.Read("out");
}

TEST(Compressor, EmptyInputIsTheEightByteStream) {
  Fault fault;
  EXPECT_EQ(Compress("", &fault), std::string("\x78\xDA\x03\x00\x00\x00\x00\x01", 8));
  EXPECT_EQ(fault, Fault::kNone);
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
  fardel::Result Write(const unsigned char*, size_t size) override {
    sizes.push_back(size);
    return {};
  }
  fardel::Result Restart() override {
    sizes.clear();
    return {};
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
    InputFile in(folder.Path("in"));
    ASSERT_TRUE(in.get());
    PieceSizes sink;
    fardel::ReadCounter read;
    EXPECT_EQ(CompressFile(NativePlatform(), in, sink, read).code, Fault::kNone);
    EXPECT_EQ(sink.sizes, c.pieces);
  }
}

// Keeps what the compressor hands on; forgets it when told to start over,
// unless it is one that cannot.
class MemorySink final : public fardel::CompressSink {
 public:
  explicit MemorySink(bool can_restart = true) : can_restart_(can_restart) {}
  fardel::Result Write(const unsigned char* data, size_t size) override {
    bytes.append(reinterpret_cast<const char*>(data), size);
    return {};
  }
  fardel::Result Restart() override {
    ++restarts;
    if (!can_restart_) return {Fault::kWriteTemp, NativePlatform().ErrnoText(EROFS)};
    bytes.clear();
    return {};
  }
  std::string bytes;
  int restarts = 0;

 private:
  const bool can_restart_;
};

// Stand-ins for the threaded deflate. The first reads a little, writes a
// broken stream and finds that it does not check.
fardel::Result WritesABrokenStream(fardel::Platform& os, fardel::File* input, uint64_t,
                                   fardel::CompressSink& output, fardel::ThreadBudget*,
                                   fardel::ReadCounter&) {
  unsigned char some[3000];
  size_t got = 0;
  std::string ignored;
  os.Read(input, some, sizeof some, &got, &ignored);
  output.Write(some, got);
  return {Fault::kStreamCheckFailed, ""};
}
// The next writes part of a stream and then finds no memory.
fardel::Result RunsOutOfMemory(fardel::Platform& os, fardel::File* input, uint64_t told,
                               fardel::CompressSink& output, fardel::ThreadBudget* threads,
                               fardel::ReadCounter& read) {
  WritesABrokenStream(os, input, told, output, threads, read);
  return {Fault::kNoMemory, ""};
}
fardel::Result FailsToRead(fardel::Platform& os, fardel::File*, uint64_t, fardel::CompressSink&,
                           fardel::ThreadBudget*, fardel::ReadCounter&) {
  return {Fault::kCannotRead, os.ErrnoText(EIO)};
}
fardel::Result FailsToWrite(fardel::Platform& os, fardel::File*, uint64_t, fardel::CompressSink&,
                            fardel::ThreadBudget*, fardel::ReadCounter&) {
  return {Fault::kWriteTemp, os.ErrnoText(ENOSPC)};
}

// On two threads, the calling one among them, for a file told to be of
// told bytes; the bytes read are counted in read, when it is given.
fardel::Result CompressOnTwoThreads(fardel::File* in, fardel::CompressSink& sink,
                                    fardel::DeflateEngine engine,
                                    fardel::ReadCounter* read = nullptr,
                                    fardel::Remade* remade = nullptr,
                                    uint64_t told = fardel::kSplitFrom) {
  fardel::ThreadBudget threads(2);
  threads.Borrow();
  fardel::ReadCounter uncounted;
  fardel::Remade ignored;
  return fardel::CompressStream(NativePlatform(), in, told, sink, &threads,
                                read ? *read : uncounted, remade ? remade : &ignored, engine);
}

TEST(Compressor, TheStreamIsZlibsAndABrokenOneIsMadeAgain) {
  const std::string content = TableLikeBytes(300000, 9);
  const std::string expected = Compress(content);
  const struct {
    const char* what;
    fardel::DeflateEngine engine;
    uint64_t told;  // the size the file was told to have
    int restarts;
    fardel::Remade remade;
  } cases[] = {
      {"the program's deflate, split", fardel::DeflateFile, fardel::kSplitFrom, 0,
       fardel::Remade::kNo},
      {"the program's deflate, on one thread", fardel::DeflateFile, content.size(), 0,
       fardel::Remade::kNo},
      {"a deflate whose stream does not check", WritesABrokenStream, 0, 1,
       fardel::Remade::kFailedCheck},
      {"a deflate that finds no memory", RunsOutOfMemory, 0, 1, fardel::Remade::kNoMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    folder.Write("in", content);
    InputFile in(folder.Path("in"));
    ASSERT_TRUE(in.get());
    MemorySink sink;
    fardel::ReadCounter read;
    fardel::Remade remade;
    EXPECT_EQ(CompressOnTwoThreads(in, sink, c.engine, &read, &remade, c.told).code, Fault::kNone);
    EXPECT_EQ(sink.restarts, c.restarts);
    // A stream made again counts the file's bytes once.
    EXPECT_EQ(read.SoFar(), content.size());
    EXPECT_EQ(remade, c.remade);
    EXPECT_TRUE(sink.bytes == expected);
  }
}

// The packer's holder keeps a large stream on the disk: the broken one is
// cut away there, and the file holds zlib's stream alone.
TEST(Compressor, OnThreadsABrokenStreamOnTheDiskIsCutAway) {
  const std::string content = TableLikeBytes(300000, 11);
  TestFolder folder;
  folder.Write("in", content);
  InputFile in(folder.Path("in"));
  ASSERT_TRUE(in.get());
  const OpenedFolder opened(folder.Path());
  fardel::TempFile held;
  ASSERT_TRUE(fardel::TempFile::Make(NativePlatform(), opened.get(), &held).ok());
  {
    fardel::ReadCounter read;
    fardel::StreamHolder holder(NativePlatform(), read, 0, held.file());
    EXPECT_EQ(CompressOnTwoThreads(in, holder, WritesABrokenStream).code, Fault::kNone);
  }
  // Read through its handle: nothing else may open it while it is held.
  std::string error, stored;
  ASSERT_TRUE(NativePlatform().Rewind(held.file(), &error)) << error;
  char chunk[4096];
  size_t got = 0;
  while (NativePlatform().Read(held.file(), chunk, sizeof chunk, &got, &error) && got > 0)
    stored.append(chunk, got);
  EXPECT_TRUE(stored == Compress(content));
}

TEST(Compressor, OnThreadsEveryFailureKeepsItsCause) {
  const struct {
    const char* what;
    fardel::DeflateEngine engine;
    bool can_restart;
    Fault fault;
    int error;  // whose words come back
  } cases[] = {
      {"a failed read", FailsToRead, true, Fault::kCannotRead, EIO},
      {"a failed write", FailsToWrite, true, Fault::kWriteTemp, ENOSPC},
      {"a broken stream that cannot be forgotten", WritesABrokenStream, false,
       Fault::kWriteTemp, EROFS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    folder.Write("in", TableLikeBytes(50000, 10));
    InputFile in(folder.Path("in"));
    ASSERT_TRUE(in.get());
    MemorySink sink(c.can_restart);
    const fardel::Result result = CompressOnTwoThreads(in, sink, c.engine);
    EXPECT_EQ(result.code, c.fault);
    EXPECT_EQ(result.detail, NativePlatform().ErrnoText(c.error));
  }
}

TEST(Compressor, ReadFailureIsNotTakenForTheEndOfTheFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows opens no folder as a file whose reads then fail";
#endif
  TestFolder folder;
  folder.MakeFolder("in");
  // A folder opened as a named input opens, and reading it fails.
  fardel::OpenFailure why;
  std::string error;
  fardel::FileHandle in(NativePlatform(), NativePlatform().Open(fardel::OpenFor::kReadNamed,
                                                                folder.Path("in"), &why, &error));
  FILE* out = fopen(folder.Path("out").c_str(), "wb");
  ASSERT_TRUE(in.get() && out) << error;
  EXPECT_EQ(CompressToStream(in.get(), out).code, Fault::kCannotRead);
  fclose(out);
}

#ifndef _WIN32
// The C run-time of Windows does not fail these writes.

TEST(Compressor, WriteFailureIsReported) {
  TestFolder folder;
  folder.Write("in", RandomBytes(50000, 5));
  InputFile in(folder.Path("in"));
  // Writing a stream opened for reading only fails.
  FILE* out = fopen(folder.Path("in").c_str(), "rb");
  ASSERT_TRUE(in.get() && out);
  const fardel::Result result = CompressToStream(in, out);
  EXPECT_EQ(result.code, Fault::kWriteTemp);
  EXPECT_EQ(result.detail, NativePlatform().ErrnoText(EBADF))
      << "the cause comes back with the fault";
  fclose(out);
}
#endif

}  // namespace
}  // namespace fardel_test
