/*
 * Wraps the native platform and, through Fails, counts each counted call per kind under one mutex,
 * failing only the nth of the chosen kind. Files from CreateOutput are tracked in outputs_, so
 * their Write and Close take the output paths and count as kWriteOutput and kCloseOutput. The
 * settings file Velmora.Ini, opened as a listed read, is tracked in uncounted_. Its reads, stamps
 * and close therefore skip the count and fail only as ini_faults says. A file must be opened or
 * created through this object for its later calls to be routed this way.
 */
#include "faulty_platform.h"

#include <cerrno>
#include <cstring>

namespace fardel_test {

const char* CallName(Call call) {
  switch (call) {
    case Call::kCreateOutput: return "create output";
    case Call::kWriteOutput: return "write output";
    case Call::kFlushOutput: return "flush output";
    case Call::kCloseOutput: return "close output";
    case Call::kMakeTempFile: return "make temporary file";
    case Call::kOpenFile: return "open file";
    case Call::kCloseFile: return "close file";
    case Call::kFileStamp: return "file stamp";
    case Call::kRemoveFile: return "remove file";
    case Call::kPublishOutput: return "publish output";
    case Call::kDiscardOutput: return "discard output";
    case Call::kListFolder: return "list folder";
    case Call::kFileRead: return "file read";
    case Call::kFileWrite: return "file write";
  }
  return "?";
}

// The count is raised before comparing, so it includes the failing call. With kind kFileRead and
// nth 3, the third read makes n 3 and fails, while the fourth makes 4 and passes. An nth_ of 0
// never equals a raised count, so nothing fails.
bool FaultyPlatform::Fails(Call kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int n = ++counts[kind];
  if (kind != kind_ || n != nth_) return false;
  failed_ = true;
  return true;
}

fardel::File* FaultyPlatform::CreateOutput(const fardel::Place& at, const fardel::Access& access,
                                           fardel::CreateFailure* why, std::string* error) {
  if (Fails(Call::kCreateOutput)) {
    *why = fardel::CreateFailure::kOther;
    *error = "injected failure";
    return nullptr;
  }
  fardel::File* file = inner().CreateOutput(at, access, why, error);
  if (file) {
    std::lock_guard<std::mutex> lock(mutex_);
    outputs_.insert(file);
  }
  return file;
}

bool FaultyPlatform::IsOutput(fardel::File* file) {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputs_.count(file) != 0;
}

bool FaultyPlatform::Sync(fardel::File* file, std::string* error) {
  if (Fails(Call::kFlushOutput)) {
    *error = "injected failure";
    return false;
  }
  return inner().Sync(file, error);
}

// A full disk takes part of an output's bytes before it refuses.
bool FaultyPlatform::WriteOutput(fardel::File* file, const void* data, size_t size,
                                 fardel::WriteFailure* why, std::string* error) {
  if (Fails(Call::kWriteOutput)) {
    // Half the bytes reach the inner file before the refusal. That inner write's own error text is
    // dropped, so the caller sees only the injected one.
    std::string ignored;
    inner().Write(file, data, size / 2, why, &ignored);
    *error = "injected failure";
    return false;
  }
  return inner().Write(file, data, size, why, error);
}

bool FaultyPlatform::CloseOutput(fardel::File* file, std::string* error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Erased before the inner close, so a later file given the same pointer is not taken for an
    // output.
    outputs_.erase(file);
  }
  const bool fail = Fails(Call::kCloseOutput);
  // The inner close runs even when this call is the one to fail, so the file is closed all the
  // same. The injected failure only changes the result and the error text.
  const bool ok = inner().Close(file, error);
  if (fail) *error = "injected failure";
  return ok && !fail;
}

bool FaultyPlatform::PublishOutput(fardel::File* file, const fardel::Place& to,
                                   fardel::AtTheName existing, bool* taken, std::string* error) {
  if (Fails(Call::kPublishOutput)) {
    *error = "injected failure";
    return false;
  }
  return inner().PublishOutput(file, to, existing, taken, error);
}

bool FaultyPlatform::DiscardOutput(fardel::File* file, std::string* error) {
  if (Fails(Call::kDiscardOutput)) {
    *error = "injected failure";
    return false;
  }
  return inner().DiscardOutput(file, error);
}

fardel::File* FaultyPlatform::MakeTempFile(const fardel::Folder* in, std::string* name,
                                           std::string* error) {
  if (Fails(Call::kMakeTempFile)) {
    *error = "injected failure";
    return nullptr;
  }
  return inner().MakeTempFile(in, name, error);
}

// A listing that fails part of the way, as a folder on a failing disk or
// an overflowing entry would: some entries are given, then the error.
bool FaultyPlatform::ListFolder(const fardel::Folder* folder,
                                std::vector<fardel::DirEntry>* entries, std::string* error) {
  // The inner listing runs first, so a failing call keeps half of the real entries (7 become 3)
  // and discards the inner result.
  const bool ok = inner().ListFolder(folder, entries, error);
  if (!Fails(Call::kListFolder)) return ok;
  entries->resize(entries->size() / 2);
  *error = "injected failure";
  return false;
}

