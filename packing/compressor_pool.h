// Compresses the table files of a run on several threads ahead of the
// appending, which takes them back one by one in the order of their records.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "table_packer.h"

namespace fardel {

class CompressorPool {
 public:
  // Compressed files waiting on the disk for their turn start no further
  // file once they hold this many bytes.
  static constexpr uint64_t kDiskBudget = uint64_t{32} << 20;

  // Starts workers threads on db_prefix + each of names; with none, each
  // file is compressed as it is taken.
  CompressorPool(Platform& os, const std::string& db_prefix, std::vector<std::string> names,
                 unsigned workers, uint64_t disk_budget = kDiskBudget);
  // Stops the workers; the temporary files of what was not taken go with
  // their results.
  ~CompressorPool();
  CompressorPool(const CompressorPool&) = delete;
  CompressorPool& operator=(const CompressorPool&) = delete;

  // The compressed form of names[index], once it is ready. Each index is
  // taken once, in increasing order. A file compressed as it is taken (with
  // no workers, or when its stream found no room on the disk to wait) is
  // held in reuse when that names a file the caller keeps.
  CompressedFile Take(size_t index, const std::string& reuse = std::string());

 private:
  bool Claim(size_t* index);
  void Work();
  CompressedFile Collect(size_t index);
  CompressedFile CompressNow(size_t index, const std::string& reuse);

  // Fixed once constructed, and read by every thread without the lock.
  Platform& os_;
  const std::string db_prefix_;
  const std::vector<std::string> names_;
  // At most this many files are claimed but not yet taken (four per worker:
  // enough that a worker rarely waits for the appending, few enough that
  // the temporary files stay few): it bounds the files and the memory held
  // for the appending.
  const size_t ahead_;
  const size_t memory_cap_;  // per file, so that all held stay within a budget
  const uint64_t disk_budget_;

  // Guarded by mutex_; changed_ is signalled whenever one of them changes.
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;   // the next index to claim
  size_t taken_ = 0;  // every index below has been taken
  uint64_t waiting_on_disk_ = 0;  // temporary-file bytes of results not yet taken
  std::vector<std::optional<CompressedFile>> results_;  // set once compressed, until taken
  // Read by the compressions without the lock, to give up early; set under
  // the lock too, so that a worker waiting on changed_ cannot miss it.
  std::atomic<bool> stop_{false};

  // Started by the constructor and joined by the destructor; Take reads only
  // whether there are any.
  std::vector<std::thread> workers_;
};

}  // namespace fardel
