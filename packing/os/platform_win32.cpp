// The packing core's platform on Windows.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform.h"
#include "win32_error.h"
#include "win32_output.h"
#include "win32_paths.h"

namespace fardel {

struct File {
  HANDLE handle;
};

namespace {

using win32::FullNarrowPath;
using win32::FullWidePath;
using win32::NarrowNameFits;
using win32::PathOf;
using win32::RemoveLeftOver;
using win32::RenameByHandle;
using win32::Widened;
using win32::WithoutTrailingSeparator;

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

// Deleting is shared as well, so that an interrupted run can remove its
// temporary files while they are open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What a look at a name found.
enum class Looked { kNothing, kNotOnADisk, kOnADisk };

// Opened with no access at all, whoever holds it, the name leads where
// CreateFileA would follow it (through links and other reparse points), and
// the handle tells a file on a disk from a device or a pipe without
// reading; *info is set for one on a disk.
Looked LookAt(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  const HANDLE handle = CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Looked::kNothing;
  const bool on_disk =
      GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, info);
  CloseHandle(handle);
  return on_disk ? Looked::kOnADisk : Looked::kNotOnADisk;
}

// Opens a file to read; with plain_only, only a file on a disk is kept: a
// pipe or a device put where a table file was listed is refused at once.
OpenFailure KindOfOpenError(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return OpenFailure::kNotFound;
    case ERROR_ACCESS_DENIED: return OpenFailure::kDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return OpenFailure::kInUse;
    default: return OpenFailure::kOther;
  }
}

HANDLE OpenHandleToRead(const std::string& path, bool plain_only, OpenFailure* why,
                        std::string* error) {
  *why = OpenFailure::kOther;
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    *why = KindOfOpenError(code);
    *error = OpenErrorText(code);
    return handle;
  }
  if (!plain_only || GetFileType(handle) == FILE_TYPE_DISK) return handle;
  CloseHandle(handle);
  *error = "it is not a regular file";
  return INVALID_HANDLE_VALUE;
}

// Writes every byte, however many calls it takes.
bool WriteAll(HANDLE handle, const void* data, size_t size, WriteFailure* why,
              std::string* error) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    DWORD done = 0;
    const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!WriteFile(handle, bytes, part, &done, nullptr) || done == 0) {
      const DWORD code = GetLastError();
      *why = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL ? WriteFailure::kNoRoom
             : code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE ||
                     code == ERROR_PIPE_NOT_CONNECTED  // as Wine gives it
                 ? WriteFailure::kReaderGone
                                                                       : WriteFailure::kOther;
      *error = Win32ErrorText(code);
      return false;
    }
    bytes += done;
    size -= done;
  }
  return true;
}

// A handle of its own on one of the process's standard streams.
HANDLE CopyOfStandardHandle(DWORD which, std::string* error) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  const HANDLE process = GetCurrentProcess();
  if (DuplicateHandle(process, GetStdHandle(which), process, &copy, 0, FALSE,
                      DUPLICATE_SAME_ACCESS))
    return copy;
  *error = LastErrorText();
  return INVALID_HANDLE_VALUE;
}

// A handle on what was opened, when it was.
File* Opened(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? nullptr : new File{handle}; }

class Win32Platform final : public Platform {
 public:
  char Separator() const override { return '\\'; }
  // The Windows C library keeps strerror's text per thread.
  std::string ErrnoText(int code) const override { return std::strerror(code); }
  // Every name is made full before it is opened, and the ANSI calls take no
  // longer full path.
  size_t LongestPath() const override { return MAX_PATH - 1; }

  bool MayHaveLostLetters(const std::string& path) const override {
    return !NarrowNameFits(path);
  }

  FileKind KindOfFile(const Place& at) override {
    const std::string path = PathOf(at);
    BY_HANDLE_FILE_INFORMATION info;
    switch (LookAt(path, &info)) {
      case Looked::kNothing: return KindFromAttributes(path);
      case Looked::kNotOnADisk: return FileKind::kOther;
      case Looked::kOnADisk: break;
    }
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kFolder
                                                              : FileKind::kRegular;
  }

