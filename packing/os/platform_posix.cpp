// The packing core's platform on POSIX systems. Every name of a run is
// looked up below the descriptor of a folder opened once (openat and its
// kin), never through the current directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "../platform.h"
#include "posix_folder.h"
#include "posix_rename.h"

namespace fardel {

struct File {
  int fd;
};

struct OutputFile {
  int fd;
  int folder;  // where name is, or AT_FDCWD
  std::string name;
  int lock;  // the folder, opened again and locked while the file is made
};

namespace {

// strerror_r, unlike strerror, may be called from several threads at once.
std::string ErrorText(int code = errno) {
  char buffer[256];
  return strerror_r(code, buffer, sizeof buffer);
}

int FolderOf(const Place& at) { return at.folder ? at.folder->fd : AT_FDCWD; }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The listing's own type where the file system gives one; a link, or an
// entry of unknown type, is looked up, so a link to a file counts as a file.
bool IsRegularFile(int folder, const dirent& item) {
  if (item.d_type == DT_REG) return true;
  if (item.d_type != DT_LNK && item.d_type != DT_UNKNOWN) return false;
  struct stat st;
  return fstatat(folder, item.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Every entry of the open folder; false, with the reason, when the listing
// fails before its end.
bool ListEntries(int folder, std::vector<DirEntry>* entries, std::string* error) {
  const int fd = openat(folder, ".", posix::kFolderOpened);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    *error = ErrorText();
    if (fd >= 0) close(fd);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* item = readdir(dir);
    if (!item) break;
    DirEntry entry;
    entry.name = item->d_name;
    entry.is_file = IsRegularFile(dirfd(dir), *item);
    entries->push_back(entry);
  }
  const int code = errno;
  closedir(dir);
  if (code == 0) return true;
  *error = ErrorText(code);
  return false;
}

// Writes every byte, however many calls it takes.
bool WriteAll(int fd, const void* data, size_t size, WriteFailure* why, std::string* error) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t done = write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      *why = done < 0 && errno == ENOSPC ? WriteFailure::kNoRoom : WriteFailure::kOther;
      *error = done < 0 ? ErrorText() : "nothing was written";
      return false;
    }
    bytes += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// A handle on the descriptor, when one was opened.
File* Opened(int fd) { return fd >= 0 ? new File{fd} : nullptr; }

// Opens a file to read without ever waiting on it, and keeps it only when it
// is a plain file: a pipe or a device put where a file was listed is
// refused at once.
OpenFailure KindOfOpenError(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR: return OpenFailure::kNotFound;
    case EACCES:
    case EPERM: return OpenFailure::kDenied;
    default: return OpenFailure::kOther;
  }
}

int OpenPlainFile(const Place& at, OpenFailure* why, std::string* error) {
  *why = OpenFailure::kOther;
  const int fd = openat(FolderOf(at), at.name.c_str(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = KindOfOpenError(errno);
    *error = ErrorText();
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *error = ErrorText();
  } else if (!S_ISREG(st.st_mode)) {
    *error = "it is not a regular file";
  } else {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
    *error = ErrorText();
  }
  close(fd);
  return -1;
}

// Opens again, for writing, a file this program made, and empties it: a
// name that now leads to something else (a link, another user's file, a
// file of several names) is refused rather than written through.
int OpenOwnFile(const Place& at, std::string* error) {
  const int fd = openat(FolderOf(at), at.name.c_str(),
                        O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = ErrorText();
    return -1;
  }
  struct stat st;
  errno = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
      ftruncate(fd, 0) == 0)
    return fd;
  *error = errno ? ErrorText() : "it is no longer the file this program made";
  close(fd);
  return -1;
}

// Removes what a run that died left at the part name, when it is this
// user's own file or link, looked at as it stands; false, with the reason,
// for anything else, which stays.
bool RemoveLeftOver(int folder, const std::string& name, CreateFailure* why, std::string* error) {
  struct stat st;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int code = errno;
    *error = ErrorText(code);
    return code == ENOENT;
  }
  *why = CreateFailure::kNameTaken;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
    return false;
  }
  if (st.st_uid != geteuid()) {
    *error = "it belongs to another user";
    return false;
  }
  if (unlinkat(folder, name.c_str(), 0) == 0) return true;
  *error = ErrorText();
  return false;
}

