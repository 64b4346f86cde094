/*
 * Checks and writes batches of stream bytes, on a worker thread when one starts and otherwise on
 * the caller. Write first waits until the batch before is gone and returns its result, so at most
 * one batch is pending and an earlier failure stops the later ones. Work takes the batch, checks
 * and writes it outside the lock, then empties it and keeps the result under the lock.
 */
#include "stream_writer.h"

#include <chrono>

namespace fardel::deflate9 {

// Without a thread of its own, the batches are written as they come.
StreamWriter::StreamWriter(DeflateOutput& output) : output_(output) {
  thread_.Start([this] { Work(); });
}

StreamWriter::~StreamWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.Join();
}

Status StreamWriter::Write(std::vector<uint8_t> bytes, bool last, uint64_t total) {
  const Status before = Wait();
  if (before != Status::kDone) return before;
  // With no worker thread, the batch is checked and written at once, and the result is kept for
  // later Wait calls.
  if (!thread_.Running()) {
    result_ = CheckAndWrite(bytes, last, total);
    return result_;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch_ = Batch{std::move(bytes), last, total};
  }
  changed_.notify_all();
  return Status::kDone;
}

Status StreamWriter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !batch_; });
  return result_;
}

#ifdef FARDEL_DEFLATE_COUNTS
double StreamWriter::Seconds() {
  std::lock_guard<std::mutex> lock(mutex_);
  return seconds_;
}
#endif

bool StreamWriter::Idle() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !batch_;
}

void StreamWriter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || batch_; });
    // Woken by stopping_ with no batch pending; a batch still pending when stopping_ is set is
    // written first.
    if (!batch_) return;
    lock.unlock();
    Status result;
    try {
      result = CheckAndWrite(batch_->bytes, batch_->last, batch_->total);
    } catch (...) {
      result = Status::kNoMemory;
    }
    lock.lock();
    result_ = result;
    // Emptying the batch only after it is written is what tells Write and Wait that its bytes are
    // out.
    batch_.reset();
    changed_.notify_all();
  }
}

Status StreamWriter::CheckAndWrite(const std::vector<uint8_t>& bytes, bool last, uint64_t total) {
  FARDEL_COUNTED(const auto start = std::chrono::steady_clock::now();)
  Status result = Status::kDone;
  if (!check_.Check(bytes.data(), bytes.size(), last, total))
    result = Status::kStreamCheckFailed;
  else if (!bytes.empty() && !output_.Write(bytes.data(), bytes.size()))
    result = Status::kCannotWrite;
#ifdef FARDEL_DEFLATE_COUNTS
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::lock_guard<std::mutex> lock(mutex_);
  seconds_ += took.count();
#endif
  return result;
}

}  // namespace fardel::deflate9