  // Held without sharing its deletion: while the run works, the folder
  // cannot be renamed or removed, so its full path keeps naming it.
  Folder* OpenFolder(const Place& at, std::string* error) override {
    const std::string path = PathOf(at);
    const std::string full = WithoutTrailingSeparator(FullNarrowPath(path));
    const HANDLE handle =
        CreateFileA(full.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      *error = LastErrorText();
      return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      CloseHandle(handle);
      *error = Win32ErrorText(ERROR_DIRECTORY);
      return nullptr;
    }
    return new Folder{handle, full, NarrowNameFits(path)};
  }

  void CloseFolder(Folder* folder) override {
    CloseHandle(folder->handle);
    delete folder;
  }

  std::string FullPathOf(const Folder* folder) override { return folder->full_path; }
  bool NameFits(const Folder* folder) override { return folder->name_fits; }

  // A file's access comes from its folder here: nothing to carry over.
  bool AccessOf(const Place&, Access*) override { return true; }
  bool AccessOf(File*, Access*) override { return true; }

  bool IdentityOf(const Place& at, FileIdentity* identity) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (LookAt(PathOf(at), &info) != Looked::kOnADisk) return false;
    identity->volume = info.dwVolumeSerialNumber;
    identity->index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
  }

  bool SizeOfFile(const Place& at, uint64_t* size) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(PathOf(at).c_str(), GetFileExInfoStandard, &data)) return false;
    *size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return true;
  }

  // Velmora.Ini is read by the system's profile call here, as Velmora
  // reads it: whatever that call makes of an odd file is what the product
  // has always done.
  bool SystemProfileString(const Place& ini, const std::string& section, const std::string& key,
                           size_t max_chars, std::string* value) override {
    std::string buffer(max_chars + 1, '\0');
    const DWORD size = GetPrivateProfileStringA(section.c_str(), key.c_str(), "",
                                                &buffer[0], static_cast<DWORD>(buffer.size()),
                                                PathOf(ini).c_str());
    buffer.resize(size);
    *value = buffer;
    return true;
  }

  // Made anew (CREATE_NEW) and shared with nobody: another run cannot open
  // or remove it while this one holds it, and it is put in place or removed
  // by its handle, so no other file can be taken for it.
  // The file takes the access its folder passes on, as every file made
  // there does.
  File* CreateOutput(const Place& at, const Access&, CreateFailure* why,
                     std::string* error) override {
    *why = CreateFailure::kOther;
    const std::string path = PathOf(at);
    if (!RemoveLeftOver(path, why, error)) return nullptr;
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return new File{handle};
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION) *why = CreateFailure::kHeldElsewhere;
    if (code == ERROR_FILE_EXISTS) *why = CreateFailure::kNameTaken;
    *error = Win32ErrorText(code);
    return nullptr;
  }

  // The change of names is forced to the disk with the file's own buffers.
  bool PublishOutput(File* file, const Place& to, AtTheName existing, bool* taken,
                     std::string* error) override {
    *taken = false;
    if (!RenameByHandle(file->handle, PathOf(to), existing == AtTheName::kReplace, taken, error))
      return false;
    FlushFileBuffers(file->handle);
    return true;
  }

  // The file goes when its handle is closed, whatever name it has by then.
  bool DiscardOutput(File* file, std::string* error) override {
    FILE_DISPOSITION_INFO info = {TRUE};
    if (SetFileInformationByHandle(file->handle, FileDispositionInfo, &info, sizeof info))
      return true;
    *error = LastErrorText();
    return false;
  }

  // Replacing a file needs it opened for deleting, which a program holding
  // it without sharing that refuses.
  bool CanReplace(const Place& at, std::string* error) override {
    const HANDLE handle = CreateFileA(PathOf(at).c_str(), DELETE, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return true;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return true;
    *error = "it is open in another program";
    return false;
  }

  // Like the system's temporary-file call: start at a number taken from the
  // clock and take the first free name, never opening an existing file;
  // named as ".\QorXXXX.TMP" in the folder.
  File* MakeTempFile(const Folder* in, std::string* name, std::string* error) override {
    const unsigned start = static_cast<unsigned>(GetTickCount() ^ GetCurrentProcessId()) & 0xFFFF;
    for (unsigned i = 0; i < 0x10000; ++i) {
      const unsigned unique = (start + i) & 0xFFFF;
      if (unique == 0) continue;
      char candidate[32];
      snprintf(candidate, sizeof candidate, ".\\Qor%04X.TMP", unique);
      const HANDLE handle =
          CreateFileA(PathOf(Place(in, candidate)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                      0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        *name = candidate;
        return new File{handle};
      }
      const DWORD code = GetLastError();
      if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
        *error = Win32ErrorText(code);
        return nullptr;
      }
    }
    *error = "no free name is left";
    return nullptr;
  }

  bool ListFolder(const Folder* folder, std::vector<DirEntry>* entries,
                  std::string* error) override {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(PathOf(Place(folder, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      // A folder with no entries at all (a drive's empty root) lists nothing.
      if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
      *error = LastErrorText();
      return false;
    }
    do {
      DirEntry entry;
      entry.name = found.cFileName;
      entry.is_file = !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
      entry.hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
      entry.system = (found.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
      entries->push_back(entry);
    } while (FindNextFileA(search, &found));
    const DWORD code = GetLastError();
    FindClose(search);
    if (code == ERROR_NO_MORE_FILES) return true;
    *error = Win32ErrorText(code);
    return false;
  }

  File* Open(OpenFor what, const Place& at, OpenFailure* why, std::string* error) override {
    *why = OpenFailure::kOther;
    switch (what) {
      case OpenFor::kReadListed: return Opened(OpenHandleToRead(PathOf(at), true, why, error));
      case OpenFor::kReadNamed: return Opened(OpenHandleToRead(PathOf(at), false, why, error));
      case OpenFor::kStandardInput: return Opened(CopyOfStandardHandle(STD_INPUT_HANDLE, error));
      case OpenFor::kStandardOutput:
        return Opened(CopyOfStandardHandle(STD_OUTPUT_HANDLE, error));
    }
    return nullptr;
  }

  bool Read(File* file, void* data, size_t size, size_t* got, std::string* error) override {
    DWORD done = 0;
    const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    *got = 0;
    if (ReadFile(file->handle, data, part, &done, nullptr)) {
      *got = done;
      return true;
    }
    // A pipe whose writer has gone has come to its end.
    if (GetLastError() == ERROR_BROKEN_PIPE) return true;
    *error = LastErrorText();
    return false;
  }

  bool Write(File* file, const void* data, size_t size, WriteFailure* why,
             std::string* error) override {
    return WriteAll(file->handle, data, size, why, error);
  }

  bool Sync(File* file, std::string* error) override {
    if (FlushFileBuffers(file->handle)) return true;
    *error = LastErrorText();
    return false;
  }

  bool Rewind(File* file, std::string* error) override {
    LARGE_INTEGER start = {};
    if (SetFilePointerEx(file->handle, start, nullptr, FILE_BEGIN)) return true;
    *error = LastErrorText();
    return false;
  }

  bool Empty(File* file, std::string* error) override {
    if (!Rewind(file, error)) return false;
    if (SetEndOfFile(file->handle)) return true;
    *error = LastErrorText();
    return false;
  }

  bool Stamp(File* file, FileStamp* stamp, std::string* error) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file->handle, &info)) {
      *error = LastErrorText();
      return false;
    }
    stamp->size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    stamp->modified = static_cast<int64_t>((uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                           info.ftLastWriteTime.dwLowDateTime);
    return true;
  }

  bool Close(File* file, std::string* error) override {
    const bool ok = CloseHandle(file->handle) != 0;
    if (!ok) *error = LastErrorText();
    delete file;
    return ok;
  }

  bool RemoveFile(const Place& at, std::string* error) override {
    if (DeleteFileA(PathOf(at).c_str())) return true;
    *error = LastErrorText();
    return false;
  }
};

}  // namespace

Platform& NativePlatform() {
  static Win32Platform os;
  return os;
}

}  // namespace fardel
