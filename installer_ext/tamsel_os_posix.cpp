#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "tamsel_os.h"

namespace tamsel {

const char kSeparator = '/';
const bool kLeadingSeparatorIsRoot = true;

bool ChangeDirectory(const char* path) { return chdir(path) == 0; }

void MakeFolder(const char* path) { mkdir(path, 0777); }

// A POSIX file system has no 8.3 aliases: a folder's short form is its own
// path, as on a Windows volume with short names turned off.
bool ShortPathOf(const char* path, char* buffer, size_t buffer_size) {
  struct stat st;
  const size_t length = strlen(path);
  if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode) || length >= buffer_size) return false;
  memcpy(buffer, path, length + 1);
  return true;
}

}  // namespace tamsel
