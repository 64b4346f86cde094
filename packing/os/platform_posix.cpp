// The packing core's platform on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "../made_files.h"
#include "../platform.h"
#include "../profile_reader.h"

namespace fardel {

struct OutputFile {
  int fd;
};

namespace {

// strerror_r, unlike strerror, may be called from several threads at once.
std::string ErrorText(int code = errno) {
  char buffer[256];
  return strerror_r(code, buffer, sizeof buffer);
}

// The listing's own type where the file system gives one; a link, or an
// entry of unknown type, is looked up, so a link to a file counts as a file.
bool IsRegularFile(const std::string& prefix, const dirent& item) {
  if (item.d_type == DT_REG) return true;
  if (item.d_type != DT_LNK && item.d_type != DT_UNKNOWN) return false;
  struct stat st;
  return stat((prefix + item.d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

enum class Hold { kHeld, kNameMoved, kFailed };

// Locks the part file open on fd, so that another run sees it is taken,
// and empties it once it is this run's. A lock dies with its process, so
// the file of a run that died is taken over.
Hold HoldPartFile(int fd, const std::string& path, bool* held_elsewhere, std::string* error) {
  struct stat opened, named;
  if (fstat(fd, &opened) != 0) {
    *error = ErrorText();
    return Hold::kFailed;
  }
  if (!S_ISREG(opened.st_mode)) {
    *error = "it is not a regular file";
    return Hold::kFailed;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *held_elsewhere = errno == EWOULDBLOCK;
    *error = ErrorText();
    return Hold::kFailed;
  }
  if (lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino)
    return Hold::kNameMoved;
  const int flags = fcntl(fd, F_GETFL);
  if (ftruncate(fd, 0) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *error = ErrorText();
    return Hold::kFailed;
  }
  return Hold::kHeld;
}

// Removes a part file left at path that this user may not open for writing
// (a run of another user that died), where the folder lets it be removed.
// One that a run still holds, or that cannot be read to find that out, is
// left as it is, and so is a file that took the name once it was locked.
bool RemoveForeignPartFile(const std::string& path, bool* held_elsewhere, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened, named;
  const bool removed = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                       flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
                       named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
                       unlink(path.c_str()) == 0;
  if (!removed) {
    *held_elsewhere = errno == EWOULDBLOCK;
    if (*held_elsewhere) *error = ErrorText();
  }
  close(fd);
  return removed;
}

// Forces a change of names in the folder of path to the disk. Some file
// systems cannot sync a folder; the rename itself has been made either way.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// How a folder on the way to one being entered is opened: where the system
// can, for searching alone, which is all that chdir asks of it.
#ifdef O_PATH
constexpr int kFolderOnTheWay = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOnTheWay = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The folder name below the open folder, which is closed.
int OpenBelow(int folder, const std::string& name) {
  const int below = openat(folder, name.c_str(), kFolderOnTheWay);
  const int code = errno;
  close(folder);
  errno = code;
  return below;
}

// A path longer than chdir takes is followed a folder at a time, each
// opened below the last, and only the last one is entered: a failure on
// the way leaves the current directory as it was.
bool EnterStepByStep(const std::string& path, std::string* error) {
  int folder = open(path[0] == '/' ? "/" : ".", kFolderOnTheWay);
  for (size_t start = 0; folder >= 0 && start < path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) folder = OpenBelow(folder, path.substr(start, end - start));
    start = end + 1;
  }
  const bool entered = folder >= 0 && fchdir(folder) == 0;
  if (!entered) *error = ErrorText();
  if (folder >= 0) close(folder);
  return entered;
}

class PosixPlatform final : public Platform {
 public:
  char Separator() const override { return '/'; }
  std::string ErrnoText(int code) const override { return ErrorText(code); }
  size_t LongestPath() const override { return SIZE_MAX; }

  std::string NativeFolder(const std::string& ini_value) const override {
    std::string path = ini_value;
    for (char& c : path)
      if (c == '\\') c = '/';
    return path;
  }

  FileKind KindOfFile(const std::string& path) override {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return FileKind::kNone;
    if (S_ISREG(st.st_mode)) return FileKind::kRegular;
    return S_ISDIR(st.st_mode) ? FileKind::kFolder : FileKind::kOther;
  }

  bool EnterFolder(const std::string& path, std::string* error) override {
    if (chdir(path.c_str()) == 0) return true;
    if (errno == ENAMETOOLONG) return EnterStepByStep(path, error);
    *error = ErrorText();
    return false;
  }

  // As long as the path is: a folder deeper than PATH_MAX is packed too.
  std::string CurrentFolder() override {
    char* path = getcwd(nullptr, 0);
    if (!path) return "";
    const std::string copy = path;
    free(path);
    return copy;
  }

  // Names are bytes here: whatever a folder is called, its path names it.
  bool CurrentFolderNameFits() override { return true; }

  bool SizeOfFile(const std::string& path, uint64_t* size) override {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
  }

  std::string ReadProfileString(const std::string& ini_path,
                                const std::string& section,
                                const std::string& key,
                                size_t max_chars) override {
    // Opening without blocking and looking at what was opened, rather than
    // at the name, keeps a pipe or device put in the file's place from
    // stalling or flooding the reader.
    const int fd = open(ini_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat st;
    FILE* file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (!file) {
      close(fd);
      return "";
    }
    const std::string value = ReadProfileValue(file, section, key, max_chars);
    fclose(file);
    return value;
  }

  OutputFile* CreateOutput(const std::string& path, bool* held_elsewhere,
                           std::string* error) override {
    *held_elsewhere = false;
    // A link, a pipe or the like is nothing a run made: its name goes, and
    // what it led to is never opened.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
      unlink(path.c_str());
    // A run that held the file may rename it between the open and the lock:
    // then the name leads to a new file, and the open is made again.
    for (int attempt = 0; attempt < 8; ++attempt) {
      const int fd = open(path.c_str(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
      if (fd < 0) {
        *error = ErrorText();
        if (errno == EACCES && RemoveForeignPartFile(path, held_elsewhere, error)) continue;
        return nullptr;
      }
      switch (HoldPartFile(fd, path, held_elsewhere, error)) {
        case Hold::kHeld: return new OutputFile{fd};
        case Hold::kNameMoved: close(fd); continue;
        case Hold::kFailed: close(fd); return nullptr;
      }
    }
    *error = "the file keeps being replaced by another program";
    return nullptr;
  }

  bool WriteOutput(OutputFile* file, const void* data, size_t size,
                   std::string* error) override {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t done = write(file->fd, bytes, size);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) {
        *error = done < 0 ? ErrorText() : "nothing was written";
        return false;
      }
      bytes += done;
      size -= static_cast<size_t>(done);
    }
    return true;
  }

  bool FlushOutput(OutputFile* file, std::string* error) override {
    if (fsync(file->fd) == 0) return true;
    *error = ErrorText();
    return false;
  }

  bool CanReplace(const std::string&, std::string*) override {
    return true;  // a name can always be given to another file here
  }

  bool CloseOutput(OutputFile* file, std::string* error) override {
    const bool ok = close(file->fd) == 0;
    if (!ok) *error = ErrorText();
    delete file;
    return ok;
  }

  // Like the Windows temporary-file call: start at a number taken from the
  // clock and take the first free name, never opening an existing file.
  bool MakeTempFile(std::string* name, std::string* error) override {
    const unsigned start = static_cast<unsigned>(time(nullptr) ^ getpid()) & 0xFFFF;
    for (unsigned i = 0; i < 0x10000; ++i) {
      const unsigned unique = (start + i) & 0xFFFF;
      if (unique == 0) continue;
      char candidate[32];
      snprintf(candidate, sizeof candidate, "./Qor%04X.TMP", unique);
      const int fd = open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

  bool CanListFolder(const std::string& prefix, std::string* error) override {
    DIR* dir = opendir(prefix.c_str());
    if (!dir) {
      *error = ErrorText();
      return false;
    }
    closedir(dir);
    return true;
  }

  std::vector<DirEntry> ListTableCandidates(const std::string& prefix,
                                            const std::string&) override {
    std::vector<DirEntry> entries;
    DIR* dir = opendir(prefix.c_str());
    if (!dir) return entries;
    while (const dirent* item = readdir(dir)) {
      DirEntry entry;
      entry.name = item->d_name;
      entry.is_file = IsRegularFile(prefix, *item);
      entries.push_back(entry);
    }
    closedir(dir);
    return entries;
  }

  FILE* OpenStream(const std::string& path, const char* mode,
                   std::string* error) override {
    FILE* stream = fopen(path.c_str(), mode);
    if (!stream) *error = ErrorText();
    return stream;
  }

  bool CloseStream(FILE* stream, std::string* error) override {
    // An earlier failed write may have left fclose nothing to complain of.
    const bool failed_before = ferror(stream) != 0;
    errno = 0;
    if (fclose(stream) == 0 && !failed_before) return true;
    *error = errno ? ErrorText() : "an earlier write failed";
    return false;
  }

  bool StreamStamp(FILE* stream, FileStamp* stamp, std::string* error) override {
    struct stat st;
    if (fstat(fileno(stream), &st) != 0) {
      *error = ErrorText();
      return false;
    }
    stamp->size = static_cast<uint64_t>(st.st_size);
    stamp->modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    return true;
  }

  bool RenameOver(const std::string& from, const std::string& to,
                  std::string* error) override {
    if (rename(from.c_str(), to.c_str()) != 0) {
      *error = ErrorText();
      return false;
    }
    SyncFolderOf(to);
    return true;
  }

  bool RemoveFile(const std::string& path, std::string* error) override {
    if (unlink(path.c_str()) == 0) return true;
    *error = ErrorText();
    return false;
  }
};

}  // namespace

// The files made through it are those an interrupt removes.
Platform& NativePlatform() {
  static PosixPlatform os;
  static MadeFilesPlatform platform(os, ProcessMadeFiles());
  return platform;
}

}  // namespace fardel
