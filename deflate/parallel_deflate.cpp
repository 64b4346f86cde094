// zlib's level-9 stream on several threads, byte for byte.
//
// The input is cut into chunks, each handed to the threads with the 32 KiB
// before it and a little after. A chunk is parsed on whichever thread comes
// free first, from a state of its own, with the 32 KiB before it hashed,
// and runs on past its end. Where the run-on of one chunk and the start of
// the next reach a top in the same state, the next one's symbols are zlib's
// from there on. The calling thread joins each chunk as soon as it and the
// one before are parsed, replays zlib's window over the joined symbols,
// which tells where zlib cuts its blocks, and hands the blocks back to the
// threads to encode, before any further parse; it parses the end of the
// input on that window. A writer thread inflates the stream's bytes again
// before it writes them (stream_writer.h). So nothing waits for a round:
// at most two chunks for each thread are ahead of the join, and the encoded
// blocks and the bytes flow behind it.
//
// What zlib's choice at a top depends on (deflate_slow, longest_match and
// fill_window in zlib's deflate.c), and how a chunk's parse has each of it:
//
// - The window's bytes, up to kMaxMatch ahead and kMaxDistance behind: the
//   input's. A chunk holds the 32 KiB before it and is fed kMinLookahead
//   bytes and more past the last top it records.
// - The lookahead. zlib shortens the best match and the search's nice length
//   to it, but at every top before the last kMinLookahead bytes of the input
//   it is at least kMinLookahead, which changes neither and leaves every
//   string of a match inserted into the chains; a chunk's tops have as much.
// - The hash chains: every position before the top with the top's hash,
//   newest first. Only those within kMaxDistance are candidates, and the
//   walk stops at the first one beyond, whatever its link holds; a chunk has
//   inserted every position from 32 KiB before it on. zlib keeps positions
//   as indices into its window, but compares only distances, so where its
//   window starts in the stream does not matter, but for one thing:
// - The window's index 0 stands for no match (NIL). zlib's window starts at a
//   multiple of 32 KiB and slides by 32 KiB when a refill finds the top
//   kWindowBytes + kMaxDistance or more into it. The string that becomes
//   index 0 is then kMaxDistance back or more, and lost to a match only when
//   the slide comes exactly at that top. Whether it does depends on how far
//   zlib had read, that is, on the pieces of 10000 bytes it is handed and on
//   the top before (ZlibSlidesAt). A parse fed otherwise drops the same
//   string by that rule, and the state compared at a join says whether the
//   window slides at that top, so that a parse that came from another top
//   before is not trusted where it would decide otherwise.
// - The lazy state: a match pending or not, its length and distance; all a
//   parse carries from one top to the next, and compared at a join.
// - The bytes past the data. At the last tops of the input the lookahead is
//   short, and zlib compares what lies past the last byte in its window:
//   zeros it wrote there, or bytes left from before a slide. So the end of
//   the input is parsed on the replayed window itself, which holds them.
// - The block cut: after 16383 symbols; a block may be stored only while its
//   first byte is still in the window. The replay moves the window as
//   zlib's moves, piece by piece, and cuts where zlib cuts.
//
// So from a top where the states are equal, with the bytes and the chains
// the history gives, a chunk's parse is zlib's own. A chunk that never meets
// the parse before it is parsed again from where that parse stands.
//
// The threads are borrowed from a budget while there are tasks for them
// (task_queue.h), so that a stream takes what other work leaves free. A
// task that runs out of memory ends the stream with kNoMemory; nothing
// leaves a thread.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <new>
#include <thread>

#include "block_cutter.h"
#include "deflate/exact_deflate.h"
#include "huffman_block.h"
#include "lazy_parse.h"
#include "stream_writer.h"
#include "task_queue.h"

namespace fardel::deflate9 {
namespace {

constexpr uint64_t kNoStop = std::numeric_limits<uint64_t>::max();

#ifdef FARDEL_DEFLATE_COUNTS
// Adds the seconds its scope took to a count.
class Timed {
 public:
  explicit Timed(double& seconds) : seconds_(seconds), start_(std::chrono::steady_clock::now()) {}
  ~Timed() {
    seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  Timed(const Timed&) = delete;
  Timed& operator=(const Timed&) = delete;
 private:
  double& seconds_;
  const std::chrono::steady_clock::time_point start_;
};
#endif

struct TopRecord {
  uint64_t top;
  LazyState state;
  size_t symbol_index;  // symbols tallied before this top
};

// One chunk's parse and what it found.
struct ChunkParse {
  // The input it parses, from the window's bytes before start (before of
  // them) to feed_end, its own so that the input held can move meanwhile.
  std::vector<uint8_t> bytes;
  size_t before = 0;
  // The Adler-32 of the input the chunk owns, from start to tail_from (to
  // feed_end for the last), taken by its task so that the calling thread
  // only combines them.
  uLong adler = 0;
  uint64_t own = 0;

