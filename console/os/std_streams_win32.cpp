#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "console_os.h"

namespace fardel {

FILE* BinaryStandardOutput() {
  fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
  return stdout;
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// A pipe whose reader has gone fails a write with ERROR_NO_DATA, which the
// C run-time gives as EINVAL, or as EPIPE.
bool ReaderHasGone(int error) {
  return (error == EPIPE || error == EINVAL) && GetLastError() == ERROR_NO_DATA;
}

}  // namespace fardel
