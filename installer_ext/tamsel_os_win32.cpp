#include <windows.h>

#include "tamsel_os.h"

namespace tamsel {

const char kSeparator = '\\';
const bool kLeadingSeparatorIsRoot = false;

bool ChangeDirectory(const char* path) { return SetCurrentDirectoryA(path) != 0; }

void MakeFolder(const char* path) { CreateDirectoryA(path, nullptr); }

// GetShortPathNameA gives the short form of a file as readily as of a
// folder; a MainDir that names a file has no folder to give.
bool ShortPathOf(const char* path, char* buffer, size_t buffer_size) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  const DWORD length = GetShortPathNameA(path, buffer, static_cast<DWORD>(buffer_size));
  return length > 0 && length < buffer_size;
}

}  // namespace tamsel
