// The worker thread and the calls it makes on the application's thread.
#include "thread.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "forms.h"
#include "internal.h"

namespace vcl {

using internal::kSynchronizeMessage;
using internal::kThreadTerminatedMessage;

// Without a thread of its own, the work is done at once on the
// application's thread, which then paints only once it has returned.
TThread::TThread(std::function<void()> execute, std::function<void()> on_terminate)
    : on_terminate_(std::move(on_terminate)) {
  const HWND application = Application->Handle();
  const auto work = [this, application, execute = std::move(execute)] {
    try {
      execute();
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      Synchronize([&] { std::rethrow_exception(error); });  // shown by the backstop
    }
    PostMessageA(application, kThreadTerminatedMessage, 0, reinterpret_cast<LPARAM>(this));
  };
  if (!worker_.Start(work)) work();
}

// Joining here could wait for good (vcl.h): a misuse is stopped instead.
TThread::~TThread() {
  if (!worker_.Running()) return;
  const char message[] =
      "vcl::TThread deleted before its work had ended; delete it from its OnTerminate or "
      "later\n";
  OutputDebugStringA(message);
  std::fputs(message, stderr);
  std::abort();
}

void TThread::Synchronize(const std::function<void()>& call) {
  SendMessageA(Application->Handle(), kSynchronizeMessage, 0, reinterpret_cast<LPARAM>(&call));
}

void TThread::Terminated() {
  worker_.Join();
  const std::function<void()> on_terminate = std::move(on_terminate_);
  on_terminate();  // may delete this thread object
}

}  // namespace vcl
