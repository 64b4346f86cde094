#include "compressor_pool.h"

#include <cstdlib>
#include <system_error>

namespace fardel {
namespace {

// Compressed bytes that may wait in memory for the appending, all files
// together; a file whose share is not enough goes to a temporary file.
constexpr size_t kMemoryBudget = 1 << 20;

}  // namespace

CompressorPool::CompressorPool(Platform& os, const std::string& db_prefix,
                               std::vector<std::string> names, unsigned jobs,
                               uint64_t disk_budget)
    : os_(os),
      db_prefix_(db_prefix),
      names_(std::move(names)),
      ahead_(4 * size_t{jobs}),
      memory_cap_(kMemoryBudget / ahead_),
      disk_budget_(disk_budget),
      results_(names_.size()) {
  try {
    for (unsigned i = 0; i < jobs; ++i) workers_.emplace_back(&CompressorPool::Work, this);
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
  std::string ignored;
  for (size_t i = taken_; i < results_.size(); ++i)
    if (results_[i] && !results_[i]->temp.empty()) os_.RemoveFile(results_[i]->temp, &ignored);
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
    CompressedFile compressed = CompressAhead(os_, db_prefix_, names_[index], memory_cap_, stop_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_on_disk_ += compressed.on_disk;
      results_[index] = std::move(compressed);
    }
    changed_.notify_all();
  }
}

CompressedFile CompressorPool::Take(size_t index) {
  if (index != taken_) std::abort();  // the appending takes the files in their order
  if (workers_.empty()) {
    taken_ = index + 1;
    return CompressAhead(os_, db_prefix_, names_[index], memory_cap_, stop_);
  }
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

}  // namespace fardel
