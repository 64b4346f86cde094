// Threads on POSIX systems: each on a stack mapped here, with a guard page
// below it, so that its size is the program's and a failure to map it is
// told apart from the system's limit on threads.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <new>

#include "threads/thread.h"

namespace fardel {

struct Thread::Started {
  std::function<void()> body;
  pthread_t id;
  void* mapped = nullptr;
  size_t mapped_bytes = 0;
};

namespace {

void* RunBody(void* arg) {
  auto* running = static_cast<Thread::Started*>(arg);
  try {
    running->body();
  } catch (...) {
    std::terminate();
  }
  running->body = nullptr;
  return nullptr;
}

ThreadRefusal RefusalOf(int code) {
  switch (code) {
    case EAGAIN: return ThreadRefusal::kThreadLimit;
    case ENOMEM: return ThreadRefusal::kNoMemory;
    default: return ThreadRefusal::kOther;
  }
}

// The stack and its guard page, mapped; false when they cannot be, for
// want of memory or of address space.
bool MapStack(Thread::Started* running) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  running->mapped_bytes = kThreadStackBytes + page;
  void* mapped = mmap(nullptr, running->mapped_bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapped == MAP_FAILED) return false;
  running->mapped = mapped;
  // Stacks grow down here: an overflow meets the guard, not other memory.
  mprotect(mapped, page, PROT_NONE);
  return true;
}

void UnmapStack(Thread::Started* running) {
  if (running->mapped) munmap(running->mapped, running->mapped_bytes);
}

// Starts running's thread on its stack; 0, or the error.
int Create(Thread::Started* running) {
  pthread_attr_t attributes;
  int code = pthread_attr_init(&attributes);
  if (code != 0) return code;
  const size_t page = running->mapped_bytes - kThreadStackBytes;
  code = pthread_attr_setstack(&attributes, static_cast<char*>(running->mapped) + page,
                               kThreadStackBytes);
  if (code == 0) code = pthread_create(&running->id, &attributes, RunBody, running);
  pthread_attr_destroy(&attributes);
  return code;
}

}  // namespace

bool Thread::Start(std::function<void()> body, ThreadRefusal* refusal) {
  if (running_) std::terminate();
  ThreadRefusal why = ThreadRefusal::kNone;
  auto* running = new (std::nothrow) Started;
  if (!running) {
    why = ThreadRefusal::kNoMemory;
  } else if (!MapStack(running)) {
    why = ThreadRefusal::kNoMemory;
  } else {
    running->body = std::move(body);
    if (const int code = Create(running); code != 0) why = RefusalOf(code);
  }
  if (why == ThreadRefusal::kNone) {
    running_ = running;
    return true;
  }
  if (running) UnmapStack(running);
  delete running;
  if (refusal) *refusal = why;
  return false;
}

void Thread::Join() {
  if (!running_) return;
  pthread_join(running_->id, nullptr);
  UnmapStack(running_);
  delete running_;
  running_ = nullptr;
}

void Thread::Detach() {
  if (!running_) return;
  pthread_detach(running_->id);
  running_ = nullptr;  // its stack and state stay to the program's end
}

}  // namespace fardel