  uint64_t start = 0;
  LazyState start_state;
  uint64_t head_until = 0;  // tops before this are recorded in head
  uint64_t tail_from = 0;   // and tops from this on in tail
  uint64_t stop_at = kNoStop;
  uint64_t feed_end = 0;

  std::vector<Symbol> symbols;
  std::vector<TopRecord> head, tail;
  uint64_t end_top = 0;
  LazyState end_state;
  size_t from = 0;  // the stream's symbols start here

  bool AtTop(const LazyParse& parse) {
    const uint64_t top = parse.Position();
    if (top >= stop_at) return false;
    if (top < head_until) head.push_back({top, parse.State(), symbols.size()});
    if (top >= tail_from) tail.push_back({top, parse.State(), symbols.size()});
    return true;
  }
  bool Tally(Symbol s) {
    symbols.push_back(s);
    return false;
  }
  void FlushBlock(const uint8_t*, size_t, bool) {}
};

void Parse(ChunkParse& chunk, size_t piece);

// The chunk's own Adler-32, then its parse.
void SumAndParse(ChunkParse& chunk, size_t piece) {
  chunk.adler = adler32(adler32(0, nullptr, 0), chunk.bytes.data() + chunk.before,
                        static_cast<uInt>(chunk.own));
  Parse(chunk, piece);
}

void Parse(ChunkParse& chunk, size_t piece) {
  auto parse = std::make_unique<LazyParse>(piece, chunk.bytes.data(), chunk.before, chunk.start,
                                           chunk.start_state);
  parse->Feed(chunk.bytes.data() + chunk.before, static_cast<size_t>(chunk.feed_end - chunk.start));
  chunk.symbols.reserve(static_cast<size_t>(chunk.feed_end - chunk.start) / 4);
  parse->Run(chunk, false);
  chunk.end_top = parse->Position();
  chunk.end_state = parse->State();
  chunk.bytes = {};
}

// The first top that the run-on of a and the start of b reach in the same
// state: a's symbols before it and b's from it are the stream's.
bool FindJoin(const ChunkParse& a, const ChunkParse& b, size_t* a_end, size_t* b_from) {
  size_t i = 0, j = 0;
  while (i < a.tail.size() && j < b.head.size()) {
    const TopRecord& x = a.tail[i];
    const TopRecord& y = b.head[j];
    if (x.top < y.top) {
      i++;
    } else if (y.top < x.top) {
      j++;
    } else if (x.state == y.state) {
      *a_end = x.symbol_index;
      *b_from = y.symbol_index;
      return true;
    } else {
      i++, j++;
    }
  }
  return false;
}

// A chunk handed to the threads, and a block cut and handed to them; each
// flag is set by the task that did the work, and read by the calling thread.
struct ChunkTask {
  ChunkParse chunk;
  std::atomic<bool> parsed{false};
};
struct BlockTask {
  CutBlock block;
  std::atomic<bool> encoded{false};
};

class ParallelDeflation {
 public:
  ParallelDeflation(DeflateInput& input, DeflateOutput& output, size_t piece,
                    ThreadBudget& threads, const ParallelDeflateLayout& layout
                    FARDEL_COUNTED(, ParallelDeflateCounts& counts))
      : most_chunks_(2 * std::max(1u, threads.size())),
        held_(input, HeldRoom(most_chunks_, layout)), piece_(piece), layout_(layout),
        FARDEL_COUNTED(counts_(counts),) cutter_(held_, piece), writer_(output),
        tasks_(threads) {
    PutStreamHeader(bits_);
  }

  // The calling thread reads, plans and joins the chunks and hands the
  // blocks on, in the stream's order; in between, and while it waits for
  // the chunk or the block next in turn, it parses and encodes as the other
  // threads do.
  Status Run() {
    for (;;) {
      const Status planned = PlanChunks();
      if (planned != Status::kDone) return planned;
      if (!WaitUntil([this] { return NextChunkParsed() || NextBlockEncoded(); }))
        return Status::kNoMemory;
      AppendEncodedBlocks();
      if (NextChunkParsed()) {
        bool last = false;
        if (!JoinNextChunk(&last)) return Status::kCannotRead;
        if (last) return Finish();
      }
      const Status written = HandOver();
      if (written != Status::kDone) return written;
    }
  }

 private:
  // How far the replay of the window may read ahead of the last top it
  // reaches: a window and a piece, zlib's refill's most.
  static constexpr uint64_t kReplayReadAhead = 2 * kWindowBytes + 2 * 65536;
  // The stream's bytes are handed to the writer in batches of at least
  // kBatch when it is free, and made to wait for it beyond the most.
  static constexpr size_t kMostWaiting = size_t{1} << 20;

