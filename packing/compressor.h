// Compresses one stream into one zlib stream (RFC 1950, level 9).
#pragma once

#include <cstddef>
#include <cstdint>

#include "deflate/thread_budget.h"
#include "platform.h"
#include "read_counter.h"
#include "result.h"

namespace fardel {

using deflate9::ThreadBudget;

// Where the pieces of the zlib stream go. A sink that fails says why, in
// its own words.
class CompressSink {
 public:
  virtual ~CompressSink() = default;
  // Takes size bytes; the fault when it cannot take them all.
  virtual Result Write(const unsigned char* data, size_t size) = 0;
  // Forgets every byte taken so far, for a stream that is made again; the
  // fault when they cannot be forgotten.
  virtual Result Restart() = 0;
};

// Compresses everything that remains in input and writes the zlib stream to
// output in pieces of 10000 bytes and one shorter last piece. The input is
// neither opened nor closed here; every byte read is counted in read. A
// failed read is kCannotRead, in os's words for its error; a failed write
// is the sink's own result; a zlib failure is kCannotCompress (kNoMemory
// when zlib found no memory), whose detail is zlib's diagnostic: the word
// for the call that failed ("compress error", "compress error 2" or
// "compress error 3"), a line feed and zlib's own message.
Result CompressFile(Platform& os, File* input, CompressSink& output, ReadCounter& read);

// Files from this size on are worth compressing on several threads.
constexpr uint64_t kSplitFrom = uint64_t{4} << 20;

// What makes a table file's stream: the deflate of this program's own
// (which makes zlib's bytes), or a stand-in of a test's. told_size is the
// file's size when it was opened, which what is read may not match. It
// counts in read what it reads, and takes the count back for a stream that
// is to be forgotten (kStreamCheckFailed, kNoMemory), which is read again.
// Its other faults are CompressFile's.
using DeflateEngine = Result (*)(Platform& os, File* input, uint64_t told_size,
                                 CompressSink& output, ThreadBudget* threads, ReadCounter& read);

// The program's own deflate, checked as it goes: split on threads, of which
// the caller holds one, when there are more and the size told is kSplitFrom
// or more; else on this thread alone.
Result DeflateFile(Platform& os, File* input, uint64_t told_size, CompressSink& output,
                   ThreadBudget* threads, ReadCounter& read);

// Whether zlib made a stream again, and why.
enum class Remade {
  kNo,
  kFailedCheck,  // the program's stream did not inflate to the file
  kNoMemory,     // the program's deflate found no memory for it
};

// The same stream as CompressFile, made by engine from the start of input
// to its end. Each piece is inflated again before the sink takes it; a
// stream that does not inflate to the file, or that found no memory, is
// forgotten, and zlib makes it again on this thread (*remade says so). The
// bytes of the file count once in read. zlib's own want of memory is
// kNoMemory.
Result CompressStream(Platform& os, File* input, uint64_t told_size, CompressSink& output,
                      ThreadBudget* threads, ReadCounter& read, Remade* remade,
                      DeflateEngine engine = DeflateFile);

}  // namespace fardel
