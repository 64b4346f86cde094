/*
 * Standard output's line end, terminal test and width on POSIX, all read from descriptor 1.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "console_os.h"

namespace fardel {

const char* StandardOutputLineEnd() { return "\n"; }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

size_t StandardOutputColumns() {
  struct winsize size;
  // Anything but a terminal fails the ioctl, giving 0.
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace fardel
