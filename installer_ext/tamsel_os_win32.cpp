#include <windows.h>

#include "tamsel_os.h"

namespace tamsel {

const char kSeparator = '\\';
const bool kLeadingSeparatorIsRoot = false;

bool ChangeDirectory(const char* path) { return SetCurrentDirectoryA(path) != 0; }

void MakeFolder(const char* path) { CreateDirectoryA(path, nullptr); }

bool ShortPathOf(const char* path, char* buffer, size_t buffer_size) {
  const DWORD length = GetShortPathNameA(path, buffer, static_cast<DWORD>(buffer_size));
  return length > 0 && length < buffer_size;
}

}  // namespace tamsel
