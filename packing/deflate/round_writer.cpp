/*
 * Hands each round of bytes to one worker thread, which checks it with check_ and then writes it
 * to output_. Only one round is ever pending. Write first waits for the previous round, so a fault
 * surfaces on the next Write or Wait call. If the thread cannot start, each round is checked and
 * written on the caller's thread instead. The destructor stops the worker only after any pending
 * round is done.
 */
#include "round_writer.h"

namespace fardel::deflate9 {

RoundWriter::RoundWriter(DeflateOutput& output) : output_(output) {
  try {
    thread_ = std::thread(&RoundWriter::Work, this);
  } catch (...) {
    // The rounds are written as they come.
  }
}

RoundWriter::~RoundWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

Fault RoundWriter::Write(std::vector<uint8_t> bytes, bool last, uint64_t total) {
  const Fault before = Wait();
  if (before != Fault::kNone) return before;
  // No worker thread: round_ is never set, so Wait above returns at once and the result is kept
  // for the next call.
  if (!thread_.joinable()) {
    result_ = CheckAndWrite(bytes, last, total);
    return result_;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    round_ = Round{std::move(bytes), last, total};
  }
  changed_.notify_all();
  return Fault::kNone;
}

Fault RoundWriter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits until the worker clears round_ after writing, then returns that round's fault.
  changed_.wait(lock, [this] { return !round_; });
  return result_;
}

void RoundWriter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || round_; });
    // Woken with no round means stopping_ is set, because the wait admits a round even while
    // stopping. A round handed over before the destructor runs is therefore still written.
    if (!round_) return;
    lock.unlock();
    Fault result;
    try {
      // round_ is read unlocked here. Write replaces it only after Wait sees it cleared, which
      // happens below.
      result = CheckAndWrite(round_->bytes, round_->last, round_->total);
    } catch (...) {
      result = Fault::kNoMemory;
    }
    lock.lock();
    // result_ is set before round_ is reset, so a waiter that sees the round gone reads that
    // round's fault.
    result_ = result;
    round_.reset();
    changed_.notify_all();
  }
}

Fault RoundWriter::CheckAndWrite(const std::vector<uint8_t>& bytes, bool last, uint64_t total) {
  // The check runs first, so a round that fails it is never written. An empty round is still
  // checked with its last flag and total.
  if (!check_.Check(bytes.data(), bytes.size(), last, total))
    return Fault::kStreamCheckFailed;
  if (!bytes.empty() && !output_.Write(bytes.data(), bytes.size()))
    return Fault::kCannotWrite;
  return Fault::kNone;
}

}  // namespace fardel::deflate9
