/*
 * Asks the system for a Win32 code's message in a fixed buffer and trims its tail; a code without
 * text becomes a numbered one.
 */
#include "win32_error.h"

#include <windows.h>

namespace fardel {

std::string Win32ErrorText(unsigned long code) {
  char buffer[512];
  DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                              nullptr, code, 0, buffer, sizeof buffer, nullptr);
  while (size > 0 && (buffer[size - 1] == '\r' || buffer[size - 1] == '\n' ||
                      buffer[size - 1] == '.' || buffer[size - 1] == ' '))
    --size;
  // Also reached when trimming leaves nothing behind.
  if (size == 0) return "error " + std::to_string(code);
  return std::string(buffer, size);
}

}  // namespace fardel
