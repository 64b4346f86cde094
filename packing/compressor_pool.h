// Compresses the table files of a run on several threads ahead of the
// appending, which takes them back one by one in the order of their records.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "table_packer.h"

namespace fardel {

class CompressorPool {
 public:
  // Starts jobs workers on db_prefix + each of names.
  CompressorPool(Platform& os, const std::string& db_prefix, std::vector<std::string> names,
                 unsigned jobs);
  // Stops the workers and deletes the temporary files of what was not taken.
  ~CompressorPool();
  CompressorPool(const CompressorPool&) = delete;
  CompressorPool& operator=(const CompressorPool&) = delete;

  // The compressed form of names[index], once it is ready. Each index is
  // taken once, in increasing order; the caller then owns its temporary file.
  CompressedFile Take(size_t index);

 private:
  bool Claim(size_t* index);
  void Work();

  Platform& os_;
  const std::string db_prefix_;
  const std::vector<std::string> names_;
  // At most this many files are claimed but not yet taken: it bounds the
  // temporary files and the memory held for the appending.
  const size_t ahead_;
  const size_t memory_cap_;  // per file, so that all held stay within a budget

  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;   // the next index to claim
  size_t taken_ = 0;  // every index below has been taken
  std::vector<CompressedFile> results_;
  std::vector<bool> ready_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace fardel
