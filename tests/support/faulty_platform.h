// A platform that passes every call to the native one but fails a chosen
// call: the n-th call of one kind, on whichever thread makes it.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "forwarding_platform.h"

namespace fardel_test {

enum class Call {
  kCreateOutput,
  kWriteOutput,
  kFlushOutput,
  kCloseOutput,
  kMakeTempFile,
  kOpenFile,   // each open of a file to read or to write
  kCloseFile,
  kFileStamp,
  kRemoveFile,
  kPublishOutput,
  kDiscardOutput,
  kListFolder,   // each listing of a folder's entries
  kFileRead,   // each read of an open file; a failed one fails with EIO
  kFileWrite,  // each write to an open file; a failed one finds the disk full
};

const char* CallName(Call call);

// The calls on the settings file Velmora.Ini, which the count above leaves
// out, and which fail each with an errno value of their own.
enum class IniCall {
  kKindOf,  // looking at what it is: it then seems not to be there
  kOpen,
  kStamp,   // telling its size
  kRead,
};

class FaultyPlatform final : public fardel::ForwardingPlatform {
 public:
  // Fails no call and only counts them, to learn how many calls of each
  // kind a run makes.
  static FaultyPlatform CountingOnly() { return FaultyPlatform(Call::kCreateOutput, 0); }
  // Fails call number `nth` (counting from 1) of kind `kind`; an `nth` of 0
  // fails none, as CountingOnly() does.
  FaultyPlatform(Call kind, int nth)
      : ForwardingPlatform(fardel::NativePlatform()), kind_(kind), nth_(nth) {}

  // The calls on the settings file to fail, each with the system's words
  // for its errno value; set it before the run.
  std::map<IniCall, int> ini_faults;

  // How many calls of each kind were made; read it once the run is over.
  std::map<Call, int> counts;
  // The chosen call was reached and failed.
  bool failed() const { return failed_; }

  fardel::File* CreateOutput(const fardel::Place& at, const fardel::Access& access,
                             fardel::CreateFailure* why, std::string* error) override;
  bool Sync(fardel::File* file, std::string* error) override;
  bool PublishOutput(fardel::File* file, const fardel::Place& to,
                     fardel::AtTheName existing, bool* taken, std::string* error) override;
  bool DiscardOutput(fardel::File* file, std::string* error) override;
  fardel::FileKind KindOfFile(const fardel::Place& at) override;
  bool MakeTempFile(const fardel::Folder* in, std::string* name, std::string* error) override;
  bool ListFolder(const fardel::Folder* folder, std::vector<fardel::DirEntry>* entries,
                  std::string* error) override;
  fardel::File* Open(fardel::OpenFor what, const fardel::Place& at, fardel::OpenFailure* why,
                     std::string* error) override;
  bool Read(fardel::File* file, void* data, size_t size, size_t* got,
            std::string* error) override;
  bool Write(fardel::File* file, const void* data, size_t size, fardel::WriteFailure* why,
             std::string* error) override;
  bool Close(fardel::File* file, std::string* error) override;
  bool Stamp(fardel::File* file, fardel::FileStamp* stamp, std::string* error) override;
  bool RemoveFile(const fardel::Place& at, std::string* error) override;

  // True when this call of that kind is the one to fail. Safe to call from
  // several threads at once.
  bool Fails(Call kind);

 private:
  // True for the settings file, whose calls are not counted.
  bool Uncounted(fardel::File* file);
  // True for a file that CreateOutput made, whose writes and close count as
  // an output's.
  bool IsOutput(fardel::File* file);
  bool WriteOutput(fardel::File* file, const void* data, size_t size, fardel::WriteFailure* why,
                   std::string* error);
  bool CloseOutput(fardel::File* file, std::string* error);
  // The errno value a call on the settings file fails with; 0 when it
  // passes.
  int IniFault(IniCall call) const;

  Call kind_;
  int nth_;
  std::mutex mutex_;
  std::set<fardel::File*> uncounted_;  // guarded by mutex_
  std::set<fardel::File*> outputs_;    // guarded by mutex_
  std::atomic<bool> failed_{false};
};

}  // namespace fardel_test
