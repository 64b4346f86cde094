#include "posix_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "posix_calls.h"

namespace fardel::posix {
namespace {

// The file system has no such call (FAT, many shares).
bool Unsupported(int code) {
  return code == EINVAL || code == ENOSYS || code == EPERM || code == ENOTSUP ||
         code == EOPNOTSUPP;
}

// Undoes a step that made the name to, keeping the cause of the failure.
bool Undo(int to_folder, const std::string& to) {
  const int code = errno;
  unlinkat(to_folder, to.c_str(), 0);
  errno = code;
  return false;
}

}  // namespace

// By the first way the file system allows: a rename that refuses an existing
// name, a second name that is then the only one, or the name made
// exclusively and then renamed over, which only a file made there in
// between could lose.
bool RenameWithoutReplacing(int from_folder, const std::string& from, int to_folder,
                            const std::string& to) {
  if (renameat2(from_folder, from.c_str(), to_folder, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (!Unsupported(errno)) return false;
  if (linkat(from_folder, from.c_str(), to_folder, to.c_str(), 0) == 0)
    return unlinkat(from_folder, from.c_str(), 0) == 0 || Undo(to_folder, to);
  if (!Unsupported(errno)) return false;
  const int fd = Retried([&] {
    return openat(to_folder, to.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  });
  if (fd < 0) return false;
  close(fd);
  return renameat(from_folder, from.c_str(), to_folder, to.c_str()) == 0 || Undo(to_folder, to);
}

}  // namespace fardel::posix
