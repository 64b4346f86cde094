// A platform that passes every call on to another one: a platform that
// changes a few calls derives from it and overrides only those.
#pragma once

#include "platform.h"

namespace fardel {

// Each override passes its arguments unchanged to inner_ and returns what it returns, so a derived
// class that overrides one call can still reach the wrapped platform's own version through
// inner().
class ForwardingPlatform : public Platform {
 public:
  // inner is kept by reference, not owned: it must outlive this platform, and wrappers can be
  // stacked, each around the next.
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  char Separator() const override { return inner_.Separator(); }
  std::string ErrnoText(int code) const override { return inner_.ErrnoText(code); }
  size_t LongestPath() const override { return inner_.LongestPath(); }
  bool MayHaveLostLetters(const std::string& path) const override {
    return inner_.MayHaveLostLetters(path);
  }
  FileKind KindOfFile(const Place& at) override { return inner_.KindOfFile(at); }
  // Folder handles come from inner and go back to it unchanged, so a Folder opened here is the
  // inner platform's own.
  Folder* OpenFolder(const Place& at, std::string* error) override {
    return inner_.OpenFolder(at, error);
  }
  void CloseFolder(Folder* folder) override { inner_.CloseFolder(folder); }
  std::string FullPathOf(const Folder* folder) override { return inner_.FullPathOf(folder); }
  bool NameFits(const Folder* folder) override { return inner_.NameFits(folder); }
  bool AccessOf(const Place& at, Access* access) override { return inner_.AccessOf(at, access); }
  bool AccessOf(File* file, Access* access) override { return inner_.AccessOf(file, access); }
  bool IdentityOf(const Place& at, FileIdentity* identity) override {
    return inner_.IdentityOf(at, identity);
  }
  bool SizeOfFile(const Place& at, uint64_t* size) override {
    return inner_.SizeOfFile(at, size);
  }
  bool SystemProfileString(const Place& ini, const std::string& section, const std::string& key,
                           size_t max, std::string* value) override {
    return inner_.SystemProfileString(ini, section, key, max, value);
  }
  // Output calls forward one to one; a wrapper that records files, such as MadeFilesPlatform,
  // overrides these and calls inner() for the real work.
  File* CreateOutput(const Place& at, const Access& access, CreateFailure* why,
                     std::string* error) override {
    return inner_.CreateOutput(at, access, why, error);
  }
  bool PublishOutput(File* file, const Place& to, AtTheName existing, bool* taken,
                     std::string* error) override {
    return inner_.PublishOutput(file, to, existing, taken, error);
  }
  bool DiscardOutput(File* file, std::string* error) override {
    return inner_.DiscardOutput(file, error);
  }
  bool CanReplace(const Place& at, std::string* error) override {
    return inner_.CanReplace(at, error);
  }
  bool MakeTempFile(const Folder* in, std::string* name, std::string* error) override {
    return inner_.MakeTempFile(in, name, error);
  }
  bool ListFolder(const Folder* folder, std::vector<DirEntry>* entries,
                  std::string* error) override {
    return inner_.ListFolder(folder, entries, error);
  }
  // The File returned belongs to inner; every later call on it through this wrapper reaches the
  // same platform, so handles never mix.
  File* Open(OpenFor what, const Place& at, OpenFailure* why, std::string* error) override {
    return inner_.Open(what, at, why, error);
  }
  bool Read(File* file, void* data, size_t size, size_t* got, std::string* error) override {
    return inner_.Read(file, data, size, got, error);
  }
  bool Write(File* file, const void* data, size_t size, WriteFailure* why,
             std::string* error) override {
    return inner_.Write(file, data, size, why, error);
  }
  bool Sync(File* file, std::string* error) override { return inner_.Sync(file, error); }
  bool Rewind(File* file, std::string* error) override { return inner_.Rewind(file, error); }
  bool Stamp(File* file, FileStamp* stamp, std::string* error) override {
    return inner_.Stamp(file, stamp, error);
  }
  // Close is the last call on a File; a wrapper that tracks files overrides it to drop its records
  // before the handle goes.
  bool Close(File* file, std::string* error) override { return inner_.Close(file, error); }
  bool RemoveFile(const Place& at, std::string* error) override {
    return inner_.RemoveFile(at, error);
  }

 protected:
  // Protected so a derived platform calls the wrapped one directly, skipping its own overrides;
  // outside code sees only the Platform calls.
  Platform& inner() { return inner_; }

 private:
  // Never reseated or released here.
  Platform& inner_;
};

}  // namespace fardel
