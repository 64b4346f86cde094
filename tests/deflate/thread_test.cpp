// The threads the program starts: each on a stack of the program's size,
// and a thread that cannot start says why.
#include "threads/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#endif

namespace fardel_test {
namespace {

using fardel::Thread;
using fardel::ThreadRefusal;

// The size of the calling thread's stack, as the system has it.
size_t OwnStackBytes() {
#ifdef _WIN32
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return static_cast<size_t>(high - low);
#else
  pthread_attr_t attributes;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  return size;
#endif
}

TEST(Threads, EachRunsOnAStackOfTheProgramsSize) {
  std::atomic<size_t> size{0};
  Thread thread;
  ASSERT_TRUE(thread.Start([&] { size = OwnStackBytes(); }));
  EXPECT_TRUE(thread.Running());
  thread.Join();
  EXPECT_FALSE(thread.Running());
  // The system's own part of the stack (its thread data) may come off it.
  // Wine reserves no thread stack under 1 MiB; the program's header would
  // give each 2 MiB.
#ifdef _WIN32
  const size_t most = std::max(fardel::kThreadStackBytes, size_t{1} << 20);
#else
  const size_t most = fardel::kThreadStackBytes;
#endif
  EXPECT_LE(size.load(), most);
  EXPECT_GE(size.load(), fardel::kThreadStackBytes - 65536);
}

TEST(Threads, OneMovedOrDestroyedIsWaitedFor) {
  std::atomic<int> ran{0};
  {
    Thread first;
    ASSERT_TRUE(first.Start([&] { ++ran; }));
    Thread second = std::move(first);
    EXPECT_FALSE(first.Running());
    EXPECT_TRUE(second.Running());
    Thread third;
    ASSERT_TRUE(third.Start([&] { ++ran; }));
    second = std::move(third);  // the first is waited for here
    EXPECT_GE(ran.load(), 1);
  }
  EXPECT_EQ(ran.load(), 2);
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The address space this process has mapped, in bytes.
rlim_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  return 0;
}

// What Start says in a child process whose limits limit sets; -1 when the
// thread started.
int RefusalInAChild(void (*limit)()) {
  const pid_t child = fork();
  if (child == 0) {
    limit();
    ThreadRefusal refusal = ThreadRefusal::kNone;
    Thread thread;
    _exit(thread.Start([] {}, &refusal) ? 255 : static_cast<int>(refusal));
  }
  int status = 0;
  waitpid(child, &status, 0);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 254;
  return code == 255 ? -1 : code;
}

// With too little address space left for the stack, the cause is memory;
// with no process left to the account, it is the limit on threads.
TEST(Threads, ARefusalIsToldByItsCause) {
  EXPECT_EQ(RefusalInAChild([] {
              const rlim_t room = MappedBytes() + fardel::kThreadStackBytes / 2;
              const rlimit limit{room, room};
              setrlimit(RLIMIT_AS, &limit);
            }),
            static_cast<int>(ThreadRefusal::kNoMemory));
  // The processes limit holds for an account that is not the system's own.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to take another account's rights";
  EXPECT_EQ(RefusalInAChild([] {
              const rlimit none{0, 0};
              if (setgid(65534) != 0 || setuid(65534) != 0) _exit(253);
              setrlimit(RLIMIT_NPROC, &none);
            }),
            static_cast<int>(ThreadRefusal::kThreadLimit));
}
#endif

}  // namespace
}  // namespace fardel_test
