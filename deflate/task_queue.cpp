#include "task_queue.h"

#include <chrono>
#include <memory>
#include <new>

namespace fardel::deflate9 {
namespace {

// How long a helper waits for a task before it gives its thread back.
constexpr std::chrono::milliseconds kIdleBeforeLeaving{50};

}  // namespace

TaskQueue::~TaskQueue() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  urgent_.clear();
  queued_.clear();
  changed_.notify_all();
  std::vector<std::unique_ptr<Helper>> helpers;
  helpers.swap(helpers_);
  lock.unlock();
  for (auto& helper : helpers) helper->thread.Join();
}

unsigned TaskQueue::Threads() {
  std::lock_guard<std::mutex> lock(mutex_);
  unsigned threads = 1;
  for (const auto& helper : helpers_) threads += helper->ended ? 0 : 1;
  return threads;
}

void TaskQueue::Push(std::function<void()> task, bool urgent) {
  std::vector<std::unique_ptr<Helper>> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    (urgent ? urgent_ : queued_).push_back(std::move(task));
    changed_.notify_all();
    if (idle_ < urgent_.size() + queued_.size()) Enlist(&ended);
  }
  // Joined without the lock: they hold nothing, but a thread's end may wait
  // for the system's own locks.
  for (auto& helper : ended) helper->thread.Join();
}

// One more helper, if the budget has a thread free; the helpers that have
// ended are handed to the caller to join.
void TaskQueue::Enlist(std::vector<std::unique_ptr<Helper>>* ended) {
  for (auto it = helpers_.begin(); it != helpers_.end();) {
    if ((*it)->ended) {
      ended->push_back(std::move(*it));
      it = helpers_.erase(it);
    } else {
      ++it;
    }
  }
  if (threads_.TryBorrow(1) == 0) return;
  if (StartHelper()) {
    idle_++;
    return;
  }
  // Fewer threads do the same work.
  threads_.GiveBack(1);
}

// A helper on a thread of its own, among helpers_; false when none can
// start. It waits for mutex_, which the caller holds, before it looks at
// helpers_.
bool TaskQueue::StartHelper() {
  std::unique_ptr<Helper> helper;
  try {
    helper = std::make_unique<Helper>();
    helpers_.reserve(helpers_.size() + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  Helper* const started = helper.get();
  // Two pointers are held in the function itself, which asks for no memory.
  if (!started->thread.Start([this, started] { Help(started); })) return false;
  helpers_.push_back(std::move(helper));  // its room was made above
  return true;
}

void TaskQueue::Help(Helper* self) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const bool has_task = changed_.wait_for(lock, kIdleBeforeLeaving, [this] {
      return stopping_ || failed_ || !urgent_.empty() || !queued_.empty();
    });
    if (!has_task || stopping_ || failed_) break;
    idle_--;
    RunNext(lock);
    idle_++;
  }
  idle_--;
  self->ended = true;
  lock.unlock();
  threads_.GiveBack(1);
}

void TaskQueue::RunNext(std::unique_lock<std::mutex>& lock) {
  std::deque<std::function<void()>>& from = urgent_.empty() ? queued_ : urgent_;
  std::function<void()> task = std::move(from.front());
  from.pop_front();
  lock.unlock();
  bool threw = false;
  try {
    task();
  } catch (...) {
    threw = true;
  }
  lock.lock();
  if (threw) {
    failed_ = true;
    urgent_.clear();
    queued_.clear();
  }
  changed_.notify_all();
}

bool TaskQueue::RunUntil(const std::function<bool()>& ready) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!failed_ && !ready()) {
    if (!urgent_.empty() || !queued_.empty())
      RunNext(lock);
    else
      changed_.wait(lock);
  }
  return !failed_;
}

}  // namespace fardel::deflate9
