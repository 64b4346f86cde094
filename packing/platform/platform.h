// The packing core's view of the operating system.
//
// The core never includes an operating-system header; everything it needs
// from the platform goes through this interface. There is one native
// implementation per platform (platform_posix.cpp, platform_win32.cpp),
// which does only the operating system's part. A program that removes its
// files on an interrupt wraps it, at its entry, in the list of the files it
// made (made_files.h); tests may wrap it to fail chosen calls. Every
// operation may be called from several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fardel {

// An open file, of whatever kind it was opened as (a file read, a file made
// to be published, a temporary file, a standard stream): read, written,
// forced to the disk, published or discarded through the handle calls,
// owned by whoever opened it, and closed by Close.
struct File;

// A folder the platform has opened once: the files named in it are found
// through it, whatever becomes of its path or of the current directory
// meanwhile. Owned by whoever opened it, and closed by CloseFolder.
struct Folder;

// Where a file is: a name in an open folder, or, with no folder, a path as
// given (full, or relative to the current directory).
struct Place {
  Place() = default;  // nowhere: an empty name
  Place(const std::string& path) : name(path) {}  // NOLINT: a path as given
  Place(const char* path) : name(path) {}         // NOLINT: a path as given
  Place(const Folder* in, std::string file) : folder(in), name(std::move(file)) {}
  bool operator==(const Place& other) const {
    return folder == other.folder && name == other.name;
  }

  const Folder* folder = nullptr;
  std::string name;
};

// Why CreateOutput made no file.
enum class CreateFailure {
  kOther,          // the words tell why
  kHeldElsewhere,  // another run is making its file in the folder
  kNameTaken,      // what stands at the name is not this user's to remove
};

// What PublishOutput does with a file that has the name already.
enum class AtTheName {
  kReplace,  // it is replaced, as a name
  kKeep,     // it stays, and the call fails
};

// What a file is opened for by Open, each with its own rules. Files this
// program makes are made by CreateOutput and MakeTempFile instead.
enum class OpenFor {
  kReadListed,      // reading a file a listing named: only a plain file is
                    // opened, anything else fails at once
  kReadNamed,       // reading a file the user named: a pipe or a device is
                    // read as it comes, as the user asked
  kStandardInput,   // reading standard input, in binary
  kStandardOutput,  // writing standard output, as bytes (binary on Windows too)
};

// Why Open opened nothing: what the user can do about it depends on
// it.
enum class OpenFailure {
  kOther,     // the words tell why
  kNotFound,  // nothing stands at the name, or a folder on its way is missing
  kDenied,    // the user has no right to read it
  kInUse,     // another program holds it open and shares it with none
};

// Why Write did not write everything.
enum class WriteFailure {
  kOther,   // the words tell why
  kNoRoom,  // the disk is full
  kReaderGone,  // a pipe whose reader has gone (list | head)
};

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

// Who may read and write a file. On POSIX systems its permission bits; on
// Windows a file takes the access its folder passes on, and this is not
// used.
struct Access {
  uint32_t mode = 0666;  // read and write for all, before the umask
  // What neither access withholds.
  Access Within(const Access& other) const { return {mode & other.mode}; }
};

// What tells one file from another on this machine, whatever name it goes by.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator<(const FileIdentity& other) const {
    return volume != other.volume ? volume < other.volume : index < other.index;
  }
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && index == other.index;
  }
};

struct DirEntry {
  std::string name;     // bare name as the listing gives it
  bool is_file = false; // a plain file (not a folder, device, socket...)
  bool hidden = false;
  bool system = false;
};

// The rules every file call below keeps, in one place:
// - A file this program writes is made by it, exclusively: a name already
//   there is never opened for writing, and a link at the name is never
//   followed.
// - A file is read only once what was opened has been found to be a plain
//   file; a pipe or a device is never waited on.
// - A name in an open folder is looked up through the open folder, never
//   through its path again.
// - A failed listing is a failure, never the end of the list.
class Platform {
 public:
  virtual ~Platform() = default;

  // The separator the platform's paths use.
  virtual char Separator() const = 0;

  // The platform's words for an errno value; any thread may ask at any time.
  virtual std::string ErrnoText(int code) const = 0;

  // The longest full path of a file the platform can open, in bytes; where
  // names in an open folder reach any depth, the largest size_t.
  virtual size_t LongestPath() const = 0;

  // True when path, as this program was given it, may have lost letters
  // that the narrow (ANSI) names it works with cannot hold, so that it names
  // no folder, or another one.
  virtual bool MayHaveLostLetters(const std::string& path) const = 0;

  // What stands at the place, found without reading from it (a pipe or a
  // device is never opened for reading, so this never blocks).
  virtual FileKind KindOfFile(const Place& at) = 0;

  // Opens the folder at the place once, however deep it lies; null, with the
  // reason, when it cannot.
  virtual Folder* OpenFolder(const Place& at, std::string* error) = 0;
  virtual void CloseFolder(Folder* folder) = 0;
  // The full path of the folder, told once when it was opened, without a
  // trailing separator (except for a root folder); empty when it could not
  // be told.
  virtual std::string FullPathOf(const Folder* folder) = 0;
  // False when the folder's name has characters that the narrow (ANSI)
  // names this program works with cannot hold, so that its full path names
  // no folder, or another one.
  virtual bool NameFits(const Folder* folder) = 0;

  // Who may read and write the file at the place, or the open file, links
  // followed; false when it cannot be told.
  virtual bool AccessOf(const Place& at, Access* access) = 0;
  virtual bool AccessOf(File* file, Access* access) = 0;

