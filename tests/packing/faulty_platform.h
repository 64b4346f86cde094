// A platform that passes every call to the native one but fails a chosen
// call: the n-th call of one kind.
#pragma once

#include <map>
#include <string>

#include "platform.h"

namespace fardel_test {

enum class Call {
  kCreateOutput,
  kWriteOutput,
  kCloseOutput,
  kMakeTempFile,
  kOpenStream,
  kCloseStream,
  kStreamLength,
  kRemoveFile,
  kRenameFile,
  kStreamRead,   // each read a stream makes of its file (POSIX only)
  kStreamWrite,  // each write a stream makes to its file (POSIX only)
};

const char* CallName(Call call);

class FaultyPlatform final : public fardel::Platform {
 public:
  // Fails call number `nth` (counting from 1) of kind `kind`; 0 fails none.
  FaultyPlatform(Call kind, int nth) : kind_(kind), nth_(nth) {}

  // How many calls of each kind were made.
  std::map<Call, int> counts;
  bool failed = false;  // the chosen call was reached and failed

  char Separator() const override { return native().Separator(); }
  std::string NativeFolder(const std::string& v) const override { return native().NativeFolder(v); }
  fardel::FileKind KindOfFile(const std::string& path) override {
    return native().KindOfFile(path);
  }
  std::string ReadProfileString(const std::string& ini, const std::string& section,
                                const std::string& key, size_t max) override {
    return native().ReadProfileString(ini, section, key, max);
  }
  fardel::OutputFile* CreateOutput(const std::string& path, std::string* error) override;
  bool WriteOutput(fardel::OutputFile* file, const void* data, size_t size,
                   std::string* error) override;
  bool CloseOutput(fardel::OutputFile* file, std::string* error) override;
  bool MakeTempFile(std::string* name, std::string* error) override;
  bool CanListFolder(const std::string& prefix, std::string* error) override {
    return native().CanListFolder(prefix, error);
  }
  std::vector<fardel::DirEntry> ListTableCandidates(const std::string& prefix,
                                                    const std::string& base) override {
    return native().ListTableCandidates(prefix, base);
  }
  FILE* OpenStream(const std::string& path, const char* mode, std::string* error) override;
  bool CloseStream(FILE* stream) override;
  bool StreamLength(FILE* stream, uint64_t* length, std::string* error) override;
  bool RemoveFile(const std::string& path, std::string* error) override;
  FILE* CreateNewStream(const std::string& path, std::string* error) override {
    return native().CreateNewStream(path, error);
  }
  bool RenameFile(const std::string& from, const std::string& to, bool replace,
                  std::string* error) override;
  bool ChangeDirectory(const std::string& path, std::string* error) override {
    return native().ChangeDirectory(path, error);
  }
  std::string CurrentDirectory() override { return native().CurrentDirectory(); }

  // True when this call of that kind is the one to fail.
  bool Fails(Call kind);

 private:
  static fardel::Platform& native() { return fardel::NativePlatform(); }

  Call kind_;
  int nth_;
};

}  // namespace fardel_test
