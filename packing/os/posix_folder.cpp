#include "posix_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "posix_calls.h"

namespace fardel {
namespace posix {

// How a folder on the way to the one opened is opened: where the system
// can, for searching alone, which is all that the next step asks of it.
#ifdef O_PATH
const int kFolderOnTheWay = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
const int kFolderOnTheWay = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
const int kFolderOpened = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

namespace {

// The folder name below the open folder, which is closed.
int OpenBelow(int folder, const std::string& name, int flags) {
  const int below = Retried([&] { return openat(folder, name.c_str(), flags); });
  const int code = errno;
  close(folder);
  errno = code;
  return below;
}

}  // namespace

int OpenStepByStep(int base, const std::string& path) {
  int folder = Retried([&] { return openat(base, path[0] == '/' ? "/" : ".", kFolderOnTheWay); });
  for (size_t start = 0; folder >= 0 && start < path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) folder = OpenBelow(folder, path.substr(start, end - start), kFolderOnTheWay);
    start = end + 1;
  }
  return folder < 0 ? -1 : OpenBelow(folder, ".", kFolderOpened);
}

std::string FullPath(const Place& at) {
  std::string path = at.name;
  if (path.empty() || path[0] != '/') {
    std::string base = at.folder ? at.folder->full_path : "";
    if (!at.folder) {
      char* current = getcwd(nullptr, 0);
      if (current) base = current;
      free(current);
    }
    if (base.empty()) return "";
    path = base + "/" + path;
  }
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    path = resolved;
    free(resolved);
  }
  for (size_t dot; (dot = path.find("/./")) != std::string::npos;) path.erase(dot, 2);
  while (path.size() > 1 && (path.back() == '/' || path.compare(path.size() - 2, 2, "/.") == 0))
    path.erase(path.size() - (path.back() == '/' ? 1 : 2));
  return path.empty() ? "/" : path;
}

}  // namespace posix
}  // namespace fardel
