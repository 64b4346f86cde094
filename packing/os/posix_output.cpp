#include "posix_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix_calls.h"
#include "posix_folder.h"
#include "posix_rename.h"

namespace fardel::posix {
namespace {

// Where a name in a folder leads, seen from an open file.
enum class Named {
  kToIt,       // to the open file itself
  kElsewhere,  // to nothing, or to another file
  kUnknown,    // the name could not be looked at
};

// A link at the name is not followed: a link is not the file.
Named WhereNameLeads(int folder, const std::string& name, int fd, std::string* error) {
  struct stat opened, named;
  if (fstat(fd, &opened) != 0) {
    *error = ErrorText();
    return Named::kUnknown;
  }
  if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Named::kElsewhere;
    *error = ErrorText();
    return Named::kUnknown;
  }
  const bool same = opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  return same ? Named::kToIt : Named::kElsewhere;
}

// True when the name leads to the open file; else false, with the system's
// words when the name could not be looked at, or with elsewhere.
bool LeadsTo(int folder, const std::string& name, int fd, const char* elsewhere,
             std::string* error) {
  const Named named = WhereNameLeads(folder, name, fd, error);
  if (named == Named::kElsewhere) *error = elsewhere;
  return named == Named::kToIt;
}

// Locks the open file against another run for as long as it stays open: a
// part file that no run holds locked was left by a run that died. The lock
// is on the file, so nothing more is asked of the folder than to be
// searched and written.
bool LockFile(int fd, CreateFailure* why, std::string* error) {
  if (Retried([fd] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0) return true;
  const int code = errno;
  if (code == EWOULDBLOCK) *why = CreateFailure::kHeldElsewhere;
  *error = ErrorText(code);
  return false;
}

// True when what stands at the name, found as st and opened as fd where it
// could be, is this user's own file or link, and no live run holds it.
bool IsLeftOver(int folder, const std::string& name, const struct stat& st, int fd,
                CreateFailure* why, std::string* error) {
  if (fd >= 0 && !LockFile(fd, why, error)) return false;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
    return false;
  }
  if (st.st_uid != geteuid()) {
    *error = "it belongs to another user";
    return false;
  }
  return fd < 0 || LeadsTo(folder, name, fd, "another run took its name", error);
}

// Removes what a run that died left at the part name, when it is this
// user's own file or link, looked at as it stands; false, with the reason,
// for anything else, which stays. A plain file is opened only to be
// locked, so that a live run's file is told from a dead one's (one that
// this user may not read is no live run's of this user).
bool RemoveLeftOver(int folder, const std::string& name, CreateFailure* why, std::string* error) {
  struct stat st;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int code = errno;
    *error = ErrorText(code);
    return code == ENOENT;
  }
  *why = CreateFailure::kNameTaken;
  const int fd = !S_ISREG(st.st_mode) ? -1 : Retried([&] {
    return openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  });
  bool removed = IsLeftOver(folder, name, st, fd, why, error);
  if (removed && unlinkat(folder, name.c_str(), 0) != 0) {
    const int code = errno;
    *error = ErrorText(code);
    removed = code == ENOENT;
  }
  if (fd >= 0) close(fd);
  return removed;
}

// Forces a change of names in the folder to the disk. Some file systems
// cannot sync a folder; the rename itself has been made either way.
void SyncFolder(int folder) {
  const int fd = Retried([folder] { return openat(folder, ".", kFolderOpened); });
  if (fd < 0) return;
  Retried([fd] { return fsync(fd); });
  close(fd);
}

constexpr const char* kReplacedAtItsName = "another program has put a file of its own at its name";

}  // namespace

// Made exclusively, and locked: a name already there is never opened for
// writing, so a link or a file of several names left there is never
// written through.
File* CreateOutput(int folder, const std::string& name, const Access& access,
                   CreateFailure* why, std::string* error) {
  *why = CreateFailure::kOther;
  if (!RemoveLeftOver(folder, name, why, error)) return nullptr;
  // Access grants at most reading and writing; the umask takes its part.
  const mode_t mode = static_cast<mode_t>(access.mode & 0666);
  const int fd = Retried([&] {
    return openat(folder, name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
  });
  if (fd < 0) {
    if (errno == EEXIST) *why = CreateFailure::kNameTaken;
    *error = ErrorText();
    return nullptr;
  }
  // Another run may have taken the file for a left-over between the two
  // calls: it holds the file then, or has removed it.
  if (LockFile(fd, why, error)) {
    const Named named = WhereNameLeads(folder, name, fd, error);
    if (named == Named::kToIt) return new File{fd, folder, name};
    if (named == Named::kElsewhere) *why = CreateFailure::kHeldElsewhere;
  }
  close(fd);
  return nullptr;
}

bool Sync(const File& file, std::string* error) {
  if (Retried([&file] { return fsync(file.fd); }) == 0) return true;
  *error = ErrorText();
  return false;
}

// The file is locked meanwhile, so no run of this program can put a file
// at the name between the check and the rename. Another program that may
// rename in the folder can still exchange a file of its own for this one
// at that moment: the new name then leads to that file, which is left
// where it stands, and the call fails.
bool PublishOutput(const File& file, int to_folder, const std::string& to, AtTheName existing,
                   bool* taken, std::string* error) {
  *taken = false;
  if (!LeadsTo(file.folder, file.name, file.fd, kReplacedAtItsName, error)) return false;
  const bool renamed =
      existing == AtTheName::kReplace
          ? renameat(file.folder, file.name.c_str(), to_folder, to.c_str()) == 0
          : RenameWithoutReplacing(file.folder, file.name, to_folder, to);
  if (!renamed) {
    *taken = existing == AtTheName::kKeep && errno == EEXIST;
    *error = ErrorText();
    return false;
  }
  SyncFolder(to_folder);
  return LeadsTo(to_folder, to, file.fd,
                 "another program put a file of its own in its place as it took the name; that "
                 "file is left as it stands",
                 error);
}

bool DiscardOutput(const File& file, std::string* error) {
  if (!LeadsTo(file.folder, file.name, file.fd, kReplacedAtItsName, error)) return false;
  if (unlinkat(file.folder, file.name.c_str(), 0) == 0) return true;
  *error = ErrorText();
  return false;
}

}  // namespace fardel::posix
