// The last stage of a stream made on several threads (parallel_deflate.cpp):
// checks and writes the stream's bytes, a batch at a time, on a thread of
// its own that waits for them, so that a batch is written while the next is
// made. Without that thread the batches are written as they come.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "deflate/exact_deflate.h"
#include "stream_check.h"
#include "threads/thread.h"

namespace fardel::deflate9 {

class StreamWriter {
 public:
  explicit StreamWriter(DeflateOutput& output);
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  // Hands a batch over once the one before is written; what became of
  // the batches before.
  Status Write(std::vector<uint8_t> bytes, bool last, uint64_t total);

  // Whether a batch handed over now would be taken at once.
  bool Idle();

  // The seconds spent checking and writing the batches written so far.
  FARDEL_COUNTED(double Seconds();)

  // Waits until every batch handed over is written.
  Status Wait();

 private:
  struct Batch {
    std::vector<uint8_t> bytes;
    bool last;
    uint64_t total;  // input bytes, for the last batch's check
  };

  void Work();
  Status CheckAndWrite(const std::vector<uint8_t>& bytes, bool last, uint64_t total);

  // Used by the writing thread alone: the writer's own, or without it the
  // caller's.
  DeflateOutput& output_;
  StreamCheck check_;

  // Guarded by mutex_; changed_ is signalled whenever one of them changes.
  // Without a writing thread of its own only the caller touches them. The
  // hand-off of batch_: the caller sets it, under the lock, only once it is
  // empty (Write waits for that); the writing thread then checks and writes
  // its bytes without the lock, for nobody else touches a batch that is set
  // but to ask under the lock whether it is, and empties it under the lock
  // once written. mutex_ is never held while another lock is taken.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Batch> batch_;  // handed over and not yet written
  Status result_ = Status::kDone;
  FARDEL_COUNTED(double seconds_ = 0;)
  bool stopping_ = false;

  // Started by the constructor when it can be, and joined by the destructor.
  Thread thread_;
};

}  // namespace fardel::deflate9
