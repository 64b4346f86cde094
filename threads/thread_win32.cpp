// Threads on Windows: each reserves a stack of the program's size, whatever
// the size the program's own header gives its first thread.
#include <windows.h>

#include <exception>
#include <new>

#include "threads/thread.h"

namespace fardel {

struct Thread::Started {
  std::function<void()> body;
  HANDLE handle = nullptr;
};

namespace {

DWORD WINAPI RunBody(void* arg) {
  auto* running = static_cast<Thread::Started*>(arg);
  try {
    running->body();
  } catch (...) {
    std::terminate();
  }
  running->body = nullptr;
  return 0;
}

ThreadRefusal RefusalOf(DWORD error) {
  switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
      return ThreadRefusal::kNoMemory;
    case ERROR_MAX_THRDS_REACHED:
      return ThreadRefusal::kThreadLimit;
    default:
      return ThreadRefusal::kOther;
  }
}

}  // namespace

bool Thread::Start(std::function<void()> body, ThreadRefusal* refusal) {
  if (running_) std::terminate();
  auto* running = new (std::nothrow) Started;
  if (!running) {
    if (refusal) *refusal = ThreadRefusal::kNoMemory;
    return false;
  }
  running->body = std::move(body);
  // The size is the stack's reservation, not only its first commitment.
  running->handle = CreateThread(nullptr, kThreadStackBytes, RunBody, running,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!running->handle) {
    const DWORD error = GetLastError();
    delete running;
    if (refusal) *refusal = RefusalOf(error);
    return false;
  }
  running_ = running;
  return true;
}

void Thread::Join() {
  if (!running_) return;
  WaitForSingleObject(running_->handle, INFINITE);
  CloseHandle(running_->handle);
  delete running_;
  running_ = nullptr;
}

void Thread::Detach() {
  if (!running_) return;
  CloseHandle(running_->handle);
  running_ = nullptr;  // its state stays to the program's end
}

}  // namespace fardel
