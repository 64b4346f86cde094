#include "compressor_pool.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace fardel {
namespace {

// Compressed bytes that may wait in memory for the appending, all files
// together; a file whose share is not enough goes to a temporary file.
constexpr size_t kMemoryBudget = 1 << 20;

// A worker's holder, which gives up once the pool stops.
class WorkerHolder final : public StreamHolder {
 public:
  WorkerHolder(Platform& os, size_t memory_cap, const std::atomic<bool>& stop)
      : StreamHolder(os, memory_cap), stop_(stop) {}

  bool Write(const unsigned char* data, size_t size, int* error) override {
    if (stop_) {
      *error = ECANCELED;
      return false;
    }
    return StreamHolder::Write(data, size, error);
  }

 private:
  const std::atomic<bool>& stop_;
};

}  // namespace

CompressorPool::CompressorPool(Platform& os, const std::string& db_prefix,
                               std::vector<std::string> names, unsigned workers,
                               uint64_t disk_budget)
    : os_(os),
      db_prefix_(db_prefix),
      names_(std::move(names)),
      ahead_(4 * size_t{std::max(workers, 1u)}),
      memory_cap_(kMemoryBudget / ahead_),
      disk_budget_(disk_budget),
      results_(names_.size()) {
  try {
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back(&CompressorPool::Work, this);
  } catch (const std::system_error&) {
    // Fewer threads than asked for still do the work; with none, Take does.
  }
}

CompressorPool::~CompressorPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// The file next in turn is always claimed, so the appending never waits for
// a file no worker may start; the others wait while too much is held.
bool CompressorPool::Claim(size_t* index) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] {
    return stop_ || next_ >= names_.size() || next_ == taken_ ||
           (next_ < taken_ + ahead_ && waiting_on_disk_ < disk_budget_);
  });
  if (stop_ || next_ >= names_.size()) return false;
  *index = next_++;
  return true;
}

void CompressorPool::Work() {
  size_t index;
  while (Claim(&index)) {
    CompressedFile compressed =
        WorkerHolder(os_, memory_cap_, stop_).Compress(db_prefix_, names_[index]);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_on_disk_ += compressed.on_disk;
      results_[index] = std::move(compressed);
    }
    changed_.notify_all();
  }
}

CompressedFile CompressorPool::Take(size_t index, const std::string& reuse) {
  if (index != taken_) std::abort();  // the appending takes the files in their order
  if (workers_.empty()) {
    taken_ = index + 1;
    return CompressNow(index, reuse);
  }
  CompressedFile compressed = Collect(index);
  // It is packed again in its turn, as it would be with no workers.
  if (compressed.disk_full) compressed = CompressNow(index, reuse);
  return compressed;
}

// Waits for a worker's result.
CompressedFile CompressorPool::Collect(size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this, index] { return results_[index].has_value(); });
  CompressedFile compressed = std::move(*results_[index]);
  results_[index].reset();
  waiting_on_disk_ -= compressed.on_disk;
  taken_ = index + 1;
  lock.unlock();
  changed_.notify_all();
  return compressed;
}

// A file of the caller's holds the whole stream; else a small one waits in
// memory, as a worker's would.
CompressedFile CompressorPool::CompressNow(size_t index, const std::string& reuse) {
  return StreamHolder(os_, reuse.empty() ? memory_cap_ : 0, reuse)
      .Compress(db_prefix_, names_[index]);
}

}  // namespace fardel
