// Compresses the table files of a run on several threads ahead of the
// appending, which takes them back one by one in the order of their records.
// The workers start the largest files first, so that one large file does
// not end the run alone on one core, and the file next in turn whenever the
// appending would otherwise wait for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "run_events.h"
#include "table_packer.h"
#include "threads/thread.h"

namespace fardel {

class CompressorPool {
 public:
  // Compressed files waiting on the disk for their turn start no further
  // file once they hold this many bytes.
  static constexpr uint64_t kDiskBudget = uint64_t{32} << 20;
  // At most this many files are started but not yet taken: as many as a
  // database usually has, so that the rest of it can be compressed while
  // its largest file is; few enough that the temporary files stay few.
  static constexpr size_t kMostWaiting = 64;

  // Starts workers threads on each of files in folders.db, the
  // largest first by their listed sizes; with none, each
  // file is compressed as it is taken. The bytes read of the files, on every
  // thread, are counted in read, which outlives the pool.
  CompressorPool(Platform& os, ReadCounter& read, const PackFolders& folders,
                 std::vector<ListedFile> files, unsigned workers,
                 uint64_t disk_budget = kDiskBudget);
  // Stops the workers; the temporary files of what was not taken go with
  // their results.
  ~CompressorPool();
  CompressorPool(const CompressorPool&) = delete;
  CompressorPool& operator=(const CompressorPool&) = delete;

  // The compressed form of files[index], once it is ready. Each index is
  // taken once, in increasing order. A file compressed as it is taken (with
  // no workers, or when its stream found no room on the disk to wait or no
  // memory, then once every worker has ended, and so given back its thread
  // and its memory) is held in reuse when that names a file the caller
  // keeps.
  CompressedFile Take(size_t index, const Place& reuse = Place());

 private:
  bool Claim(size_t* index);
  size_t LargestUnclaimed();
  void AbortUnlessInTurn(size_t index);
  void Work();
  CompressedFile CompressClaimed(size_t index);
  CompressedFile Collect(size_t index);
  CompressedFile CompressAlone(size_t index, const Place& reuse);
  void StartWorkers(unsigned count);
  void EndWorkers();
  CompressedFile CompressNow(size_t index, const Place& reuse);

  // Fixed once constructed, and read by every thread without the lock.
  Platform& os_;
  ReadCounter& read_;  // added to by every thread: it is atomic
  const PackFolders folders_;
  const std::vector<ListedFile> files_;
  const std::vector<size_t> by_size_;  // the indices of files_, largest file first
  const size_t memory_cap_;  // per file, so that all held stay within a budget
  const uint64_t disk_budget_;

  // The threads that compress: a worker holds one while it compresses a
  // file, and a large file borrows those that are free. Guarded by a lock
  // of its own.
  ThreadBudget threads_;

  // Guarded by mutex_; changed_ is signalled whenever one of them changes.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> claimed_;   // a worker has started files_[i]
  size_t claimed_count_ = 0;
  size_t largest_ = 0;          // by_size_ below this position is claimed
  size_t waiting_ = 0;          // claimed but not yet taken
  size_t compressing_ = 0;      // claimed and not yet compressed
  bool ending_ = false;         // the workers end instead of claiming a file
  size_t taken_ = 0;            // every index below has been taken
  uint64_t waiting_on_disk_ = 0;  // temporary-file bytes of results not yet taken
  std::vector<std::optional<CompressedFile>> results_;  // set once compressed, until taken
  // Read by the compressions without the lock, to give up early; set under
  // the lock too, so that a worker waiting on changed_ cannot miss it.
  std::atomic<bool> stop_{false};

  // Started by the constructor, ended and started again by Take around a
  // file compressed alone, and joined by the destructor; touched by the
  // thread of those alone.
  std::vector<Thread> workers_;
};

}  // namespace fardel
