// Tasks that one owner queues and threads borrowed from a budget run, in
// the order they were queued, urgent ones first. A helper is borrowed when
// a task is queued and no helper is idle, and given back when it has found
// nothing to do for a while, so that other work can borrow it. The owner
// runs tasks itself while it waits for the one it needs.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "deflate/thread_budget.h"
#include "threads/thread.h"

namespace fardel::deflate9 {

class TaskQueue {
 public:
  // The owner holds one of threads.
  explicit TaskQueue(ThreadBudget& threads) : threads_(threads) {}
  // Waits for the tasks that are running; the queued ones are dropped.
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // A task that throws fails the queue: what is still queued is dropped.
  void Push(std::function<void()> task, bool urgent);

  // The owner and the helpers it has now.
  unsigned Threads();

  // Runs queued tasks, or waits for running ones to end, until ready (asked
  // under the queue's lock, after every task) holds; false when a task
  // failed. ready must become true once every task has run.
  bool RunUntil(const std::function<bool()>& ready);

 private:
  struct Helper {
    Thread thread;
    bool ended = false;  // guarded by mutex_
  };

  void Help(Helper* self);
  void Enlist(std::vector<std::unique_ptr<Helper>>* ended);
  bool StartHelper();
  // Takes the next task under the lock, and runs it without.
  void RunNext(std::unique_lock<std::mutex>& lock);

  ThreadBudget& threads_;

  // Guarded by mutex_. changed_ is signalled whenever a task is queued or
  // ends, and when the queue stops. The lock order: mutex_, then the
  // budget's lock (a helper is borrowed, or given back when it cannot
  // start, under mutex_); the budget takes no lock while it holds its own.
  // Tasks run, and ended helpers are joined, without mutex_; ready is asked
  // under it, so it may read only what takes no lock.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> urgent_, queued_;
  std::vector<std::unique_ptr<Helper>> helpers_;  // the ended ones are joined when more come
  unsigned idle_ = 0;  // helpers waiting for a task
  bool failed_ = false;
  bool stopping_ = false;
};

}  // namespace fardel::deflate9
