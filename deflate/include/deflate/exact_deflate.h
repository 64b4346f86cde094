// A level-9 zlib stream made without zlib's deflate, byte for byte the
// stream zlib makes when it is handed the input in pieces of a fixed size,
// on as many threads as are free, or on the calling thread alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "counts.h"
#include "status.h"
#include "thread_budget.h"

namespace fardel::deflate9 {

class DeflateInput {
 public:
  virtual ~DeflateInput() = default;
  // Reads up to size bytes; 0 at the end. False when the input failed.
  virtual bool Read(uint8_t* data, size_t size, size_t* got) = 0;
};

class DeflateOutput {
 public:
  virtual ~DeflateOutput() = default;
  virtual bool Write(const uint8_t* data, size_t size) = 0;
};

struct ParallelDeflateLayout {
  size_t chunk = size_t{256} << 10;  // input parsed by one thread at a time
  size_t overlap = size_t{4} << 10;  // how far a parse runs on to meet the next
};

#ifdef FARDEL_DEFLATE_COUNTS
// How the chunks of one stream were joined, and what the stream spent on
// its serial part, in seconds: the calling thread's work outside the tasks
// it shares with the other threads, and the writer's, beside them. Read by
// the tests and the benchmark; counted once a step of the calling thread
// (a chunk planned or joined, a batch handed over), never inside a parse.
struct ParallelDeflateCounts {
  uint64_t chunks = 0;        // parsed from a state of their own
  uint64_t failed_joins = 0;  // never met the parse before them: parsed again
  double reading = 0;    // reading the input, handing each chunk its bytes and to the threads
  double joining = 0;    // finding the joins, parsing again where there was none,
                         // replaying the window and cutting the blocks
  double appending = 0;  // appending the encoded blocks, handing them to the writer
  double ending = 0;     // parsing and encoding the end of the input on the window
  double writing = 0;    // on the writer's thread: inflating again, and writing
};
#endif

// Writes the zlib stream of everything input holds, as zlib makes it when
// handed the input piece bytes at a time (or all at once, for 0), on the
// calling thread, which holds one of threads, and on as many more of them as
// are free at each step; the bytes are the same whatever the number. Every byte written has been inflated
// again and found to match; the last write completes a stream whose
// Adler-32 was checked. No exception leaves it, nor any of its threads.
// A fault is one of kCannotRead, kCannotWrite, and the two for which what
// was written must be thrown away: kStreamCheckFailed (the stream did not
// inflate to the input) and kNoMemory (memory for it could not be had).
Status DeflateOnThreads(DeflateInput& input, DeflateOutput& output, size_t piece,
                        ThreadBudget& threads, const ParallelDeflateLayout& layout = {}
                        FARDEL_COUNTED(, ParallelDeflateCounts* counts = nullptr));

// The same stream, with the same check and faults, made on the calling
// thread alone, without chunks or other threads: the input is read a piece
// at a time, and held in memory whole only for a piece of 0.
Status DeflateOnOneThread(DeflateInput& input, DeflateOutput& output, size_t piece);

}  // namespace fardel::deflate9
