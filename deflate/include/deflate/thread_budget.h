// Threads that several users share: each borrows what is free for a while
// and gives it back, so that together they never run more than the budget.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace fardel::deflate9 {

class ThreadBudget {
 public:
  explicit ThreadBudget(unsigned threads) : size_(threads), free_(threads) {}
  ThreadBudget(const ThreadBudget&) = delete;
  ThreadBudget& operator=(const ThreadBudget&) = delete;

  unsigned size() const { return size_; }

  // As many as are free, up to want, without waiting.
  unsigned TryBorrow(unsigned want) {
    std::lock_guard<std::mutex> lock(mutex_);
    const unsigned lent = std::min(want, free_);
    free_ -= lent;
    return lent;
  }
  // One, once one is free.
  void Borrow() {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [this] { return free_ > 0; });
    --free_;
  }
  void GiveBack(unsigned count) {
    if (count == 0) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      free_ += count;
    }
    freed_.notify_all();
  }

 private:
  const unsigned size_;
  // The last lock taken: a task queue may hold its own while it borrows or
  // gives back, and nothing is called here with mutex_ held.
  std::mutex mutex_;
  std::condition_variable freed_;
  unsigned free_;  // guarded by mutex_
};

}  // namespace fardel::deflate9
