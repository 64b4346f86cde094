// The packing core's view of the operating system.
//
// The core never includes an operating-system header; everything it needs
// from the platform goes through this interface. There is one native
// implementation per platform (platform_posix.cpp, platform_win32.cpp), and
// tests may wrap it to fail chosen calls. Every operation may be called from
// several threads at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fardel {

// An open support file, owned by whoever created it.
struct OutputFile;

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

  // Turns a folder written in a Velmora.Ini (backslash-separated) into a
  // native path.
  virtual std::string NativeFolder(const std::string& ini_value) const = 0;

  // True only for an existing file that is not a folder.
  virtual bool FileExists(const std::string& path) = 0;

  // The profile (INI) value of key in section, blanks around it removed, at
  // most max_chars characters kept; empty when the file, the section or the
  // key is missing.
  virtual std::string ReadProfileString(const std::string& ini_path,
                                        const std::string& section,
                                        const std::string& key,
                                        size_t max_chars) = 0;

  // Creates path empty for writing, replacing a file of that name.
  virtual OutputFile* CreateOutput(const std::string& path,
                                   std::string* error) = 0;
  virtual bool WriteOutput(OutputFile* file, const void* data, size_t size,
                           std::string* error) = 0;
  virtual bool CloseOutput(OutputFile* file, std::string* error) = 0;

  // Makes a new empty file "Qor" + four hex digits + ".TMP" in the current
  // directory without touching any existing file, and returns its name.
  virtual bool MakeTempFile(std::string* name, std::string* error) = 0;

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
  virtual bool StreamLength(FILE* stream, uint64_t* length,
                            std::string* error) = 0;

  virtual bool RemoveFile(const std::string& path, std::string* error) = 0;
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
