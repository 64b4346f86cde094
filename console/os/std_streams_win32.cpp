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

size_t StandardOutputColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

// A pipe whose reader has gone fails a write with ERROR_NO_DATA on Windows,
// ERROR_PIPE_NOT_CONNECTED under Wine, or ERROR_BROKEN_PIPE; the C run-time
// gives them as EINVAL or EPIPE, and a stream that failed in a flush may
// leave errno as it was. The system's code tells, for a pipe.
bool ReaderHasGone(int error) {
  if (error != 0 && error != EPIPE && error != EINVAL) return false;
  const DWORD last = GetLastError();
  return (last == ERROR_NO_DATA || last == ERROR_PIPE_NOT_CONNECTED ||
          last == ERROR_BROKEN_PIPE) &&
         GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE;
}

}  // namespace fardel
