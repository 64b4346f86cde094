// The packing core's platform on Windows.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "platform.h"
#include "win32_error.h"

namespace fardel {

struct OutputFile {
  HANDLE handle;
};

// Gives the system's message for code in the default language. Trailing CR, LF, periods and spaces
// are cut so the text can sit inside a sentence. When FormatMessageA gives nothing (an unknown
// code, or a message longer than the 512-byte buffer), the text is "error " followed by the code
// in decimal.
std::string Win32ErrorText(unsigned long code) {
  char buffer[512];
  DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                              nullptr, code, 0, buffer, sizeof buffer, nullptr);
  // Cuts from the end only, so a period inside the message stays. A message ending ".\r\n" loses
  // all three characters.
  while (size > 0 && (buffer[size - 1] == '\r' || buffer[size - 1] == '\n' ||
                      buffer[size - 1] == '.' || buffer[size - 1] == ' '))
    --size;
  if (size == 0) return "error " + std::to_string(code);
  return std::string(buffer, size);
}

namespace {

// Must be called right after the failing call, before any other call can overwrite the thread's
// last error.
std::string LastErrorText() { return Win32ErrorText(GetLastError()); }

// For a name that cannot be opened even without access rights.
FileKind KindFromAttributes(const std::string& path) {
  // Only the directory attribute is looked at, so any other name that exists counts as kRegular
  // here.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kNone;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kFolder : FileKind::kRegular;
}

class Win32Platform final : public Platform {
 public:
  char Separator() const override { return '\\'; }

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
    // A name that cannot be opened, even with no access asked, is judged by its attributes alone.
    if (handle == INVALID_HANDLE_VALUE) return KindFromAttributes(path);
    BY_HANDLE_FILE_INFORMATION info;
    FileKind kind = FileKind::kOther;
    // Only a disk handle whose information could be read becomes a folder or a file. A pipe, a
    // console, or a failed information call stays kOther.
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info))
      kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kFolder
                                                                : FileKind::kRegular;
    CloseHandle(handle);
    return kind;
  }

  // The ANSI path of the current directory, turned back into UTF-16, is
  // its real name only when each character has a place in the code page:
  // the others read back as "?" or as a look-alike letter.
  bool CurrentFolderNameFits() override {
    // Asked with size 0, each call returns the size it needs, terminator included.
    const DWORD wide_size = GetCurrentDirectoryW(0, nullptr);
    const DWORD narrow_size = GetCurrentDirectoryA(0, nullptr);
    std::wstring wide(wide_size, L'\0');
    std::string narrow(narrow_size, '\0');
    // Filled, each call returns the length without the terminator. A result at or above the size
    // means the directory changed and grew between the two calls.
    const DWORD wide_length = wide_size ? GetCurrentDirectoryW(wide_size, &wide[0]) : 0;
    const DWORD narrow_length = narrow_size ? GetCurrentDirectoryA(narrow_size, &narrow[0]) : 0;
    // With either name out of reach there is nothing to compare.
    if (wide_length == 0 || wide_length >= wide_size || narrow_length == 0 ||
        narrow_length >= narrow_size)
      return true;
    wide.resize(wide_length);
    narrow.resize(narrow_length);
    // One narrow byte gives at most one UTF-16 unit, so the narrow length plus one is always
    // enough room.
    std::wstring back(narrow.size() + 1, L'\0');
    // MultiByteToWideChar returns 0 on failure, which leaves back empty. Since wide is known to be
    // non-empty, the result is then false.
    back.resize(static_cast<size_t>(MultiByteToWideChar(
        CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), &back[0],
        static_cast<int>(back.size()))));
    // A folder with a letter the code page lacks reads back, for example, with "?" where the wide
    // name has that letter, and so compares unequal.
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
    // One byte more than max_chars holds the terminator. The call returns the count copied without
    // it, so the resize ends the string at the value. The default "" gives an empty string when
    // the file, section or key is missing.
    std::string buffer(max_chars + 1, '\0');
    const DWORD size = GetPrivateProfileStringA(section.c_str(), key.c_str(), "",
                                                &buffer[0], static_cast<DWORD>(buffer.size()),
                                                ini_path.c_str());
    buffer.resize(size);
    return buffer;
  }

  OutputFile* CreateOutput(const std::string& path, std::string* error) override {
    // CREATE_NEW fails when anything already has the name. A share mode of 0 keeps every other
    // open of the file out while this handle lives.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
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
      // WriteFile takes a DWORD count, so the data goes out in parts of at most 0x40000000 bytes.
      // For example, 3 GiB takes three calls.
      const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
      // A call that reports success but wrote nothing ends the loop as a failure rather than
      // repeating forever.
      if (!WriteFile(file->handle, bytes, part, &done, nullptr) || done == 0) {
        *error = LastErrorText();
        return false;
      }
      bytes += done;
      size -= done;
    }
    return true;
  }

  bool CloseOutput(OutputFile* file, std::string* error) override {
    const bool ok = CloseHandle(file->handle) != 0;
    if (!ok) *error = LastErrorText();
    delete file;
    return ok;
  }

  bool MakeTempFile(std::string* name, std::string* error) override {
    // With unique number 0 the system picks the number itself, creates the file in the current
    // directory and closes it. The name is "Qor", hex digits and ".TMP", at most MAX_PATH bytes.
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
    // The prefix is expected to end with a separator. "*" then matches every entry of the folder.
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
    // Only names of the form base_name, a period and any extension are listed. Any entry that is
    // not a directory counts as a file.
    const HANDLE search = FindFirstFileA((prefix + base_name + ".*").c_str(), &found);
    // Any failure to start the search, including a pattern that matches nothing, returns an empty
    // list.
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

  FILE* OpenStream(const std::string& path, const char* mode,
                   std::string* error) override {
    FILE* stream = fopen(path.c_str(), mode);
    if (!stream) *error = std::strerror(errno);
    return stream;
  }

  bool CloseStream(FILE* stream, std::string* error) override {
    // An earlier failed write may have left fclose nothing to complain of.
    const bool failed_before = ferror(stream) != 0;
    // errno is cleared first, so a nonzero value afterwards was set by fclose itself.
    errno = 0;
    if (fclose(stream) == 0 && !failed_before) return true;
    *error = errno ? std::strerror(errno) : "an earlier write failed";
    return false;
  }

  bool StreamLength(FILE* stream, uint64_t* length, std::string* error) override {
    // On failure _filelengthi64 returns -1 and sets errno.
    const long long size = _filelengthi64(_fileno(stream));
    if (size < 0) {
      *error = std::strerror(errno);
      return false;
    }
    *length = static_cast<uint64_t>(size);
    return true;
  }

  bool RenameOver(const std::string& from, const std::string& to,
                  std::string* error) override {
    // MOVEFILE_REPLACE_EXISTING lets the move take a name an existing file holds.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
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

// The one instance is made on the first call, and C++ makes that first construction happen once
// even across threads.
Platform& NativePlatform() {
  static Win32Platform platform;
  return platform;
}

}  // namespace fardel