  // Runs tasks, or waits for them, until ready holds; false when a task
  // failed. The counts tell the tasks the calling thread ran from the wait.
  bool WaitUntil(const std::function<bool()>& ready) {
    FARDEL_COUNTED(const double tasks_before = counts_.tasks; double waited = 0;)
    bool result;
    {
      FARDEL_COUNTED(Timed timed(waited);)
      result = tasks_.RunUntil(ready);
    }
    FARDEL_COUNTED(counts_.idle += waited - (counts_.tasks - tasks_before);)
    return result;
  }
  // Times the tasks that the calling thread runs itself.
  template <class Task>
  void RunTask(const Task& task) {
    FARDEL_COUNTED(if (std::this_thread::get_id() == caller_) {
      Timed timed(counts_.tasks);
      task();
      return;
    })
    task();
  }

  // The input held, most_chunks chunks and the one joined last, from the
  // replay's window to the replay's reading ahead or the last chunk's feed,
  // in a buffer a quarter as large again: so the bytes held are moved once a
  // fifth of it has been read, each about four times, which costs the
  // calling thread less than a hundredth of its time.
  static size_t HeldRoom(size_t most_chunks, const ParallelDeflateLayout& layout) {
    const size_t held = (most_chunks + 1) * layout.chunk + 2 * layout.overlap +
                        static_cast<size_t>(kReplayReadAhead) + 2 * kWindowBytes;
    return held + held / 4;
  }

  bool NextChunkParsed() const { return !chunks_.empty() && chunks_.front()->parsed; }
  bool NextBlockEncoded() const { return !blocks_.empty() && blocks_.front()->encoded; }

  bool ReadUntil(uint64_t end) {
    const bool read = held_.ReadUntil(end);
    cutter_.Refeed();
    return read;
  }

  // Copies out the bytes a chunk's parse reads: the window before it, and
  // up to where its feed ends.
  void GiveBytes(ChunkParse& chunk) const {
    chunk.before = static_cast<size_t>(std::min<uint64_t>(chunk.start, kWindowBytes));
    chunk.bytes.assign(held_.At(chunk.start - chunk.before), held_.At(chunk.feed_end));
  }

  // Hands chunks to the threads until two for each thread the stream has
  // wait to be joined, or the last of the input's, which runs to its end,
  // has been handed over. A stream that gets more threads plans further.
  Status PlanChunks() {
    FARDEL_COUNTED(Timed timed(counts_.reading);)
    while (!planned_last_ && chunks_.size() < std::min<size_t>(most_chunks_, 2 * tasks_.Threads())) {
      auto task = std::make_unique<ChunkTask>();
      ChunkParse& chunk = task->chunk;
      chunk.start = next_chunk_;
      chunk.head_until = chunk.start + layout_.overlap;
      chunk.tail_from = chunk.start + layout_.chunk;
      chunk.stop_at = chunk.tail_from + layout_.overlap;
      chunk.feed_end = chunk.stop_at + kMinLookahead + 1;
      if (!ReadUntil(chunk.feed_end + 1)) return Status::kCannotRead;
      if (held_.ended() && chunk.feed_end >= held_.End()) {
        chunk.stop_at = kNoStop;
        chunk.feed_end = held_.End();
        planned_last_ = true;
      }
      GiveBytes(chunk);
      chunk.own = (planned_last_ ? chunk.feed_end : chunk.tail_from) - chunk.start;
      next_chunk_ = chunk.tail_from;
      FARDEL_COUNTED(counts_.chunks++;)
      ChunkTask* queued = task.get();
      chunks_.push_back(std::move(task));
      tasks_.Push([this, queued] {
        RunTask([&] { SumAndParse(queued->chunk, piece_); });
        queued->parsed = true;
      }, false);
    }
    return Status::kDone;
  }

  // Joins the next chunk to the stream's parse and hands the blocks cut
  // before it to the threads; *last tells whether it was the input's last.
  // False when the input could not be read.
  bool JoinNextChunk(bool* last) {
    FARDEL_COUNTED(Timed timed(counts_.joining);)
    ChunkParse next = std::move(chunks_.front()->chunk);
    chunks_.pop_front();
    adler_ = adler32_combine(adler_, next.adler, static_cast<z_off_t>(next.own));
    *last = next.stop_at == kNoStop;
    if (!Join(std::move(next))) return false;
    if (*last) cutter_.Add(open_->symbols.data() + open_->from, open_->symbols.size() - open_->from);
    for (CutBlock& block : cutter_.TakeReady()) {
      auto task = std::make_unique<BlockTask>();
      task->block = std::move(block);
      BlockTask* queued = task.get();
      blocks_.push_back(std::move(task));
      tasks_.Push([this, queued] {
        RunTask([&] { EncodeCut(queued->block); });
        queued->encoded = true;
      }, true);
    }
    held_.DropBefore(cutter_.WindowStart());
    cutter_.Refeed();
    return true;
  }

