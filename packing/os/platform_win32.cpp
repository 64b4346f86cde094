// The packing core's platform on Windows.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "../made_files.h"
#include "../platform.h"
#include "win32_error.h"

namespace fardel {

struct OutputFile {
  HANDLE handle;
};

std::string Win32ErrorText(unsigned long code) {
  char buffer[512];
  DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                              nullptr, code, 0, buffer, sizeof buffer, nullptr);
  while (size > 0 && (buffer[size - 1] == '\r' || buffer[size - 1] == '\n' ||
                      buffer[size - 1] == '.' || buffer[size - 1] == ' '))
    --size;
  if (size == 0) return "error " + std::to_string(code);
  return std::string(buffer, size);
}

namespace {

std::string LastErrorText() { return Win32ErrorText(GetLastError()); }

// The words the C library would use for the common causes. Velmora holds
// its open tables without sharing: "Permission denied" would send the user
// to look at the file's rights.
std::string OpenErrorText(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED: return std::strerror(EACCES);
    case ERROR_SHARING_VIOLATION: return "it is in use by another program";
    default: return Win32ErrorText(code);
  }
}

// For a name that cannot be opened even without access rights.
FileKind KindFromAttributes(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kNone;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kFolder : FileKind::kRegular;
}

class Win32Platform final : public Platform {
 public:
  char Separator() const override { return '\\'; }
  // The Windows C library keeps strerror's text per thread.
  std::string ErrnoText(int code) const override { return std::strerror(code); }
  // Relative names are made full before they are opened, and the ANSI calls
  // take no longer full path.
  size_t LongestPath() const override { return MAX_PATH - 1; }

  std::string NativeFolder(const std::string& ini_value) const override {
    return ini_value;
  }

