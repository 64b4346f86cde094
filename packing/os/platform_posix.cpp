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

#include "platform.h"
#include "posix_calls.h"
#include "posix_folder.h"
#include "posix_output.h"

namespace fardel {


std::string posix::ErrorText(int code) {
  char buffer[256];
  return strerror_r(code, buffer, sizeof buffer);
}

namespace {

using posix::ErrorText;

int FolderOf(const Place& at) { return at.folder ? at.folder->fd : AT_FDCWD; }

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
  const int fd = Retried([folder] { return openat(folder, ".", posix::kFolderOpened); });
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
    const ssize_t done = Retried([&] { return write(fd, bytes, size); });
    if (done <= 0) {
      const int code = done < 0 ? errno : 0;
      *why = code == ENOSPC ? WriteFailure::kNoRoom
             : code == EPIPE ? WriteFailure::kReaderGone
                             : WriteFailure::kOther;
      *error = done < 0 ? ErrorText(code) : "nothing was written";
      return false;
    }
    bytes += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// A handle on the descriptor, when one was opened.
File* Opened(int fd) { return fd >= 0 ? new File{fd, -1, {}} : nullptr; }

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
  const int fd = Retried([&at] {
    return openat(FolderOf(at), at.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  });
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

// A file the user named, whatever it is: a pipe is read as it comes.
int OpenNamed(const Place& at, OpenFailure* why, std::string* error) {
  const int fd =
      Retried([&at] { return openat(FolderOf(at), at.name.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd >= 0) return fd;
  *why = KindOfOpenError(errno);
  *error = ErrorText();
  return -1;
}

// A descriptor of its own on a standard stream, which closing it leaves
// open.
int CopyOf(int standard, std::string* error) {
  const int fd = fcntl(standard, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) *error = ErrorText();
  return fd;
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
    const auto open_as = [&at](int flags) {
      return Retried([&at, flags] { return openat(FolderOf(at), at.name.c_str(), flags); });
    };
    int fd = open_as(posix::kFolderOpened);
    // A folder that may be searched but not listed holds files all the same.
    if (fd < 0 && errno == EACCES) fd = open_as(posix::kFolderOnTheWay);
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

  bool AccessOf(const Place& at, Access* access) override {
    struct stat st;
    if (fstatat(FolderOf(at), at.name.c_str(), &st, 0) != 0) return false;
    access->mode = st.st_mode & 07777;
    return true;
  }

  bool AccessOf(File* file, Access* access) override {
    struct stat st;
    if (fstat(file->fd, &st) != 0) return false;
    access->mode = st.st_mode & 07777;
    return true;
  }

  bool IdentityOf(const Place& at, FileIdentity* identity) override {
    struct stat st;
    if (fstatat(FolderOf(at), at.name.c_str(), &st, 0) != 0) return false;
    identity->volume = static_cast<uint64_t>(st.st_dev);
    identity->index = static_cast<uint64_t>(st.st_ino);
    return true;
  }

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

  File* CreateOutput(const Place& at, const Access& access, CreateFailure* why,
                     std::string* error) override {
    return posix::CreateOutput(FolderOf(at), at.name, access, why, error);
  }

  bool PublishOutput(File* file, const Place& to, AtTheName existing, bool* taken,
                     std::string* error) override {
    return posix::PublishOutput(*file, FolderOf(to), to.name, existing, taken, error);
  }

  bool DiscardOutput(File* file, std::string* error) override {
    return posix::DiscardOutput(*file, error);
  }

  bool CanReplace(const Place&, std::string*) override {
    return true;  // a name can always be given to another file here
  }

  // Like the Windows temporary-file call: start at a number taken from the
  // clock and take the first free name, never opening an existing file.
  File* MakeTempFile(const Folder* in, std::string* name, std::string* error) override {
    const int folder = in->fd;
    const unsigned start = static_cast<unsigned>(time(nullptr) ^ getpid()) & 0xFFFF;
    for (unsigned i = 0; i < 0x10000; ++i) {
      const unsigned unique = (start + i) & 0xFFFF;
      if (unique == 0) continue;
      char candidate[32];
      snprintf(candidate, sizeof candidate, "./Qor%04X.TMP", unique);
      const int fd = Retried([folder, &candidate] {
        return openat(folder, candidate, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
      });
      if (fd >= 0) {
        *name = candidate;
        return new File{fd, folder, candidate};
      }
      if (errno != EEXIST) break;
    }
    *error = errno == EEXIST ? "no free name is left" : ErrorText();
    return nullptr;
  }

  bool ListFolder(const Folder* folder, std::vector<DirEntry>* entries,
                  std::string* error) override {
    return ListEntries(folder->fd, entries, error);
  }

  File* Open(OpenFor what, const Place& at, OpenFailure* why, std::string* error) override {
    *why = OpenFailure::kOther;
    switch (what) {
      case OpenFor::kReadListed: return Opened(OpenPlainFile(at, why, error));
      case OpenFor::kReadNamed: return Opened(OpenNamed(at, why, error));
      case OpenFor::kStandardInput: return Opened(CopyOf(STDIN_FILENO, error));
      case OpenFor::kStandardOutput: return Opened(CopyOf(STDOUT_FILENO, error));
    }
    return nullptr;
  }

  bool Read(File* file, void* data, size_t size, size_t* got, std::string* error) override {
    const ssize_t done = Retried([&] { return read(file->fd, data, size); });
    *got = done > 0 ? static_cast<size_t>(done) : 0;
    if (done >= 0) return true;
    *error = ErrorText();
    return false;
  }

  bool Write(File* file, const void* data, size_t size, WriteFailure* why,
             std::string* error) override {
    return WriteAll(file->fd, data, size, why, error);
  }

  bool Sync(File* file, std::string* error) override { return posix::Sync(*file, error); }

  bool Rewind(File* file, std::string* error) override {
    if (lseek(file->fd, 0, SEEK_SET) == 0) return true;
    *error = ErrorText();
    return false;
  }

  bool Empty(File* file, std::string* error) override {
    if (ftruncate(file->fd, 0) == 0) return Rewind(file, error);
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
