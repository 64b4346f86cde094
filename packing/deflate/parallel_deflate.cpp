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

#include "exact_deflate.h"
#include "huffman_block.h"
#include "lazy_parse.h"
#include "stream_writer.h"
#include "task_queue.h"

namespace fardel::deflate9 {
namespace {

constexpr uint64_t kNoStop = std::numeric_limits<uint64_t>::max();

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

// The part of the input held in memory, with its Adler-32 so far.
class HeldInput {
 public:
  explicit HeldInput(DeflateInput& input) : input_(input) {}

  // Reads until the bytes before end are held or the input ends.
  bool ReadUntil(uint64_t end) {
    while (!ended_ && End() < end) {
      const size_t want = static_cast<size_t>(end - End());
      const size_t old = bytes_.size();
      bytes_.resize(old + want);
      size_t got = 0;
      if (!input_.Read(bytes_.data() + old, want, &got)) {
        bytes_.resize(old);
        return false;
      }
      bytes_.resize(old + got);
      adler_ = adler32(adler_, bytes_.data() + old, static_cast<uInt>(got));
      if (got == 0) ended_ = true;
    }
    return true;
  }
  // Forgets the bytes before position, once they are as many as it keeps,
  // so that each byte is moved about once.
  void DropBefore(uint64_t position) {
    if (position <= base_ || position - base_ < End() - position) return;
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(position - base_));
    base_ = position;
  }
  const uint8_t* At(uint64_t position) const { return bytes_.data() + (position - base_); }
  uint64_t End() const { return base_ + bytes_.size(); }
  bool ended() const { return ended_; }
  uLong adler() const { return adler_; }

 private:
  DeflateInput& input_;
  std::vector<uint8_t> bytes_;
  uint64_t base_ = 0;
  bool ended_ = false;
  uLong adler_ = adler32(0, nullptr, 0);
};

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

struct CutBlock {
  std::vector<Symbol> symbols;
  // Its input, when it was still in the window and so could be stored; its
  // own, for the window moves on while the block waits to be encoded.
  bool in_window;
  std::vector<uint8_t> input;
  size_t input_size;
  bool last;
  EncodedBlock encoded;
};

// Replays zlib's window over the stream's symbols, in order, to cut the
// blocks where zlib cuts them and to know which could be stored; at the end
// of the input it becomes zlib's parse itself, on zlib's own window.
class BlockCutter {
 public:
  // A piece of 0 hands over all the input at once.
  BlockCutter(HeldInput& input, size_t piece)
      : input_(input), piece_(piece ? piece : std::numeric_limits<size_t>::max()),
        replay_(std::make_unique<LazyParse>(piece)) {
    replay_->SetHashing(false);
    block_.reserve(kSymbolsPerBlock);
  }

  void Add(const Symbol* symbols, size_t count) {
    for (size_t i = 0; i < count; i++) {
      const Symbol s = symbols[i];
      // zlib tallies a symbol at the top after the one where it starts.
      Visit(position_);
      Visit(position_ + 1);
      position_ += SymbolLength(s);
      if (Tally(s))
        ready_.push_back(Cut(block_start_ >= replay_->WindowStart() ? input_.At(block_start_) : nullptr,
                             static_cast<size_t>(position_ - block_start_), false));
    }
  }

  // Parses the rest of the input on the window, from top on in state.
  void Finish(uint64_t top, const LazyState& state, const std::function<void(CutBlock&)>& take_block) {
    Visit(top);
    replay_->Resume(state, block_start_);
    finishing_ = &take_block;
    replay_->Run(*this, true);
  }

  std::vector<CutBlock> TakeReady() {
    std::vector<CutBlock> ready;
    ready.swap(ready_);
    return ready;
  }
  uint64_t WindowStart() const { return replay_->WindowStart(); }
  // Points the window's feed at the input again, after it moved in memory.
  void Refeed() {
    const size_t left = replay_->InputLeft();
    replay_->Feed(input_.At(fed_end_ - left), left);
  }

  // The parse's side of the replay, once it becomes zlib's parse.
  bool AtTop(const LazyParse&) { return true; }
  bool Tally(Symbol s) {
    block_.push_back(s);
    return block_.size() == kSymbolsPerBlock;
  }
  void FlushBlock(const uint8_t* input, size_t size, bool last) {
    CutBlock block = Cut(input, size, last);
    (*finishing_)(block);
  }

