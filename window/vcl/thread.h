// The VCL's TThread (unit Classes).
#pragma once

#include <functional>

#include "threads/thread.h"

namespace vcl {

// A worker thread, as the VCL's: the work runs on a thread of its own, and
// OnTerminate on the application's thread once the work has returned (or
// thrown: the exception is shown first).
//
// Its owner deletes it from OnTerminate or later, never while the work runs
// (vcl.h tells why); the destructor stops the program with a message when
// the work has not returned.
class TThread {
 public:
  TThread(std::function<void()> execute, std::function<void()> on_terminate);
  ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Runs call on the application's thread and waits until it has returned.
  static void Synchronize(const std::function<void()>& call);
  // On the application's thread, once the work has returned: calls
  // OnTerminate, which may delete this thread object.
  void Terminated();

 private:
  std::function<void()> on_terminate_;
  fardel::Thread worker_;
};

}  // namespace vcl