  FileKind KindOfFile(const std::string& path) override {
    // Opened with no access at all, the name leads where CreateFileA would
    // follow it (through links and other reparse points), and the handle
    // tells a file on a disk from a device or a pipe without reading.
    const HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return KindFromAttributes(path);
    BY_HANDLE_FILE_INFORMATION info;
    FileKind kind = FileKind::kOther;
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info))
      kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kFolder
                                                                : FileKind::kRegular;
    CloseHandle(handle);
    return kind;
  }

  bool EnterFolder(const std::string& path, std::string* error) override {
    if (SetCurrentDirectoryA(path.c_str())) return true;
    *error = LastErrorText();
    return false;
  }

  // As long as the path is, so that the run can name a path too long as such.
  std::string CurrentFolder() override {
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return "";
    std::string path(needed, '\0');
    const DWORD size = GetCurrentDirectoryA(needed, &path[0]);
    if (size == 0 || size >= needed) return "";
    path.resize(size);
    return path;
  }

  // The ANSI path of the current directory, turned back into UTF-16, is
  // its real name only when each character has a place in the code page:
  // the others read back as "?" or as a look-alike letter.
  bool CurrentFolderNameFits() override {
    const DWORD wide_size = GetCurrentDirectoryW(0, nullptr);
    const DWORD narrow_size = GetCurrentDirectoryA(0, nullptr);
    std::wstring wide(wide_size, L'\0');
    std::string narrow(narrow_size, '\0');
    const DWORD wide_length = wide_size ? GetCurrentDirectoryW(wide_size, &wide[0]) : 0;
    const DWORD narrow_length = narrow_size ? GetCurrentDirectoryA(narrow_size, &narrow[0]) : 0;
    // With either name out of reach there is nothing to compare.
    if (wide_length == 0 || wide_length >= wide_size || narrow_length == 0 ||
        narrow_length >= narrow_size)
      return true;
    wide.resize(wide_length);
    narrow.resize(narrow_length);
    std::wstring back(narrow.size() + 1, L'\0');
    back.resize(static_cast<size_t>(MultiByteToWideChar(
        CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), &back[0],
        static_cast<int>(back.size()))));
    return back == wide;
  }

  bool SizeOfFile(const std::string& path, uint64_t* size) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    *size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return true;
  }

  std::string ReadProfileString(const std::string& ini_path,
                                const std::string& section,
                                const std::string& key,
                                size_t max_chars) override {
    std::string buffer(max_chars + 1, '\0');
    const DWORD size = GetPrivateProfileStringA(section.c_str(), key.c_str(), "",
                                                &buffer[0], static_cast<DWORD>(buffer.size()),
                                                ini_path.c_str());
    buffer.resize(size);
    return buffer;
  }

  // Shared for deleting only: another run's open for writing fails with a
  // sharing violation while this one holds the file, and the file can still
  // be renamed into place while it is open.
  OutputFile* CreateOutput(const std::string& path, bool* held_elsewhere,
                           std::string* error) override {
    *held_elsewhere = false;
    // A link is replaced by a file of its own, never written through.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      DeleteFileA(path.c_str());
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      *held_elsewhere = GetLastError() == ERROR_SHARING_VIOLATION;
      *error = LastErrorText();
      return nullptr;
    }
    return new OutputFile{handle};
  }

  bool WriteOutput(OutputFile* file, const void* data, size_t size,
                   std::string* error) override {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      DWORD done = 0;
      const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
      if (!WriteFile(file->handle, bytes, part, &done, nullptr) || done == 0) {
        *error = LastErrorText();
        return false;
      }
      bytes += done;
      size -= done;
    }
    return true;
  }

  bool FlushOutput(OutputFile* file, std::string* error) override {
    if (FlushFileBuffers(file->handle)) return true;
    *error = LastErrorText();
    return false;
  }

  // Replacing a file needs it opened for deleting, which a program holding
  // it without sharing that refuses.
  bool CanReplace(const std::string& path, std::string* error) override {
    const HANDLE handle =
        CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return true;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return true;
    *error = "it is open in another program";
    return false;
  }

  bool CloseOutput(OutputFile* file, std::string* error) override {
    const bool ok = CloseHandle(file->handle) != 0;
    if (!ok) *error = LastErrorText();
    delete file;
    return ok;
  }

  bool MakeTempFile(std::string* name, std::string* error) override {
    char buffer[MAX_PATH];
    if (GetTempFileNameA(".", "Qor", 0, buffer) == 0) {
      *error = LastErrorText();
      return false;
    }
    *name = buffer;
    return true;
  }

  bool CanListFolder(const std::string& prefix, std::string* error) override {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((prefix + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      return true;
    }
    // A folder with no entries at all (a drive's empty root) lists nothing.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    *error = LastErrorText();
    return false;
  }

  std::vector<DirEntry> ListTableCandidates(const std::string& prefix,
                                            const std::string& base_name) override {
    std::vector<DirEntry> entries;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((prefix + base_name + ".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
      DirEntry entry;
      entry.name = found.cFileName;
      entry.is_file = !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
      entry.hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
      entry.system = (found.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
      entries.push_back(entry);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return entries;
  }

  // Opened through CreateFileA with deleting shared as well, so that an
  // interrupted run can remove its temporary files while they are open.
  FILE* OpenStream(const std::string& path, const char* mode,
                   std::string* error) override {
    const bool writing = mode[0] == 'w';
    const HANDLE handle =
        CreateFileA(path.c_str(), writing ? GENERIC_WRITE : GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      *error = OpenErrorText(GetLastError());
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                   (writing ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    FILE* stream = fd >= 0 ? _fdopen(fd, mode) : nullptr;
    if (!stream) {
      *error = std::strerror(errno);
      if (fd >= 0) _close(fd);
      else CloseHandle(handle);
    }
    return stream;
  }

  bool CloseStream(FILE* stream, std::string* error) override {
    // An earlier failed write may have left fclose nothing to complain of.
    const bool failed_before = ferror(stream) != 0;
    errno = 0;
    if (fclose(stream) == 0 && !failed_before) return true;
    *error = errno ? std::strerror(errno) : "an earlier write failed";
    return false;
  }

  bool StreamStamp(FILE* stream, FileStamp* stamp, std::string* error) override {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
      *error = LastErrorText();
      return false;
    }
    stamp->size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    stamp->modified = static_cast<int64_t>((uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                           info.ftLastWriteTime.dwLowDateTime);
    return true;
  }

  bool RenameOver(const std::string& from, const std::string& to,
                  std::string* error) override {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    *error = LastErrorText();
    return false;
  }

  bool RemoveFile(const std::string& path, std::string* error) override {
    if (DeleteFileA(path.c_str())) return true;
    *error = LastErrorText();
    return false;
  }
};

}  // namespace

// The files made through it are those an interrupt removes.
Platform& NativePlatform() {
  static Win32Platform os;
  static MadeFilesPlatform platform(os, ProcessMadeFiles());
  return platform;
}

}  // namespace fardel
