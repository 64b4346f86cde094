// The console tool's platform on POSIX systems.
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "case_fold.h"
#include "console_os.h"
#include "retried.h"
#include "threads/thread.h"

namespace fardel {
namespace {

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

// Most POSIX file systems keep Co.DB and CO.DB apart, but support files come
// from Windows, where they are one file: the two are one name here as well.
std::string FileNameKey(const std::string& name) { return FoldedCopy(name); }

namespace {

// A descriptor of 0, 1 or 2 that is closed is opened on the null device.
// The lowest free number is the one that open takes, so each lands on its
// own number as the three are gone through in order.
bool OpenClosedStandardStreams(std::string* failure) {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null =
        Retried([fd] { return open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY); });
    if (null < 0) {
      *failure = "standard input, output or error is closed, and the null device /dev/null, "
                 "which would stand in for it, cannot be opened: " + ErrnoText();
      return false;
    }
    if (null != fd) {
      Retried([null, fd] { return dup2(null, fd); });
      close(null);
    }
  }
  return true;
}

// The signals that end the program, but those that its parent set to be
// ignored; false when every one of them is ignored.
bool EndingSignals(sigset_t* ending) {
  sigemptyset(ending);
  bool any = false;
  for (const int ending_signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction inherited;
    if (sigaction(ending_signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
      continue;
    sigaddset(ending, ending_signal);
    any = true;
  }
  return any;
}

sigset_t watched;                  // set once, before the watcher starts
InterruptAction interrupt_action;  // likewise

void WatchForEndingSignals() {
  int signal = 0;
  if (sigwait(&watched, &signal) != 0) return;
  interrupt_action();
  _exit(128 + signal);
}

// Why the watcher could not start, and what to do about it.
std::string WatcherRefusedText(ThreadRefusal refusal) {
  const std::string refused =
      "cannot start the thread that would remove what this run makes if it were interrupted, "
      "so nothing was done: ";
  switch (refusal) {
    case ThreadRefusal::kThreadLimit:
      return refused + "the processes and threads that this account or the system allows are "
                       "all in use; try again when fewer programs are running";
    case ThreadRefusal::kNoMemory:
      return refused + "there is not enough memory for its stack; close other programs, or "
                       "raise the address-space limit (ulimit -v), then try again";
    default:
      return refused + "the system refused it; try again";
  }
}

// The signals are blocked in every thread and taken by one thread of their
// own, which may then do what a signal handler may not; it is started before
// any other, so that every later thread inherits the blocked signals. A
// closed terminal (SIGHUP) and SIGQUIT end a run as SIGTERM does. Without
// the thread the signals end the program as they would without this, and
// *no_removal says why.
void TakeEndingSignals(std::string* no_removal) {
  if (!EndingSignals(&watched)) return;  // nothing can interrupt the program
  int code = pthread_sigmask(SIG_BLOCK, &watched, nullptr);
  if (code != 0) {
    *no_removal = "cannot take the signals that end a run (" + std::string(std::strerror(code)) +
                  "), so nothing was done";
    return;
  }
  Thread watcher;
  ThreadRefusal refusal = ThreadRefusal::kNone;
  if (watcher.Start(WatchForEndingSignals, &refusal)) {
    watcher.Detach();
    return;
  }
  pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
  *no_removal = WatcherRefusedText(refusal);
}

// The C library gives back what the run's threads free: its buffers of
// 128 KiB or more are mapped for themselves and unmapped when freed, and the
// free end of a heap is handed back past 256 KiB. glibc would otherwise keep
// freed blocks, up to the largest freed so far, in each thread's own arena,
// where they count against the memory of the run and against an
// address-space limit, and where a file compressed again alone cannot have
// them. Its arenas are as many as the jobs at most, not one for each new
// thread (up to eight for each processor), each keeping blocks of its own.
void GiveBackFreedMemory() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
  mallopt(M_TRIM_THRESHOLD, 256 << 10);
  mallopt(M_ARENA_MAX, 8);  // the most jobs a run has
#endif
}

}  // namespace

// A reader of the output that goes away costs the run nothing: the write
// fails instead of the program ending on SIGPIPE.
ProcessStart StartProcess(InterruptAction on_interrupt) {
  ProcessStart start;
  if (!OpenClosedStandardStreams(&start.failure)) return start;
  signal(SIGPIPE, SIG_IGN);
  GiveBackFreedMemory();
  interrupt_action = on_interrupt;
  TakeEndingSignals(&start.no_removal);
  return start;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

size_t StandardErrorColumns() {
  struct winsize size;
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace fardel
