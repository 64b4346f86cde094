#include <windows.h>

#include "console_os.h"

namespace fardel {

const char* StandardOutputLineEnd() { return "\r\n"; }

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace fardel
