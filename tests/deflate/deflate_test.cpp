// The deflate of the program's own makes zlib's level-9 stream byte for byte,
// on one thread and on several, and no stream leaves it unchecked.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "deflate/exact_deflate.h"
#include "deflate_reference.h"
#include "stream_check.h"
#include "test_data.h"

namespace fardel_test {
namespace {

using fardel::deflate9::ParallelDeflateLayout;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Repeated(const std::string& unit, size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; i++) out[i] = static_cast<uint8_t>(unit[i % unit.size()]);
  return out;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Two letters at random: many matches of equal length, long lazy chains.
Bytes TwoLetters(size_t size, unsigned seed) {
  Bytes out = ToBytes(RandomBytes(size, seed));
  for (auto& b : out) b = "ab"[b & 1];
  return out;
}

// Searches whose best match is the first candidate past the chain's limit:
// kMaxChain units that each agree on five bytes with a passage, and the
// passage itself one candidate further back; then a match of 36 bytes,
// after which the search visits a quarter of the chain, past as many units
// that agree on 30 bytes, to the passage one further back. A Q ends the
// matches along the units, so that the searches are made where the
// passages start.
Bytes ChainsOneCandidateTooLong() {
  const Bytes passage = ToBytes(RandomBytes(60, 21));
  const Bytes other = ToBytes(RandomBytes(60, 22));
  auto units = [](const Bytes& from, size_t agree, size_t count) {
    Bytes unit(from.begin(), from.begin() + static_cast<ptrdiff_t>(agree));
    unit.push_back('#');
    Bytes out;
    for (size_t i = 0; i < count; i++) out.insert(out.end(), unit.begin(), unit.end());
    return out;
  };
  Bytes copy(1, 'Q');
  copy.insert(copy.end(), other.begin(), other.begin() + 35);
  copy.push_back('!');
  Bytes last(1, 'Q');
  last.insert(last.end(), other.begin(), other.end());
  return Joined({passage, units(passage, 5, 4096), Bytes(1, 'Q'), passage, ToBytes(RandomBytes(40000, 23)), copy,
                 other, units(other, 30, 1024), last, ToBytes(RandomBytes(100, 24))});
}

// Stretches slow to deflate between quick ones, so that on several threads
// the chunks are parsed out of their order.
Bytes SlowAndQuick(size_t stretch, size_t count) {
  Bytes out;
  for (size_t i = 0; i < count; i++) {
    const Bytes slow = TwoLetters(stretch, static_cast<unsigned>(30 + i));
    out.insert(out.end(), slow.begin(), slow.end());
    out.insert(out.end(), stretch, '0');
  }
  return out;
}

// A period of three with one byte changed now and then: parses that start
// at different places keep out of step with each other for long.
Bytes OutOfStep(size_t size) {
  Bytes out = Repeated("xyz", size);
  for (size_t i = 997; i < size; i += 1009) out[i] = 'q';
  return out;
}

// The input ends with a copy of two earlier passages that agree up to the
// end of the input and differ after it, so that what lies past the end of
// zlib's window decides between them.
Bytes EndDecidedPastTheData(size_t filler) {
  const Bytes passage = ToBytes(RandomBytes(600, 11));
  Bytes other = passage;
  other[300] ^= 1;
  const Bytes head(passage.begin(), passage.begin() + 250);
  return Joined({passage, ToBytes(TableLikeBytes(filler, 12)), other,
                 ToBytes(TableLikeBytes(filler / 3, 13)), head});
}

struct Input {
  const char* what;
  Bytes data;
};

std::vector<Input> Inputs() {
  return {
      {"empty", {}},
      {"one byte", {'x'}},
      {"three bytes", {'a', 'b', 'c'}},
      {"a short text", Repeated("the same words again and again, ", 261)},
      {"one byte repeated", Repeated("a", 100000)},
      {"random bytes, stored blocks", ToBytes(RandomBytes(100000, 1))},
      {"table-like bytes", ToBytes(TableLikeBytes(120000, 2))},
      {"two letters", TwoLetters(80000, 3)},
      {"out of step", OutOfStep(90000)},
      {"slow and quick stretches", SlowAndQuick(6000, 8)},
      {"chains one candidate too long", ChainsOneCandidateTooLong()},
      {"a window and a piece", ToBytes(TableLikeBytes(65536 + 10000, 4))},
      {"pieces to the byte", ToBytes(TableLikeBytes(70000, 5))},
      // A block that reaches back past the window cannot be stored.
      {"random after a long run",
       Joined({Repeated("a", 300000), ToBytes(RandomBytes(40000, 6))})},
      {"end decided past the data", EndDecidedPastTheData(40000)},
      {"end decided past the data, after slides", EndDecidedPastTheData(90000)},
  };
}

// What compress2 makes of data at level 9: zlib handed the whole input at once.
Bytes Compress2(const Bytes& data) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 9), Z_OK);
  out.resize(size);
  return out;
}

TEST(ExactDeflate, SameBytesAsZlibOnOneThread) {
  for (const Input& input : Inputs()) {
    SCOPED_TRACE(input.what);
    const Bytes& data = input.data;
    EXPECT_TRUE(DeflateLikeZlib(data.data(), data.size(), 10000) ==
                ZlibStream(data, 10000))
        << "in pieces of 10000 bytes";
    EXPECT_TRUE(DeflateLikeZlib(data.data(), data.size(), 0) == Compress2(data))
        << "all at once";
    EXPECT_TRUE(OneThreadStream(data) == ZlibStream(data, 10000)) << "on the calling thread alone";
    EXPECT_TRUE(OneThreadStream(data, 0) == Compress2(data)) << "on the calling thread, all at once";
  }
}