  // The identity of the file at the place, links followed; false when there
  // is none.
  virtual bool IdentityOf(const Place& at, FileIdentity* identity) = 0;

  // The size in bytes of the file at the place, links followed; false when
  // it cannot be told.
  virtual bool SizeOfFile(const Place& at, uint64_t* size) = 0;

  // Velmora.Ini is a profile (INI) file, which on Windows the product reads
  // through the system's own profile call, as Velmora itself does; the
  // core's reader only copies that call's ways, so that where the system
  // has the call it stays the one that reads the file. True, with the value
  // of key in section (blanks around it removed, at most max_chars
  // characters; empty when the file, the section or the key is missing),
  // where the system has the call; false where it has none, and the caller
  // reads the file itself.
  virtual bool SystemProfileString(const Place& ini, const std::string& section,
                                   const std::string& key, size_t max_chars,
                                   std::string* value) = 0;

  // Makes a new empty file at the place for writing, which must be a name in
  // an open folder, granting no more than access within the umask, and
  // holds the name against another run until the file is closed: meanwhile
  // another CreateOutput at that name fails with kHeldElsewhere. What
  // stands at the name already (left by a run that died) is removed first
  // when it is this user's own plain file or link, found as it stands and
  // never followed; anything else is left as it is, and the call fails with
  // kNameTaken and the reason. Nothing is asked of the folder but to be
  // searched and written. The file is written with Write, forced to the
  // disk with Sync, and published or discarded before it is closed.
  virtual File* CreateOutput(const Place& at, const Access& access, CreateFailure* why,
                             std::string* error) = 0;
  // Gives the file written the name at the place, in the same folder, and
  // forces the change of names to the disk. What stands at that name is
  // replaced as a name (a link there is replaced, not followed), or with
  // kKeep left as it is, and then the call fails with *taken set. It fails,
  // and nothing is renamed, when the file's own name no longer leads to the
  // file written (something else was put there meanwhile); it fails too when
  // the new name, once given, leads to another file than the one written
  // (another program exchanged the names), which is left where it stands.
  virtual bool PublishOutput(File* file, const Place& to, AtTheName existing, bool* taken,
                             std::string* error) = 0;
  // Removes the file's name, when it still leads to the file written; true
  // when that name is gone.
  virtual bool DiscardOutput(File* file, std::string* error) = 0;

  // False, with the reason, when the file at the place exists but cannot be
  // replaced now, because another program has it open without letting it
  // be replaced.
  virtual bool CanReplace(const Place& at, std::string* error) = 0;

  // Makes a new empty file "Qor" + four hex digits + ".TMP" in the open
  // folder without touching any existing file, and returns it open for
  // reading and writing, with its name there; null, with the reason, when
  // it cannot. It is written, rewound and read through its handle, removed
  // with DiscardOutput and then closed.
  virtual File* MakeTempFile(const Folder* in, std::string* name, std::string* error) = 0;

  // Every entry of the folder, in the order the system lists them; false,
  // with the reason, when the folder could not be listed to its end.
  virtual bool ListFolder(const Folder* folder, std::vector<DirEntry>* entries,
                          std::string* error) = 0;

  // The handle calls: every file this program reads or writes, made by
  // CreateOutput or opened by Open, is read, written and closed through
  // these; no other way to a file's bytes crosses this interface.
  //
  // Opens the file at the place (none for a standard stream) for what it
  // is for; null, with the reason and its kind, when it cannot be.
  virtual File* Open(OpenFor what, const Place& at, OpenFailure* why, std::string* error) = 0;
  // Reads at most size bytes; *got is 0 at the end of the file. False, with
  // the reason, when the read failed.
  virtual bool Read(File* file, void* data, size_t size, size_t* got, std::string* error) = 0;
  // Writes all size bytes; false, with the reason and its kind, when they
  // could not all be written.
  virtual bool Write(File* file, const void* data, size_t size, WriteFailure* why,
                     std::string* error) = 0;
  // Forces what was written to the file to the disk itself.
  virtual bool Sync(File* file, std::string* error) = 0;
  // Goes back to the start of a file opened for reading or of a temporary
  // file.
  virtual bool Rewind(File* file, std::string* error) = 0;
  // Empties a temporary file and goes back to its start.
  virtual bool Empty(File* file, std::string* error) = 0;
  virtual bool Stamp(File* file, FileStamp* stamp, std::string* error) = 0;
  // Closes the file (and lets go of a file made by CreateOutput, whatever
  // became of it); false, with the cause, when what was written to it could
  // not be completed.
  virtual bool Close(File* file, std::string* error) = 0;

  virtual bool RemoveFile(const Place& at, std::string* error) = 0;
};

// An open platform file, closed when its owner goes.
class FileHandle {
 public:
  FileHandle(Platform& os, File* file = nullptr) : os_(os), file_(file) {}  // NOLINT
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  File* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }

  // Closes what is open and holds file instead; true when file is open.
  bool Reset(File* file) {
    Close();
    file_ = file;
    return file_ != nullptr;
  }

  // Closes the file now; false, with the cause in *error, when what was
  // written to it could not be completed.
  bool Close(std::string* error = nullptr) {
    if (!file_) return true;
    std::string ignored;
    const bool ok = os_.Close(file_, error ? error : &ignored);
    file_ = nullptr;
    return ok;
  }

 private:
  Platform& os_;
  File* file_;
};

// The platform this program was built for, as the system gives it.
Platform& NativePlatform();

}  // namespace fardel
