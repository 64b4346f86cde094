/*
 * Standard output's line end, console test and width on Windows.
 */
#include <windows.h>

#include "console_os.h"

namespace fardel {

const char* StandardOutputLineEnd() { return "\r\n"; }

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

size_t StandardOutputColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  // The visible window's columns, with both edges inclusive: Left 0 and Right 79 give 80.
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace fardel
