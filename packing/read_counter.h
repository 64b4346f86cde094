// The bytes of the table files that one run's compression has read.
#pragma once

#include <atomic>
#include <cstdint>

namespace fardel {

// Owned by the run, and handed by reference to whatever compresses for it.
// Added to by every thread that reads a table file for the run: the pool's
// workers, and the run's own thread when it compresses a file in its turn;
// within a file compressed on several threads only the thread that holds
// the file reads it, and counts. Read by the run's front ends, on the run's
// thread and on a thread of their own that polls it while the run works.
// Relaxed: the count orders nothing else, and the run's end comes after the
// workers are joined, so the count read then is the whole of it.
class ReadCounter {
 public:
  void Add(uint64_t bytes) { bytes_.fetch_add(bytes, std::memory_order_relaxed); }
  // Bytes of a stream that is forgotten and made again from the start of its
  // file: they count once, when they are read again.
  void TakeBack(uint64_t bytes) { bytes_.fetch_sub(bytes, std::memory_order_relaxed); }
  uint64_t SoFar() const { return bytes_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> bytes_{0};
};

}  // namespace fardel
