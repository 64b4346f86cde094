#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console_os.h"

namespace fardel {

FILE* BinaryStandardOutput() { return stdout; }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

size_t StandardOutputColumns() {
  struct winsize size;
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// errno may have changed since the write failed: a pipe whose reader has
// gone also shows as an error on its writing end.
bool ReaderHasGone(int error) {
  if (error == EPIPE) return true;
  struct stat status;
  if (fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) return false;
  pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  return poll(&out, 1, 0) == 1 && (out.revents & POLLERR);
}

}  // namespace fardel