TEST(ExactDeflate, SameBytesAsZlibOnSeveralThreads) {
  const struct {
    const char* what;
    ParallelDeflateLayout layout;
  } layouts[] = {
      {"the program's chunks", {}},
      {"small chunks", {4096, 512}},
      {"parses that seldom meet", {2048, 16}},
  };
  for (const Input& input : Inputs()) {
    const Bytes expected = ZlibStream(input.data, 10000);
    for (const auto& l : layouts) {
      // How many threads parse makes no difference to what is parsed.
      SCOPED_TRACE(std::string(input.what) + ", " + l.what);
      EXPECT_TRUE(EngineStream(input.data, 2, l.layout) == expected);
      EXPECT_TRUE(EngineStream(input.data, 4, l.layout) == expected) << "on four threads";
    }
    EXPECT_TRUE(EngineStream(input.data, 2, {}, 0) == Compress2(input.data))
        << input.what << ", all at once";
  }
}

TEST(ExactDeflate, FailedReadsAndWritesAreReported) {
  const Bytes data = ToBytes(TableLikeBytes(300000, 7));
  const ParallelDeflateLayout small{8192, 512};
  fardel::deflate9::ThreadBudget threads(2);
  threads.Borrow();
  const std::function<fardel::deflate9::Status(MemoryInput&, MemoryOutput&)> ways[] = {
      [&](MemoryInput& in, MemoryOutput& out) {
        return fardel::deflate9::DeflateOnThreads(in, out, 10000, threads, small);
      },
      [](MemoryInput& in, MemoryOutput& out) {
        return fardel::deflate9::DeflateOnOneThread(in, out, 10000);
      },
  };
  for (const auto& deflate : ways) {
    {
      MemoryInput in(data, 50000, 120000);
      MemoryOutput out;
      EXPECT_EQ(deflate(in, out), fardel::deflate9::Status::kCannotRead);
    }
    {
      MemoryInput in(data, 50000);
      MemoryOutput out(100);
      EXPECT_EQ(deflate(in, out), fardel::deflate9::Status::kCannotWrite);
    }
  }
}

#ifdef FARDEL_EXAMPLE_DATA
TEST(ExactDeflate, SameBytesAsZlibForEveryExampleFile) {
  for (const char* name : {"Co.DB", "Co.PX", "CoLink.DB", "ConsHst.DB", "Consult.DB", "Consult.PX",
                           "Cust.DB", "Cust.MB", "Cust.PX", "DevItem.DB", "DevItem.PX", "LoanId.DB",
                           "OnHand.DB", "OnHand.PX", "Option.DB", "OrdItem.DB", "OrdItem.PX",
                           "OrdMisc.DB", "OrdSent.DB", "Party.DB", "Sched.DB", "Sched.PX",
                           "StkQty.DB"}) {
    SCOPED_TRACE(name);
    FILE* file = fopen((std::string(FARDEL_EXAMPLE_DATA) + "/" + name).c_str(), "rb");
    ASSERT_TRUE(file);
    Bytes data;
    unsigned char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
      data.insert(data.end(), buffer, buffer + got);
    fclose(file);
    ASSERT_FALSE(data.empty());
    const Bytes expected = ZlibStream(data, 10000);
    EXPECT_TRUE(DeflateLikeZlib(data.data(), data.size(), 10000) == expected);
    EXPECT_TRUE(EngineStream(data, 2, {2048, 256}, 10000, 10000) == expected);
  }
}
#endif

// Checks stream in two pieces, cut at cut.
bool ChecksOut(const Bytes& stream, size_t cut, uint64_t total) {
  fardel::deflate9::StreamCheck check;
  cut = std::min(cut, stream.size());
  return check.Check(stream.data(), cut, false, total) &&
         check.Check(stream.data() + cut, stream.size() - cut, true, total);
}

TEST(StreamCheck, OnlyAStreamThatInflatesToTheWholeInputPasses) {
  const Bytes data = ToBytes(TableLikeBytes(100000, 8));
  const Bytes good = ZlibStream(data, 10000);
  Bytes flipped = good;
  flipped[good.size() / 2] ^= 0x10;
  Bytes wrong_sum = good;
  wrong_sum.back() ^= 1;
  Bytes trailing = good;
  trailing.push_back(0);
  const Bytes truncated(good.begin(), good.end() - 1);
  const struct {
    const char* what;
    const Bytes& stream;
    uint64_t total;
    bool passes;
  } cases[] = {
      {"the stream", good, data.size(), true},
      {"a bit flipped", flipped, data.size(), false},
      {"a wrong Adler-32", wrong_sum, data.size(), false},
      {"a byte after the end", trailing, data.size(), false},
      {"the last byte missing", truncated, data.size(), false},
      {"another length", good, data.size() + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t cut : {size_t{0}, size_t{1}, good.size() / 3, good.size() - 2}) {
      SCOPED_TRACE(cut);
      EXPECT_EQ(ChecksOut(c.stream, cut, c.total), c.passes);
    }
  }
  // A stream that ends before its last piece.
  fardel::deflate9::StreamCheck check;
  EXPECT_FALSE(check.Check(good.data(), good.size(), false, data.size()));
}

}  // namespace
}  // namespace fardel_test