 private:
  void Visit(uint64_t top) {
    if (top < next_top_) return;
    // zlib fills its window at the first top, and a stream's first symbol
    // may come later than that or never (an input of kMinLookahead bytes
    // ends its only chunk at top 1 with none).
    if (next_top_ == 0 && top > 0) Visit(0);
    replay_->MoveTo(top);
    next_top_ = top + 1;
    while (replay_->NeedsFill()) {
      replay_->Fill();
      if (!replay_->NeedsFill() || !FeedPiece()) break;
    }
  }
  // False at the end of the input: the input is held a window and more
  // beyond any top the replay reaches before it has all been read.
  bool FeedPiece() {
    if (fed_end_ >= input_.End()) return false;
    const uint64_t end = input_.End() - fed_end_ > piece_ ? fed_end_ + piece_ : input_.End();
    replay_->Feed(input_.At(fed_end_), static_cast<size_t>(end - fed_end_));
    fed_end_ = end;
    return true;
  }
  CutBlock Cut(const uint8_t* input, size_t size, bool last) {
    CutBlock block{block_, input != nullptr, {}, size, last, {}};
    if (input) block.input.assign(input, input + size);
    block_.clear();
    block_start_ += size;
    return block;
  }

  HeldInput& input_;
  const size_t piece_;
  std::unique_ptr<LazyParse> replay_;
  uint64_t next_top_ = 0;
  uint64_t position_ = 0;
  uint64_t block_start_ = 0;
  uint64_t fed_end_ = 0;
  std::vector<Symbol> block_;
  std::vector<CutBlock> ready_;
  const std::function<void(CutBlock&)>* finishing_ = nullptr;
};

void Encode(CutBlock& block) {
  static const uint8_t kNoBytes[1] = {};
  const uint8_t* input = !block.in_window ? nullptr : block.input.empty() ? kNoBytes : block.input.data();
  block.encoded =
      EncodeBlock({block.symbols.data(), block.symbols.size(), input, block.input_size, block.last});
  block.symbols = {};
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
                    ThreadBudget& threads, const ParallelDeflateLayout& layout,
                    ParallelDeflateCounts& counts)
      : held_(input), piece_(piece), layout_(layout), counts_(counts),
        most_chunks_(2 * std::max(1u, threads.size())), cutter_(held_, piece), writer_(output),
        tasks_(threads) {
    PutStreamHeader(bits_);
  }

  // The calling thread reads, plans and joins the chunks and hands the
  // blocks on, in the stream's order; in between, and while it waits for
  // the chunk or the block next in turn, it parses and encodes as the other
  // threads do.
  Fault Run() {
    for (;;) {
      const Fault planned = PlanChunks();
      if (planned != Fault::kNone) return planned;
      if (!tasks_.RunUntil([this] { return NextChunkParsed() || NextBlockEncoded(); }))
        return Fault::kNoMemory;
      AppendEncodedBlocks();
      if (NextChunkParsed()) {
        bool last = false;
        if (!JoinNextChunk(&last)) return Fault::kCannotRead;
        if (last) return Finish();
      }
      const Fault written = HandOver();
      if (written != Fault::kNone) return written;
    }
  }