  // Joins the next chunk to the stream's parse; a chunk that never meets
  // it is parsed again from where the stream's parse stands. False when the
  // input could not be read.
  bool Join(ChunkParse&& next) {
    if (!open_) {
      open_ = std::move(next);
      return true;
    }
    size_t open_end, next_from;
    if (FindJoin(*open_, next, &open_end, &next_from)) {
      next.from = next_from;
    } else {
      FARDEL_COUNTED(counts_.failed_joins++;)
      open_end = open_->symbols.size();
      ChunkParse again;
      again.start = open_->end_top;
      again.start_state = open_->end_state;
      again.tail_from = next.tail_from;
      again.stop_at = next.stop_at;
      again.feed_end = next.feed_end;
      GiveBytes(again);
      Parse(again, piece_);
      next = std::move(again);
    }
    // The replay reads ahead of the last top it reaches.
    if (!ReadUntil(open_->stop_at + kReplayReadAhead)) return false;
    cutter_.Add(open_->symbols.data() + open_->from, open_end - open_->from);
    open_ = std::move(next);
    return true;
  }

  void AppendEncodedBlocks() {
    FARDEL_COUNTED(Timed timed(counts_.appending);)
    for (; NextBlockEncoded(); blocks_.pop_front()) AppendBlock(blocks_.front()->block.encoded, bits_);
  }

  Status HandOver() {
    FARDEL_COUNTED(Timed timed(counts_.appending);)
    const size_t waiting = static_cast<size_t>(bits_.BitCount() / 8);
    if (waiting < kBatch || (waiting < kMostWaiting && !writer_.Idle())) return Status::kDone;
    return writer_.Write(bits_.TakeWholeBytes(), false, 0);
  }

  // Once every block before the last chunk's end is encoded, parses the rest
  // of the input on the replayed window and writes the stream's end.
  Status Finish() {
    while (!blocks_.empty()) {
      if (!WaitUntil([this] { return NextBlockEncoded(); })) return Status::kNoMemory;
      AppendEncodedBlocks();
    }
    Status written;
    {
      FARDEL_COUNTED(Timed timed(counts_.ending);)
      cutter_.Finish(open_->end_top, open_->end_state, [&](CutBlock& block) {
        EncodeCut(block);
        AppendBlock(block.encoded, bits_);
      });
      PutStreamTrailer(static_cast<uint32_t>(adler_), bits_);
      written = writer_.Write(bits_.TakeWholeBytes(), true, held_.End());
    }
    if (written == Status::kDone) written = writer_.Wait();
    FARDEL_COUNTED(counts_.writing = writer_.Seconds();)
    return written;
  }

  // Touched by the calling thread alone; the tasks have their chunk or
  // block, and the writer and the queue keep locks of their own.
  const size_t most_chunks_;  // handed to the threads and not yet joined, with all of them
  HeldInput held_;
  const size_t piece_;
  const ParallelDeflateLayout layout_;
  FARDEL_COUNTED(ParallelDeflateCounts& counts_;)
  FARDEL_COUNTED(const std::thread::id caller_ = std::this_thread::get_id();)
  uint64_t next_chunk_ = 0;   // where the next chunk to plan starts
  bool planned_last_ = false;
  uLong adler_ = adler32(0, nullptr, 0);  // of the chunks joined so far
  std::deque<std::unique_ptr<ChunkTask>> chunks_;  // in the stream's order
  std::deque<std::unique_ptr<BlockTask>> blocks_;  // cut, in order, not yet appended
  BlockCutter cutter_;
  std::optional<ChunkParse> open_;  // joined, but its end not yet known
  BitWriter bits_;
  StreamWriter writer_;
  // Last, so that its threads have ended before what their tasks touch goes.
  TaskQueue tasks_;
};

}  // namespace

Status DeflateOnThreads(DeflateInput& input, DeflateOutput& output, size_t piece,
                        ThreadBudget& threads, const ParallelDeflateLayout& layout
                        FARDEL_COUNTED(, ParallelDeflateCounts* counts)) {
  FARDEL_COUNTED(ParallelDeflateCounts ignored;)
  try {
    return ParallelDeflation(input, output, piece, threads, layout
                             FARDEL_COUNTED(, counts ? *counts : ignored)).Run();
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
}

}  // namespace fardel::deflate9
