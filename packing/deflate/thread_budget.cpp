/*
 * RunAll calls task once for each index below count. Indices are taken from a shared counter by
 * the calling thread and by threads borrowed from the budget. Once a task throws, no thread takes
 * a further index, and RunAll returns false after every thread has finished.
 */
#include "thread_budget.h"

#include <atomic>
#include <thread>
#include <vector>

namespace fardel::deflate9 {

bool RunAll(size_t count, ThreadBudget& threads, const std::function<void(size_t)>& task) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&]() noexcept {
    try {
      for (size_t i; !failed && (i = next.fetch_add(1)) < count;) task(i);
    } catch (...) {
      failed = true;
    }
  };
  // The caller works too, so at most count - 1 threads are asked for. For example, count 4 with a
  // budget of size 8 asks for 3.
  const unsigned lent =
      count > 1 ? threads.TryBorrow(static_cast<unsigned>(std::min<size_t>(count - 1, threads.size())))
                : 0;
  std::vector<std::thread> started;
  try {
    started.reserve(lent);
    while (started.size() < lent) started.emplace_back(work);
  } catch (...) {
    // Fewer threads do the same work.
  }
  // Returns the borrowed threads that could not be started.
  threads.GiveBack(lent - static_cast<unsigned>(started.size()));
  work();
  for (auto& thread : started) thread.join();
  // Returns the started threads only after joining them.
  threads.GiveBack(static_cast<unsigned>(started.size()));
  return !failed;
}

}  // namespace fardel::deflate9