 private:
  // How far the replay of the window may read ahead of the last top it
  // reaches: a window and a piece, zlib's refill's most.
  static constexpr uint64_t kReplayReadAhead = 2 * kWindowBytes + 2 * 65536;
  // The stream's bytes are handed to the writer in batches of at least
  // this size when it is free, and made to wait for it beyond the most.
  static constexpr size_t kBatch = size_t{64} << 10;
  static constexpr size_t kMostWaiting = size_t{1} << 20;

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
  Fault PlanChunks() {
    Timed timed(counts_.reading);
    while (!planned_last_ && chunks_.size() < std::min<size_t>(most_chunks_, 2 * tasks_.Threads())) {
      auto task = std::make_unique<ChunkTask>();
      ChunkParse& chunk = task->chunk;
      chunk.start = next_chunk_;
      chunk.head_until = chunk.start + layout_.overlap;
      chunk.tail_from = chunk.start + layout_.chunk;
      chunk.stop_at = chunk.tail_from + layout_.overlap;
      chunk.feed_end = chunk.stop_at + kMinLookahead + 1;
      if (!ReadUntil(chunk.feed_end + 1)) return Fault::kCannotRead;
      if (held_.ended() && chunk.feed_end >= held_.End()) {
        chunk.stop_at = kNoStop;
        chunk.feed_end = held_.End();
        planned_last_ = true;
      }
      GiveBytes(chunk);
      next_chunk_ = chunk.tail_from;
      counts_.chunks++;
      ChunkTask* queued = task.get();
      chunks_.push_back(std::move(task));
      tasks_.Push([this, queued] {
        Parse(queued->chunk, piece_);
        queued->parsed = true;
      }, false);
    }
    return Fault::kNone;
  }

  // Joins the next chunk to the stream's parse and hands the blocks cut
  // before it to the threads; *last tells whether it was the input's last.
  // False when the input could not be read.
  bool JoinNextChunk(bool* last) {
    Timed timed(counts_.joining);
    ChunkParse next = std::move(chunks_.front()->chunk);
    chunks_.pop_front();
    *last = next.stop_at == kNoStop;
    if (!Join(std::move(next))) return false;
    if (*last) cutter_.Add(open_->symbols.data() + open_->from, open_->symbols.size() - open_->from);
    for (CutBlock& block : cutter_.TakeReady()) {
      auto task = std::make_unique<BlockTask>();
      task->block = std::move(block);
      BlockTask* queued = task.get();
      blocks_.push_back(std::move(task));
      tasks_.Push([queued] {
        Encode(queued->block);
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
      counts_.failed_joins++;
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
    Timed timed(counts_.appending);
    for (; NextBlockEncoded(); blocks_.pop_front()) AppendBlock(blocks_.front()->block.encoded, bits_);
  }

  Fault HandOver() {
    Timed timed(counts_.appending);
    const size_t waiting = static_cast<size_t>(bits_.BitCount() / 8);
    if (waiting < kBatch || (waiting < kMostWaiting && !writer_.Idle())) return Fault::kNone;
    return writer_.Write(bits_.TakeWholeBytes(), false, 0);
  }

  // Once every block before the last chunk's end is encoded, parses the rest
  // of the input on the replayed window and writes the stream's end.
  Fault Finish() {
    while (!blocks_.empty()) {
      if (!tasks_.RunUntil([this] { return NextBlockEncoded(); })) return Fault::kNoMemory;
      AppendEncodedBlocks();
    }
    Fault written;
    {
      Timed timed(counts_.ending);
      cutter_.Finish(open_->end_top, open_->end_state, [&](CutBlock& block) {
        Encode(block);
        AppendBlock(block.encoded, bits_);
      });
      PutStreamTrailer(static_cast<uint32_t>(held_.adler()), bits_);
      written = writer_.Write(bits_.TakeWholeBytes(), true, held_.End());
    }
    if (written == Fault::kNone) written = writer_.Wait();
    counts_.writing = writer_.Seconds();
    return written;
  }

  // Touched by the calling thread alone; the tasks have their chunk or
  // block, and the writer and the queue keep locks of their own.
  HeldInput held_;
  const size_t piece_;
  const ParallelDeflateLayout layout_;
  ParallelDeflateCounts& counts_;
  const size_t most_chunks_;  // handed to the threads and not yet joined, with all of them
  uint64_t next_chunk_ = 0;   // where the next chunk to plan starts
  bool planned_last_ = false;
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

Result DeflateOnThreads(DeflateInput& input, DeflateOutput& output, size_t piece,
                        ThreadBudget& threads, const ParallelDeflateLayout& layout,
                        ParallelDeflateCounts* counts) {
  ParallelDeflateCounts ignored;
  try {
    const Fault fault =
        ParallelDeflation(input, output, piece, threads, layout, counts ? *counts : ignored).Run();
    return {fault, ""};
  } catch (const std::bad_alloc&) {
    return {Fault::kNoMemory, ""};
  }
}

}  // namespace fardel::deflate9
