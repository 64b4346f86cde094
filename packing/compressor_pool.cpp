#include "compressor_pool.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace fardel {
namespace {

// Compressed bytes that may wait in memory for the appending, all files
// together; a file whose share is not enough goes to a temporary file.
constexpr size_t kMemoryBudget = 1 << 20;

// The indices of files, the largest first; files of one size, and those
// whose size could not be told, in their order.
std::vector<size_t> LargestFirst(const std::vector<ListedFile>& files) {
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&files](size_t a, size_t b) { return files[a].bytes > files[b].bytes; });
  return order;
}

// A worker's holder, which gives up once the pool stops. A large file
// borrows the pool's threads that other files leave free.
class WorkerHolder final : public StreamHolder {
 public:
  WorkerHolder(Platform& os, ReadCounter& read, size_t memory_cap,
               const std::atomic<bool>& stop, ThreadBudget& threads)
      : StreamHolder(os, read, memory_cap, Place(), &threads), stop_(stop) {}

  Result Write(const unsigned char* data, size_t size) override {
    if (stop_) return {Fault::kWriteTemp, os().ErrnoText(ECANCELED)};
    return StreamHolder::Write(data, size);
  }

 private:
  const std::atomic<bool>& stop_;
};

}  // namespace

CompressorPool::CompressorPool(Platform& os, ReadCounter& read, const PackFolders& folders,
                               std::vector<ListedFile> files, unsigned workers,
                               uint64_t disk_budget)
    : os_(os),
      read_(read),
      folders_(folders),
      files_(std::move(files)),
      by_size_(workers > 0 ? LargestFirst(files_) : std::vector<size_t>()),
      memory_cap_(kMemoryBudget / kMostWaiting),
      disk_budget_(disk_budget),
      threads_(workers),
      claimed_(files_.size()),
      results_(files_.size()) {
  StartWorkers(workers);
}

// Fewer threads than asked for still do the work; with none, Take does.
void CompressorPool::StartWorkers(unsigned count) {
  try {
    workers_.reserve(count);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (unsigned i = 0; i < count; ++i) {
    Thread worker;
    if (!worker.Start([this] { Work(); })) return;
    workers_.push_back(std::move(worker));  // its room was made above
  }
}

// Once each worker has finished the file it compresses, if any: the
// results stay for Take.
void CompressorPool::EndWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  workers_.clear();  // each joined
  std::lock_guard<std::mutex> lock(mutex_);
  ending_ = false;
}

CompressorPool::~CompressorPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  workers_.clear();  // each joined
}

// The file next in turn is claimed first whenever no worker has it, so the
// appending never waits for a file no worker may start; the others, largest
// first, wait while too much is held. A worker with nothing left to claim
// waits for the pool's end, or for Take to end the workers, rather than
// ending at once, so that none has ended unjoined when an interrupt ends
// the program.
bool CompressorPool::Claim(size_t* index) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto next_in_turn_free = [this] { return taken_ < files_.size() && !claimed_[taken_]; };
  changed_.wait(lock, [&] {
    return stop_ || ending_ ||
           (claimed_count_ < files_.size() &&
            (next_in_turn_free() || (waiting_ < kMostWaiting && waiting_on_disk_ < disk_budget_)));
  });
  if (stop_ || ending_) return false;
  *index = next_in_turn_free() ? taken_ : LargestUnclaimed();
  ++compressing_;
  claimed_[*index] = true;
  ++claimed_count_;
  ++waiting_;
  return true;
}

// Called under the lock while some file is unclaimed.
size_t CompressorPool::LargestUnclaimed() {
  while (claimed_[by_size_[largest_]]) ++largest_;
  return by_size_[largest_];
}

void CompressorPool::Work() {
  size_t index;
  while (Claim(&index)) {
    threads_.Borrow();
    CompressedFile compressed = CompressClaimed(index);
    threads_.GiveBack(1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_on_disk_ += compressed.on_disk;
      results_[index] = std::move(compressed);
      --compressing_;
    }
    changed_.notify_all();
  }
}

// A file that finds no memory is compressed again in its turn, alone, on
// the appending thread: nothing a worker throws ends its thread.
CompressedFile CompressorPool::CompressClaimed(size_t index) {
  try {
    CompressedFile compressed = WorkerHolder(os_, read_, memory_cap_, stop_, threads_)
                                    .Compress(folders_, files_[index].name);
    if (compressed.file.result.code == Fault::kNoMemory) compressed.again_in_turn = true;
    return compressed;
  } catch (...) {
    // Take names the file when it compresses it again; nothing here may
    // ask for memory.
    CompressedFile failed;
    failed.file.result.code = Fault::kCannotCompress;
    failed.again_in_turn = true;
    return failed;
  }
}

CompressedFile CompressorPool::Take(size_t index, const Place& reuse) {
  if (workers_.empty()) {
    std::unique_lock<std::mutex> lock(mutex_);
    AbortUnlessInTurn(index);
    // Those that workers claimed before they ended wait in results_.
    if (!claimed_[index]) {
      claimed_[index] = true;
      ++claimed_count_;
      taken_ = index + 1;
      lock.unlock();
      return CompressNow(index, reuse);
    }
  }
  CompressedFile compressed = Collect(index);
  if (!compressed.again_in_turn) return compressed;
  // It is packed again in its turn, as it would be with one job; the
  // first try's file goes first, to make room.
  const std::string first_try = compressed.own_temp.path();
  std::string error;
  const bool removed = compressed.own_temp.Remove(&error);
  compressed = CompressAlone(index, reuse);
  if (!removed) {
    compressed.stale_temp = first_try;
    compressed.stale_temp_error = error;
  }
  return compressed;
}

// Called under the lock: the appending takes the files in their order.
void CompressorPool::AbortUnlessInTurn(size_t index) {
  if (index != taken_) std::abort();
}

// Waits for a worker's result.
CompressedFile CompressorPool::Collect(size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  AbortUnlessInTurn(index);
  changed_.wait(lock, [this, index] { return results_[index].has_value(); });
  CompressedFile compressed = std::move(*results_[index]);
  results_[index].reset();
  waiting_on_disk_ -= compressed.on_disk;
  --waiting_;
  taken_ = index + 1;
  lock.unlock();
  changed_.notify_all();
  return compressed;
}

// Once every worker has ended, so that the file has the memory, the
// address space and the disk that a run of one job would give it; as many
// workers as there were go on afterwards, however the compression ends.
CompressedFile CompressorPool::CompressAlone(size_t index, const Place& reuse) {
  const unsigned workers = static_cast<unsigned>(workers_.size());
  EndWorkers();
  struct Resume {
    CompressorPool* pool;
    unsigned workers;
    ~Resume() { pool->StartWorkers(workers); }
  } resume{this, workers};
  return CompressNow(index, reuse);
}

// A file of the caller's holds the whole stream; else a small one waits in
// memory, as a worker's would.
CompressedFile CompressorPool::CompressNow(size_t index, const Place& reuse) {
  return StreamHolder(os_, read_, reuse.name.empty() ? memory_cap_ : 0, reuse)
      .Compress(folders_, files_[index].name);
}

}  // namespace fardel
