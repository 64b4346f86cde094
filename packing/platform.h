// The packing core's view of the operating system.
//
// The core never includes an operating-system header; everything it needs
// from the platform goes through this interface. There is one native
// implementation per platform (platform_posix.cpp, platform_win32.cpp),
// which does only the operating system's part: NativePlatform() wraps it in
// the list of the files the run made (made_files.h). Tests may wrap it to
// fail chosen calls. Every operation may be called from several threads at
// once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fardel {

// An open support file, owned by whoever created it.
struct OutputFile;

// What a path names, links followed.
enum class FileKind {
  kNone,     // nothing, or a link that leads nowhere
  kFolder,
  kRegular,  // a plain file
  kOther,    // a pipe, a device, a socket...
};

// What tells one state of an open file from another: a file whose stamp
// moves while it is read was changed by someone else meanwhile.
struct FileStamp {
  uint64_t size = 0;
  int64_t modified = 0;  // the time of the last change, in the platform's own units
  bool operator==(const FileStamp& other) const {
    return size == other.size && modified == other.modified;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

struct DirEntry {
  std::string name;     // bare name as the listing gives it
  bool is_file = false; // a plain file (not a folder, device, socket...)
  bool hidden = false;
  bool system = false;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The separator the platform's paths use.
  virtual char Separator() const = 0;

  // The platform's words for an errno value; any thread may ask at any time.
  virtual std::string ErrnoText(int code) const = 0;

  // The longest full path of a file the platform can open, in bytes; where
  // names relative to the current directory reach any depth, the largest
  // size_t.
  virtual size_t LongestPath() const = 0;

  // Turns a folder written in a Velmora.Ini (backslash-separated) into a
  // native path.
  virtual std::string NativeFolder(const std::string& ini_value) const = 0;

  // What stands at path, found without reading from it (a pipe or a device
  // is never opened for reading, so this never blocks).
  virtual FileKind KindOfFile(const std::string& path) = 0;

  // Makes the folder at path (full, or relative to the current directory)
  // the current directory; false, with the reason, when it cannot, and then
  // the current directory is what it was.
  virtual bool EnterFolder(const std::string& path, std::string* error) = 0;

  // The full path of the current directory, however long; empty when it
  // cannot be told.
  virtual std::string CurrentFolder() = 0;

  // False when the current directory's name has characters that the narrow
  // (ANSI) names this program works with cannot hold, so that the path read
  // back names no folder, or another one.
  virtual bool CurrentFolderNameFits() = 0;

  // The size in bytes of the file at path, links followed; false when it
  // cannot be told.
  virtual bool SizeOfFile(const std::string& path, uint64_t* size) = 0;

  // The profile (INI) value of key in section, blanks around it removed, at
  // most max_chars characters kept; empty when the file, the section or the
  // key is missing, or when ini_path is not a regular file.
  virtual std::string ReadProfileString(const std::string& ini_path,
                                        const std::string& section,
                                        const std::string& key,
                                        size_t max_chars) = 0;

  // Opens path as an empty file for writing and holds it until it is
  // closed: while it is held, another process's CreateOutput of that path
  // fails with *held_elsewhere set, and leaves the file as it is. A file
  // that nobody holds (left by a run that died) is taken over and emptied;
  // a link at path is never followed.
  virtual OutputFile* CreateOutput(const std::string& path, bool* held_elsewhere,
                                   std::string* error) = 0;
  virtual bool WriteOutput(OutputFile* file, const void* data, size_t size,
                           std::string* error) = 0;
  // Forces what was written to the disk itself.
  virtual bool FlushOutput(OutputFile* file, std::string* error) = 0;
  virtual bool CloseOutput(OutputFile* file, std::string* error) = 0;

  // False, with the reason, when the file at path exists but cannot be
  // replaced now, because another program has it open without letting it
  // be replaced.
  virtual bool CanReplace(const std::string& path, std::string* error) = 0;

  // Makes a new empty file "Qor" + four hex digits + ".TMP" in the current
  // directory without touching any existing file, and returns its name.
  virtual bool MakeTempFile(std::string* name, std::string* error) = 0;

  // True when the folder named by prefix (a folder path ending in a
  // separator) exists and its entries can be listed; otherwise false with
  // the reason in error.
  virtual bool CanListFolder(const std::string& prefix, std::string* error) = 0;

  // The entries of the folder named by prefix (a folder path ending in a
  // separator) that may belong to table base_name. The caller still applies
  // its own matching rule; this may return more.
  virtual std::vector<DirEntry> ListTableCandidates(
      const std::string& prefix, const std::string& base_name) = 0;

  virtual FILE* OpenStream(const std::string& path, const char* mode,
                           std::string* error) = 0;
  // False, with the cause in *error, when data written to the stream could
  // not be flushed.
  virtual bool CloseStream(FILE* stream, std::string* error) = 0;
  virtual bool StreamStamp(FILE* stream, FileStamp* stamp, std::string* error) = 0;

  virtual bool RemoveFile(const std::string& path, std::string* error) = 0;
  // Gives the file from the name to, and forces the change of names to the
  // disk. What stands at to is replaced as a name: a link there is
  // replaced, not followed. from may be open as an OutputFile.
  virtual bool RenameOver(const std::string& from, const std::string& to,
                          std::string* error) = 0;
};

// An open platform stream, closed when its owner goes.
class Stream {
 public:
  Stream(Platform& os, FILE* file) : os_(os), file_(file) {}
  Stream(Platform& os, const std::string& path, const char* mode, std::string* error)
      : Stream(os, os.OpenStream(path, mode, error)) {}
  ~Stream() { Close(); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  FILE* file() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }

  // Closes what is open and opens path; false, with *error set, when it
  // cannot.
  bool Open(const std::string& path, const char* mode, std::string* error) {
    Close();
    file_ = os_.OpenStream(path, mode, error);
    return file_ != nullptr;
  }

  // Closes the stream now; false, with the cause in *error, when data
  // written to it could not be flushed.
  bool Close(std::string* error = nullptr) {
    if (!file_) return true;
    std::string ignored;
    const bool ok = os_.CloseStream(file_, error ? error : &ignored);
    file_ = nullptr;
    return ok;
  }

 private:
  Platform& os_;
  FILE* file_;
};

// The platform this program was built for.
Platform& NativePlatform();

}  // namespace fardel
