// The packing core's platform on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform.h"
#include "profile_reader.h"

namespace fardel {

struct OutputFile {
  int fd;
};

namespace {

// strerror_r, unlike strerror, may be called from several threads at once.
std::string ErrnoText(int code = errno) {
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

class PosixPlatform final : public Platform {
 public:
  char Separator() const override { return '/'; }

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

  OutputFile* CreateOutput(const std::string& path, std::string* error) override {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      *error = ErrnoText();
      return nullptr;
    }
    return new OutputFile{fd};
  }

  bool WriteOutput(OutputFile* file, const void* data, size_t size,
                   std::string* error) override {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t done = write(file->fd, bytes, size);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) {
        *error = done < 0 ? ErrnoText() : "nothing was written";
        return false;
      }
      bytes += done;
      size -= static_cast<size_t>(done);
    }
    return true;
  }

  bool CloseOutput(OutputFile* file, std::string* error) override {
    const bool ok = close(file->fd) == 0;
    if (!ok) *error = ErrnoText();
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
    *error = errno == EEXIST ? "no free name is left" : ErrnoText();
    return false;
  }

  bool CanListFolder(const std::string& prefix, std::string* error) override {
    DIR* dir = opendir(prefix.c_str());
    if (!dir) {
      *error = ErrnoText();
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
    if (!stream) *error = ErrnoText();
    return stream;
  }

  bool CloseStream(FILE* stream, std::string* error) override {
    // An earlier failed write may have left fclose nothing to complain of.
    const bool failed_before = ferror(stream) != 0;
    errno = 0;
    if (fclose(stream) == 0 && !failed_before) return true;
    *error = errno ? ErrnoText() : "an earlier write failed";
    return false;
  }

  bool StreamLength(FILE* stream, uint64_t* length, std::string* error) override {
    struct stat st;
    if (fstat(fileno(stream), &st) != 0) {
      *error = ErrnoText();
      return false;
    }
    *length = static_cast<uint64_t>(st.st_size);
    return true;
  }

  bool RenameOver(const std::string& from, const std::string& to,
                  std::string* error) override {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    *error = ErrnoText();
    return false;
  }

  bool RemoveFile(const std::string& path, std::string* error) override {
    if (unlink(path.c_str()) == 0) return true;
    *error = ErrnoText();
    return false;
  }
};

}  // namespace

Platform& NativePlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace fardel
