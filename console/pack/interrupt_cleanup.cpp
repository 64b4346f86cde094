#include "interrupt_cleanup.h"

#include <mutex>

namespace fardel {
namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

// Guarded by Mutex(). Never destroyed: an interrupt may come while the
// program ends.
std::function<void()>& Cleanup() {
  static auto* cleanup = new std::function<void()>();
  return *cleanup;
}

}  // namespace

void SetInterruptCleanup(std::function<void()> cleanup) {
  std::lock_guard<std::mutex> lock(Mutex());
  Cleanup() = std::move(cleanup);
}

// The lock is kept: no cleanup is set or dropped while the program ends.
void RunInterruptCleanup() {
  Mutex().lock();
  if (Cleanup()) Cleanup()();
}

}  // namespace fardel
