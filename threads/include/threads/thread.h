// The one way this program starts a thread: on a stack of a size the
// program sets, the same on every system and under every limit.
#pragma once

#include <cstddef>
#include <functional>

namespace fardel {

// A thread's stack, whatever the stack limit (ulimit -s) it inherits: a
// system takes that limit as every thread's size (8 MiB, or a gigabyte
// where the limit is raised), and each stack counts against an
// address-space limit, so that eight jobs could not start where one job
// runs. No thread here recurses or keeps large arrays on its stack (the
// deflate's tables are on the heap), and the deepest, a run on the window's
// worker through the system's file calls, stays well under 64 KiB; the rest
// is room. The sanitizers' frames and their own calls take several times
// as much.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kThreadStackBytes = size_t{4} << 20;
#else
constexpr size_t kThreadStackBytes = size_t{256} << 10;
#endif

// Why a thread could not start.
enum class ThreadRefusal {
  kNone,
  kThreadLimit,  // the processes and threads allowed (the account's, or the system's) are in use
  kNoMemory,     // no memory, or no address space, for its stack
  kOther,
};

class Thread {
 public:
  Thread() = default;
  // Waits for a thread still running.
  ~Thread() { Join(); }
  Thread(Thread&& other) noexcept : running_(other.running_) { other.running_ = nullptr; }
  Thread& operator=(Thread&& other) noexcept {
    if (this != &other) {
      Join();
      running_ = other.running_;
      other.running_ = nullptr;
    }
    return *this;
  }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs body on a new thread with a stack of kThreadStackBytes; false, with
  // the cause in *refusal when it is given, when the thread cannot start
  // (body is then dropped without running). An exception that leaves body
  // ends the program. Only a thread object not running may start one.
  bool Start(std::function<void()> body, ThreadRefusal* refusal = nullptr);
  bool Running() const { return running_ != nullptr; }
  // Waits for the thread to end, and gives its stack back; nothing when
  // none runs.
  void Join();
  // Lets the thread run on to the program's end, with its stack.
  void Detach();

  struct Started;  // what the platform keeps of a thread that runs

 private:
  Started* running_ = nullptr;
};

}  // namespace fardel