// Locks the folder against another run for as long as the returned
// descriptor is open: the lock is on the folder, which no run removes or
// renames, not on a file that could be removed under it.
int LockFolder(int folder, const std::string& name, CreateFailure* why, std::string* error) {
  const size_t slash = name.rfind('/');
  const std::string parent =
      slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  const int lock = openat(folder, parent.c_str(), posix::kFolderOpened);
  if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0) return lock;
  const int code = errno;
  if (code == EWOULDBLOCK) *why = CreateFailure::kHeldElsewhere;
  *error = ErrorText(code);
  if (lock >= 0) close(lock);
  return -1;
}

// True when the file's name still leads to the file itself.
bool StillNamed(const OutputFile& file, std::string* error) {
  struct stat opened, named;
  if (fstat(file.fd, &opened) != 0) {
    *error = ErrorText();
    return false;
  }
  if (fstatat(file.folder, file.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(opened, named))
    return true;
  *error = "another program has put a file of its own at its name";
  return false;
}

// Forces a change of names in the folder to the disk. Some file systems
// cannot sync a folder; the rename itself has been made either way.
void SyncFolder(int folder) {
  const int fd = openat(folder, ".", posix::kFolderOpened);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

class PosixPlatform final : public Platform {
 public:
  char Separator() const override { return '/'; }
  std::string ErrnoText(int code) const override { return ErrorText(code); }
  size_t LongestPath() const override { return SIZE_MAX; }

  // Names are bytes here: whatever a folder is called, its path names it.
  bool MayHaveLostLetters(const std::string&) const override { return false; }

  FileKind KindOfFile(const Place& at) override {
    struct stat st;
    if (fstatat(FolderOf(at), at.name.c_str(), &st, 0) != 0) return FileKind::kNone;
    if (S_ISREG(st.st_mode)) return FileKind::kRegular;
    return S_ISDIR(st.st_mode) ? FileKind::kFolder : FileKind::kOther;
  }

  // As deep as the folder lies: a folder deeper than PATH_MAX is packed too.
  Folder* OpenFolder(const Place& at, std::string* error) override {
    int fd = openat(FolderOf(at), at.name.c_str(), posix::kFolderOpened);
    // A folder that may be searched but not listed holds files all the same.
    if (fd < 0 && errno == EACCES) fd = openat(FolderOf(at), at.name.c_str(), posix::kFolderOnTheWay);
    if (fd < 0 && errno == ENAMETOOLONG) fd = posix::OpenStepByStep(FolderOf(at), at.name);
    if (fd < 0) {
      *error = ErrorText();
      return nullptr;
    }
    return new Folder{fd, posix::FullPath(at)};
  }

  void CloseFolder(Folder* folder) override {
    close(folder->fd);
    delete folder;
  }

  std::string FullPathOf(const Folder* folder) override { return folder->full_path; }
  bool NameFits(const Folder*) override { return true; }

  bool SizeOfFile(const Place& at, uint64_t* size) override {
    struct stat st;
    if (fstatat(FolderOf(at), at.name.c_str(), &st, 0) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
  }

  // There is no profile call here: the core reads the file itself.
  bool SystemProfileString(const Place&, const std::string&, const std::string&, size_t,
                           std::string*) override {
    return false;
  }

  // Made exclusively, with the folder locked: a name already there is never
  // opened, so a link or a file of several names left there is never
  // written through.
  OutputFile* CreateOutput(const Place& at, CreateFailure* why, std::string* error) override {
    *why = CreateFailure::kOther;
    const int folder = FolderOf(at);
    const int lock = LockFolder(folder, at.name, why, error);
    if (lock < 0) return nullptr;
    if (RemoveLeftOver(folder, at.name, why, error)) {
      const int fd = openat(folder, at.name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
      if (fd >= 0) return new OutputFile{fd, folder, at.name, lock};
      if (errno == EEXIST) *why = CreateFailure::kNameTaken;
      *error = ErrorText();
    }
    close(lock);
    return nullptr;
  }

  bool WriteOutput(OutputFile* file, const void* data, size_t size,
                   std::string* error) override {
    WriteFailure ignored;
    return WriteAll(file->fd, data, size, &ignored, error);
  }

  bool FlushOutput(OutputFile* file, std::string* error) override {
    if (fsync(file->fd) == 0) return true;
    *error = ErrorText();
    return false;
  }

  // The folder stays locked meanwhile, so no run of this program can put a
  // file at the name between the check and the rename.
  bool PublishOutput(OutputFile* file, const Place& to, AtTheName existing, bool* taken,
                     std::string* error) override {
    *taken = false;
    if (!StillNamed(*file, error)) return false;
    const bool renamed =
        existing == AtTheName::kReplace
            ? renameat(file->folder, file->name.c_str(), FolderOf(to), to.name.c_str()) == 0
            : posix::RenameWithoutReplacing(file->folder, file->name, FolderOf(to), to.name);
    if (!renamed) {
      *taken = existing == AtTheName::kKeep && errno == EEXIST;
      *error = ErrorText();
      return false;
    }
    SyncFolder(FolderOf(to));
    return true;
  }

  bool DiscardOutput(OutputFile* file, std::string* error) override {
    if (!StillNamed(*file, error)) return false;
    if (unlinkat(file->folder, file->name.c_str(), 0) == 0) return true;
    *error = ErrorText();
    return false;
  }

  bool CloseOutput(OutputFile* file, std::string* error) override {
    const bool ok = close(file->fd) == 0;
    if (!ok) *error = ErrorText();
    close(file->lock);
    delete file;
    return ok;
  }

  bool CanReplace(const Place&, std::string*) override {
    return true;  // a name can always be given to another file here
  }

  // Like the Windows temporary-file call: start at a number taken from the
  // clock and take the first free name, never opening an existing file.
  bool MakeTempFile(const Folder* in, std::string* name, std::string* error) override {
    const int folder = in ? in->fd : AT_FDCWD;
    const unsigned start = static_cast<unsigned>(time(nullptr) ^ getpid()) & 0xFFFF;
    for (unsigned i = 0; i < 0x10000; ++i) {
      const unsigned unique = (start + i) & 0xFFFF;
      if (unique == 0) continue;
      char candidate[32];
      snprintf(candidate, sizeof candidate, "./Qor%04X.TMP", unique);
      const int fd = openat(folder, candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0666);
      if (fd >= 0) {
        close(fd);
        *name = candidate;
        return true;
      }
      if (errno != EEXIST) break;
    }
    *error = errno == EEXIST ? "no free name is left" : ErrorText();
    return false;
  }

  bool ListFolder(const Folder* folder, std::vector<DirEntry>* entries,
                  std::string* error) override {
    return ListEntries(folder->fd, entries, error);
  }

  File* OpenToRead(const Place& at, OpenFailure* why, std::string* error) override {
    return Opened(OpenPlainFile(at, why, error));
  }

  File* OpenNamedInput(const std::string& path, std::string* error) override {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) *error = ErrorText();
    return Opened(fd);
  }

  File* OpenStandardInput(std::string* error) override {
    const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) *error = ErrorText();
    return Opened(fd);
  }

  File* OpenToWrite(const Place& at, std::string* error) override {
    return Opened(OpenOwnFile(at, error));
  }

  bool Read(File* file, void* data, size_t size, size_t* got, std::string* error) override {
    for (;;) {
      const ssize_t done = read(file->fd, data, size);
      if (done >= 0) {
        *got = static_cast<size_t>(done);
        return true;
      }
      if (errno == EINTR) continue;
      *got = 0;
      *error = ErrorText();
      return false;
    }
  }

  bool Write(File* file, const void* data, size_t size, WriteFailure* why,
             std::string* error) override {
    return WriteAll(file->fd, data, size, why, error);
  }

  bool Rewind(File* file, std::string* error) override {
    if (lseek(file->fd, 0, SEEK_SET) == 0) return true;
    *error = ErrorText();
    return false;
  }

  bool Stamp(File* file, FileStamp* stamp, std::string* error) override {
    struct stat st;
    if (fstat(file->fd, &st) != 0) {
      *error = ErrorText();
      return false;
    }
    stamp->size = static_cast<uint64_t>(st.st_size);
    stamp->modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    return true;
  }

  bool Close(File* file, std::string* error) override {
    const bool ok = close(file->fd) == 0;
    if (!ok) *error = ErrorText();
    delete file;
    return ok;
  }

  bool RemoveFile(const Place& at, std::string* error) override {
    if (unlinkat(FolderOf(at), at.name.c_str(), 0) == 0) return true;
    *error = ErrorText();
    return false;
  }
};

}  // namespace

Platform& NativePlatform() {
  static PosixPlatform os;
  return os;
}

}  // namespace fardel