int FaultyPlatform::IniFault(IniCall call) const {
  const auto fault = ini_faults.find(call);
  return fault == ini_faults.end() ? 0 : fault->second;
}

fardel::FileKind FaultyPlatform::KindOfFile(const fardel::Place& at) {
  if (at.name == "Velmora.Ini" && IniFault(IniCall::kKindOf)) return fardel::FileKind::kNone;
  return inner().KindOfFile(at);
}

// Each open of a listed file to read, or of a file of the run's to write
// again, counts; the user's files and the standard streams do not. The
// settings file is read before any table file; its open and its reads are
// not counted, so that the n-th call of a kind is that of the table files
// and the files the run makes.
fardel::File* FaultyPlatform::Open(fardel::OpenFor what, const fardel::Place& at,
                                   fardel::OpenFailure* why, std::string* error) {
  // Opens for any purpose other than a listed read go straight through and are not counted as
  // kOpenFile.
  if (what != fardel::OpenFor::kReadListed) return inner().Open(what, at, why, error);
  const bool settings = what == fardel::OpenFor::kReadListed && at.name == "Velmora.Ini";
  if (settings && IniFault(IniCall::kOpen)) {
    // EACCES maps to kDenied and any other errno to kOther. The text is the system's words for
    // that value.
    const int code = IniFault(IniCall::kOpen);
    *why = code == EACCES ? fardel::OpenFailure::kDenied : fardel::OpenFailure::kOther;
    *error = inner().ErrnoText(code);
    return nullptr;
  }
  if (!settings && Fails(Call::kOpenFile)) {
    *why = fardel::OpenFailure::kOther;
    *error = "injected failure";
    return nullptr;
  }
  fardel::File* file = inner().Open(what, at, why, error);
  // Only a settings file that really opened is marked, so that its later Read, Stamp and Close are
  // recognized as uncounted.
  if (file && settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    uncounted_.insert(file);
  }
  return file;
}

bool FaultyPlatform::Uncounted(fardel::File* file) {
  std::lock_guard<std::mutex> lock(mutex_);
  return uncounted_.count(file) != 0;
}

bool FaultyPlatform::Read(fardel::File* file, void* data, size_t size, size_t* got,
                          std::string* error) {
  // Reads of the settings file never touch the kFileRead count. Either injected read failure
  // reports got as 0.
  const bool settings = Uncounted(file);
  if (settings && IniFault(IniCall::kRead)) {
    *got = 0;
    *error = inner().ErrnoText(IniFault(IniCall::kRead));
    return false;
  }
  if (!settings && Fails(Call::kFileRead)) {
    *got = 0;
    *error = inner().ErrnoText(EIO);
    return false;
  }
  return inner().Read(file, data, size, got, error);
}

bool FaultyPlatform::Write(fardel::File* file, const void* data, size_t size,
                           fardel::WriteFailure* why, std::string* error) {
  // Writes to a file made by CreateOutput count as kWriteOutput. Every other write counts as
  // kFileWrite, which fails as a full disk.
  if (IsOutput(file)) return WriteOutput(file, data, size, why, error);
  if (Fails(Call::kFileWrite)) {
    *why = fardel::WriteFailure::kNoRoom;
    *error = inner().ErrnoText(ENOSPC);
    return false;
  }
  return inner().Write(file, data, size, why, error);
}

bool FaultyPlatform::Close(fardel::File* file, std::string* error) {
  if (IsOutput(file)) return CloseOutput(file, error);
  // The settings file is removed from uncounted_ on close, with the lock held through its inner
  // close, and that close is not counted.
  if (Uncounted(file)) {
    std::lock_guard<std::mutex> lock(mutex_);
    uncounted_.erase(file);
    return inner().Close(file, error);
  }
  const bool fail = Fails(Call::kCloseFile);
  const bool ok = inner().Close(file, error);
  if (fail) *error = "injected failure";
  return ok && !fail;
}

bool FaultyPlatform::Stamp(fardel::File* file, fardel::FileStamp* stamp, std::string* error) {
  if (Uncounted(file)) {
    if (!IniFault(IniCall::kStamp)) return inner().Stamp(file, stamp, error);
    *error = inner().ErrnoText(IniFault(IniCall::kStamp));
    return false;
  }
  if (Fails(Call::kFileStamp)) {
    *error = "injected failure";
    return false;
  }
  return inner().Stamp(file, stamp, error);
}

bool FaultyPlatform::RemoveFile(const fardel::Place& at, std::string* error) {
  if (Fails(Call::kRemoveFile)) {
    *error = "injected failure";
    return false;
  }
  return inner().RemoveFile(at, error);
}

}  // namespace fardel_test
