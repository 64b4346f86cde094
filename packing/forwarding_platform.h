// A platform that passes every call on to another one: a platform that
// changes a few calls derives from it and overrides only those.
#pragma once

#include "platform.h"

namespace fardel {

class ForwardingPlatform : public Platform {
 public:
  // Only a reference is kept: inner is neither copied nor owned, so it must outlive this object.
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  // Each override returns exactly what inner returns and passes its arguments on unchanged. A
  // derived class that overrides nothing therefore behaves just like inner.
  char Separator() const override { return inner_.Separator(); }
  std::string ErrnoText(int code) const override { return inner_.ErrnoText(code); }
  size_t LongestPath() const override { return inner_.LongestPath(); }
  std::string NativeFolder(const std::string& v) const override { return inner_.NativeFolder(v); }
  FileKind KindOfFile(const std::string& path) override {
    return inner_.KindOfFile(path);
  }
  // Out-parameters such as error go straight to inner, so whatever inner leaves in them reaches
  // the caller as is.
  bool EnterFolder(const std::string& path, std::string* error) override {
    return inner_.EnterFolder(path, error);
  }
  std::string CurrentFolder() override { return inner_.CurrentFolder(); }
  bool CurrentFolderNameFits() override { return inner_.CurrentFolderNameFits(); }
  bool SizeOfFile(const std::string& path, uint64_t* size) override {
    return inner_.SizeOfFile(path, size);
  }
  std::string ReadProfileString(const std::string& ini, const std::string& section,
                                const std::string& key, size_t max) override {
    return inner_.ReadProfileString(ini, section, key, max);
  }
  // The OutputFile pointer comes from inner unchanged. Unless a derived class overrides them, it
  // goes back to inner through WriteOutput, FlushOutput and CloseOutput below.
  OutputFile* CreateOutput(const std::string& path, bool* held_elsewhere,
                                   std::string* error) override {
    return inner_.CreateOutput(path, held_elsewhere, error);
  }
  bool WriteOutput(OutputFile* file, const void* data, size_t size,
                   std::string* error) override {
    return inner_.WriteOutput(file, data, size, error);
  }
  bool FlushOutput(OutputFile* file, std::string* error) override {
    return inner_.FlushOutput(file, error);
  }
  bool CloseOutput(OutputFile* file, std::string* error) override {
    return inner_.CloseOutput(file, error);
  }
  bool CanReplace(const std::string& path, std::string* error) override {
    return inner_.CanReplace(path, error);
  }
  bool MakeTempFile(std::string* name, std::string* error) override {
    return inner_.MakeTempFile(name, error);
  }
  bool CanListFolder(const std::string& prefix, std::string* error) override {
    return inner_.CanListFolder(prefix, error);
  }
  std::vector<DirEntry> ListTableCandidates(const std::string& prefix,
                                                    const std::string& base) override {
    return inner_.ListTableCandidates(prefix, base);
  }
  // The stream returned here is closed by CloseStream below, which likewise reaches inner.
  FILE* OpenStream(const std::string& path, const char* mode, std::string* error) override {
    return inner_.OpenStream(path, mode, error);
  }
  bool CloseStream(FILE* stream, std::string* error) override {
    return inner_.CloseStream(stream, error);
  }
  bool StreamStamp(FILE* stream, FileStamp* stamp, std::string* error) override {
    return inner_.StreamStamp(stream, stamp, error);
  }
  bool RemoveFile(const std::string& path, std::string* error) override {
    return inner_.RemoveFile(path, error);
  }
  bool RenameOver(const std::string& from, const std::string& to,
                  std::string* error) override {
    return inner_.RenameOver(from, to, error);
  }

 protected:
  // Lets an override do its own work around the same call on the wrapped platform. Calling that
  // method on this object would reach the override again instead.
  Platform& inner() { return inner_; }

 private:
  // Fixed at construction; it cannot be made to refer to another platform later.
  Platform& inner_;
};

}  // namespace fardel
