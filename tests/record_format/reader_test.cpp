// The support file reader on its own: what it finds in good and damaged
// files, read from a file on disk or from a pipe alike, and how it ends on
// input without end.
#include "support_reader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

#include "record_bytes.h"
#include "test_data.h"
#include "test_folder.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fardel_test {
namespace {

#ifdef _WIN32
int OpenPipe(int fds[2]) { return _pipe(fds, 1 << 16, _O_BINARY); }
long WriteTo(int fd, const char* data, size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}
void CloseFd(int fd) { _close(fd); }
FILE* StreamOf(int fd) { return _fdopen(fd, "rb"); }
#else
int OpenPipe(int fds[2]) { return pipe(fds); }
long WriteTo(int fd, const char* data, size_t size) { return write(fd, data, size); }
void CloseFd(int fd) { close(fd); }
FILE* StreamOf(int fd) { return fdopen(fd, "rb"); }
#endif

// Gives the reader the next piece of input; empty when the input ends.
using Source = std::function<std::string()>;

// A pipe that a thread fills from a source until the source ends or the
// reading side is closed.
class Pipe {
 public:
  explicit Pipe(Source source) {
#ifndef _WIN32
    signal(SIGPIPE, SIG_IGN);  // the writer learns of the closed end by EPIPE
#endif
    int fds[2];
    EXPECT_EQ(OpenPipe(fds), 0);
    read_end_ = StreamOf(fds[0]);
    writer_ = std::thread([this, source, fd = fds[1]] {
      for (std::string piece = source(); !piece.empty(); piece = source()) {
        if (WriteTo(fd, piece.data(), piece.size()) != static_cast<long>(piece.size())) break;
        written_ += piece.size();
      }
      CloseFd(fd);
    });
  }
  ~Pipe() {
    if (read_end_) fclose(read_end_);
    if (writer_.joinable()) writer_.join();
  }

  FILE* file() const { return read_end_; }
  // Bytes the writer got into the pipe; known once the reading side is closed.
  uint64_t CloseAndCountWritten() {
    fclose(read_end_);
    read_end_ = nullptr;
    writer_.join();
    return written_;
  }

 private:
  FILE* read_end_ = nullptr;
  std::thread writer_;
  uint64_t written_ = 0;
};

Source Once(const std::string& bytes) {
  auto given = std::make_shared<bool>(false);
  return [bytes, given] {
    if (*given) return std::string();
    *given = true;
    return bytes;
  };
}

// The reader's bytes, from a stdio stream.
class StdioSource final : public fardel::ByteSource {
 public:
  explicit StdioSource(FILE* file) : file_(file) {}
  bool Read(unsigned char* data, size_t size, size_t* got) override {
    *got = fread(data, 1, size, file_);
    return !ferror(file_);
  }

 private:
  FILE* file_;
};

// Everything the reader tells of a support file: one line per record, and
// one for the problem that ended the walk.
std::vector<std::string> Walk(FILE* file) {
  StdioSource source(file);
  fardel::SupportFileReader reader(source);
  fardel::RecordHeader header;
  std::string problem;
  std::vector<std::string> seen;
  while (reader.NextHeader(&header, &problem)) {
    const fardel::InflateResult result = reader.InflateData(nullptr, UINT64_MAX);
    seen.push_back(std::to_string(header.index) + " at " + std::to_string(header.offset) + " " +
                   header.name + " " + std::to_string(header.length) + " -> " +
                   std::to_string(result.inflated) + ": " + result.Describe());
  }
  if (!problem.empty()) seen.push_back("stop: " + problem);
  return seen;
}

std::vector<std::string> WalkFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  if (!file) return {};
  const std::vector<std::string> seen = Walk(file);
  fclose(file);
  return seen;
}

