// The queue the deflate on threads hands its parses and blocks to: every
// task runs once, urgent ones first, on no more threads than the budget
// lends, which get their threads back; a task that throws fails the queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "task_queue.h"

namespace fardel_test {
namespace {

using fardel::deflate9::TaskQueue;
using fardel::deflate9::ThreadBudget;

// A budget of threads whose first the test itself holds, as a stream's
// caller does.
struct HeldBudget {
  explicit HeldBudget(unsigned threads) : budget(threads) { budget.Borrow(); }
  // How many threads are free now, without keeping them.
  unsigned Free() {
    const unsigned free = budget.TryBorrow(budget.size());
    budget.GiveBack(free);
    return free;
  }
  ThreadBudget budget;
};

TEST(TaskQueue, RunsEveryTaskOnceOnAtMostTheBudgetsThreads) {
  for (const unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    HeldBudget held(threads);
    std::vector<std::atomic<int>> runs(200);
    std::atomic<int> running{0}, most_running{0}, done{0};
    {
      TaskQueue queue(held.budget);
      for (size_t i = 0; i < runs.size(); i++) {
        queue.Push([&, i] {
          const int now = ++running;
          for (int seen = most_running; now > seen && !most_running.compare_exchange_weak(seen, now);) {
          }
          // The first two tasks wait until two run at once, which takes a
          // helper: neither can end before another task runs beside it.
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (i < 2 && threads > 1 && most_running < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          runs[i]++;
          --running;
          ++done;
        }, i % 3 == 0);
      }
      EXPECT_TRUE(queue.RunUntil([&] { return done == static_cast<int>(runs.size()); }));
      EXPECT_LE(queue.Threads(), threads);
    }
    for (size_t i = 0; i < runs.size(); i++) EXPECT_EQ(runs[i], 1) << "task " << i;
    EXPECT_LE(most_running, static_cast<int>(threads));
    if (threads > 1) {
      EXPECT_GT(most_running, 1) << "no helper was borrowed";
    }
    EXPECT_EQ(held.Free(), threads - 1) << "a helper kept its thread after the queue went";
  }
}

TEST(TaskQueue, UrgentTasksRunBeforeTheOthers) {
  HeldBudget held(1);  // no helper: the owner runs them all, in turn
  std::vector<int> order;
  TaskQueue queue(held.budget);
  for (int i = 0; i < 6; i++) queue.Push([&, i] { order.push_back(i); }, i >= 3);
  EXPECT_TRUE(queue.RunUntil([&] { return order.size() == 6; }));
  EXPECT_EQ(order, (std::vector<int>{3, 4, 5, 0, 1, 2}));
}

TEST(TaskQueue, AnIdleHelperGivesItsThreadBack) {
  HeldBudget held(2);
  TaskQueue queue(held.budget);
  std::atomic<bool> ran{false};
  queue.Push([&] { ran = true; }, false);
  EXPECT_TRUE(queue.RunUntil([&] { return ran.load(); }));
  // The queue lives on, and its helper leaves once it has waited a while.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (held.Free() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(held.Free(), 1u);
  EXPECT_EQ(queue.Threads(), 1u);
}

TEST(TaskQueue, ATaskThatThrowsFailsTheQueueAndDropsTheRest) {
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    HeldBudget held(threads);
    std::atomic<int> ran{0};
    {
      TaskQueue queue(held.budget);
      queue.Push([] { throw std::bad_alloc(); }, false);
      for (int i = 0; i < 100; i++) {
        queue.Push([&] { ran++; }, false);
      }
      // Never ready: only the failure ends the wait.
      EXPECT_FALSE(queue.RunUntil([] { return false; }));
    }
    // Alone, the owner runs the failing task first, and none after it;
    // helpers may have taken some before they saw the failure.
    if (threads == 1) {
      EXPECT_EQ(ran, 0);
    }
    EXPECT_EQ(held.Free(), threads - 1);
  }
}

}  // namespace
}  // namespace fardel_test