TEST(SupportFileReader, PipeGivesWhatTheFileOnDiskGives) {
  const std::string good = RecordOf("Co.DB", ZlibOf("companies")) + RecordOf("Co.PX", ZlibOf(""));
  std::string bad_adler = ZlibOf("customers");
  bad_adler.back() ^= 1;
  const std::string longest_name(255, 'n');
  const struct {
    const char* what;
    std::string bytes;
    std::string last;  // what the last line says; empty: there is none
  } cases[] = {
      {"empty", "", ""},
      {"good", good + RecordOf("Cust.DB", ZlibOf(TableLikeBytes(200000, 1))), "Cust.DB"},
      {"truncated length", good + std::string("\x05\x00", 2), "truncated record"},
      {"name without its 0x00", good + std::string("\x05\x00\x00\x00", 4) + "Cust", "no terminating"},
      {"length beyond the end", good + RecordOf("Cust.DB", ZlibOf("x")).substr(0, 14),
       "beyond the end"},
      {"length beyond the end after bad data", good + RecordOf("Cust.DB", "\x78\xDA junk").substr(0, 16),
       "beyond the end"},
      {"bad Adler-32", good + RecordOf("Cust.DB", bad_adler), "Adler-32 does not match"},
      {"stream cut short", good + RecordOf("Cust.DB", ZlibOf(RandomBytes(3000, 2)).substr(0, 1000)),
       "cut short"},
      {"bytes after the stream", good + RecordOf("Cust.DB", ZlibOf("x") + "extra"), "bytes follow"},
      {"a name of 255 bytes", good + RecordOf(longest_name, ZlibOf("x")),
       "2 at " + std::to_string(good.size()) + " " + longest_name + " " +
           std::to_string(ZlibOf("x").size()) + " -> 1: ok"},
      {"a name of 256 bytes", good + RecordOf(longest_name + "n", ZlibOf("x")),
       "stop: the name is longer than 255 bytes"},
  };
  TestFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write("in.dat", c.bytes);
    const std::vector<std::string> on_disk = WalkFile(folder.Path("in.dat"));
    Pipe pipe(Once(c.bytes));
    EXPECT_EQ(Walk(pipe.file()), on_disk);
    if (c.last.empty()) {
      EXPECT_TRUE(on_disk.empty());
      continue;
    }
    ASSERT_GE(on_disk.size(), 2u);
    EXPECT_EQ(on_disk[0], "0 at 0 Co.DB " + std::to_string(ZlibOf("companies").size()) +
                              " -> 9: ok");
    EXPECT_NE(on_disk.back().find(c.last), std::string::npos) << on_disk.back();
  }
}

// Past such a record, its length is as doubtful as its data. Each header
// breaks one rule of RFC 1950 alone, with its check bits right unless they
// are the rule broken.
TEST(SupportFileReader, ReadingStopsAtDataThatIsNoZlibStream) {
  const struct {
    const char* what;
    std::string header;
  } cases[] = {
      {"plain text", "pl"},
      {"method 9 instead of deflate", "\x79\x18"},
      {"a window of 64 KiB", "\x88\x1C"},
      {"a preset dictionary", "\x78\x20"},
      {"check bits that do not match", "\x78\xDB"},
  };
  TestFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = c.header + ZlibOf("companies").substr(2);
    folder.Write("in.dat", RecordOf("Co.DB", data) + RecordOf("Co.PX", ZlibOf("x")));
    const std::vector<std::string> seen = WalkFile(folder.Path("in.dat"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("Co.DB " + std::to_string(data.size()) +
                           " -> 0: data is not a zlib stream"),
              std::string::npos)
        << seen[0];
  }
}

TEST(SupportFileReader, EndlessInputEndsInAProblemSoon) {
  const std::string good = RecordOf("Co.DB", ZlibOf("companies"));
  const struct {
    const char* what;
    std::function<Source()> make;
  } cases[] = {
      {"zeros", [] { return [] { return std::string(65536, '\0'); }; }},
      {"random bytes",
       [] {
         auto random = std::make_shared<std::mt19937>(7);
         return [random] {
           std::string piece(65536, '\0');
           for (char& c : piece) c = static_cast<char>((*random)());
           return piece;
         };
       }},
      {"a good record, then zeros",
       [good] {
         auto first = std::make_shared<bool>(true);
         return [good, first] {
           const bool was_first = *first;
           *first = false;
           return was_first ? good : std::string(65536, '\0');
         };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pipe pipe(c.make());
    const std::vector<std::string> seen = Walk(pipe.file());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().find(": ok"), std::string::npos) << seen.back();
    EXPECT_LT(pipe.CloseAndCountWritten(), uint64_t{16} << 20);
  }
}

}  // namespace
}  // namespace fardel_test
