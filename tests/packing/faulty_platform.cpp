/*
 * FaultyPlatform forwards every platform call to an inner platform but can make one chosen call
 * fail. Each method first asks Fails, which counts calls of each kind under a mutex and answers
 * true only for the nth call of the chosen kind. The method then either reports "injected failure"
 * or passes the call on to inner(). Off Windows, opened streams are wrapped with fopencookie so
 * that their reads and writes are counted and can fail too. CallName gives the names that tests
 * print for a kind of call.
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
    case Call::kOpenStream: return "open stream";
    case Call::kCloseStream: return "close stream";
    case Call::kStreamStamp: return "stream stamp";
    case Call::kRemoveFile: return "remove file";
    case Call::kPublishOutput: return "publish output";
    case Call::kDiscardOutput: return "discard output";
    case Call::kListFolder: return "list folder";
    case Call::kStreamRead: return "stream read";
    case Call::kStreamWrite: return "stream write";
  }
  // Reached for any value that no case above names.
  return "?";
}

bool FaultyPlatform::Fails(Call kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The count goes up before the check, so every call is counted, including the failing one and
  // those after it. For kind kWriteOutput with nth 3, the first two writes pass, the third fails,
  // and the fourth and later pass again. The lock matters because several threads may call at
  // once.
  const int n = ++counts[kind];
  if (kind != kind_ || n != nth_) return false;
  failed_ = true;
  return true;
}

fardel::OutputFile* FaultyPlatform::CreateOutput(const fardel::Place& at,
                                                 fardel::CreateFailure* why, std::string* error) {
  if (Fails(Call::kCreateOutput)) {
    *why = fardel::CreateFailure::kOther;
    *error = "injected failure";
    return nullptr;
  }
  return inner().CreateOutput(at, why, error);
}

bool FaultyPlatform::FlushOutput(fardel::OutputFile* file, std::string* error) {
  if (Fails(Call::kFlushOutput)) {
    *error = "injected failure";
    return false;
  }
  return inner().FlushOutput(file, error);
}

bool FaultyPlatform::WriteOutput(fardel::OutputFile* file, const void* data, size_t size,
                                 std::string* error) {
  if (Fails(Call::kWriteOutput)) {
    // A full disk takes part of the bytes before it refuses.
    std::string ignored;
    // The inner error is dropped so that the caller sees only the injected one. For size 10, five
    // bytes reach the file before the failure is reported.
    inner().WriteOutput(file, data, size / 2, &ignored);
    *error = "injected failure";
    return false;
  }
  return inner().WriteOutput(file, data, size, error);
}

bool FaultyPlatform::CloseOutput(fardel::OutputFile* file, std::string* error) {
  const bool fail = Fails(Call::kCloseOutput);
  // The inner close runs even when a failure is injected, so the file is still closed. The
  // injected text replaces any error the inner close wrote.
  const bool ok = inner().CloseOutput(file, error);
  if (fail) *error = "injected failure";
  return ok && !fail;
}

bool FaultyPlatform::PublishOutput(fardel::OutputFile* file, const fardel::Place& to,
                                   std::string* error) {
  if (Fails(Call::kPublishOutput)) {
    *error = "injected failure";
    return false;
  }
  return inner().PublishOutput(file, to, error);
}

bool FaultyPlatform::DiscardOutput(fardel::OutputFile* file, std::string* error) {
  if (Fails(Call::kDiscardOutput)) {
    *error = "injected failure";
    return false;
  }
  return inner().DiscardOutput(file, error);
}

bool FaultyPlatform::MakeTempFile(const fardel::Folder* in, std::string* name,
                                  std::string* error) {
  if (Fails(Call::kMakeTempFile)) {
    *error = "injected failure";
    return false;
  }
  return inner().MakeTempFile(in, name, error);
}

// A listing that fails part of the way, as a folder on a failing disk or
// an overflowing entry would: some entries are given, then the error.
bool FaultyPlatform::ListTableCandidates(const fardel::Folder* folder, const std::string& base,
                                         std::vector<fardel::DirEntry>* entries,
                                         std::string* error) {
  const bool ok = inner().ListTableCandidates(folder, base, entries, error);
  if (!Fails(Call::kListFolder)) return ok;
  // Entries are kept only after the real listing ran. Of 5 listed entries, the first 2 are kept.
  entries->resize(entries->size() / 2);
  *error = "injected failure";
  return false;
}

#ifdef _WIN32
FILE* FaultyPlatform::OpenStream(const fardel::Place& at, const char* mode, std::string* error) {
  if (Fails(Call::kOpenStream)) {
    *error = "injected failure";
    return nullptr;
  }
  return inner().OpenStream(at, mode, error);
}
#else
namespace {

// A stream over a real one whose reads and writes go through the platform's
// fault count.
struct CountedStream {
  FaultyPlatform* platform;
  FILE* real;
};

ssize_t CountedRead(void* cookie, char* buffer, size_t size) {
  auto* s = static_cast<CountedStream*>(cookie);
  if (s->platform->Fails(Call::kStreamRead)) {
    // errno is set so that whoever reads the stream can report the system's reason for the
    // failure.
    errno = EIO;
    return -1;
  }
  const size_t got = fread(buffer, 1, size, s->real);
  // A short count without an error marks the end of the file to the cookie stream.
  return ferror(s->real) ? -1 : static_cast<ssize_t>(got);
}

// A cookie's write reports failure with 0: glibc takes a negative count for
// a huge one.
ssize_t CountedWrite(void* cookie, const char* buffer, size_t size) {
  auto* s = static_cast<CountedStream*>(cookie);
  if (s->platform->Fails(Call::kStreamWrite)) {
    errno = ENOSPC;
    return 0;
  }
  return static_cast<ssize_t>(fwrite(buffer, 1, size, s->real));
}

int CountedSeek(void* cookie, off64_t* offset, int whence) {
  auto* s = static_cast<CountedStream*>(cookie);
  // The cookie interface expects the new position written back through offset.
  if (fseeko(s->real, *offset, whence) != 0) return -1;
  *offset = ftello(s->real);
  return 0;
}

int CountedClose(void* cookie) {
  auto* s = static_cast<CountedStream*>(cookie);
  const int result = fclose(s->real);
  // The cookie owns both itself and the real stream, and is freed here when the wrapping stream is
  // closed.
  delete s;
  return result;
}

}  // namespace

FILE* FaultyPlatform::OpenStream(const fardel::Place& at, const char* mode, std::string* error) {
  if (Fails(Call::kOpenStream)) {
    *error = "injected failure";
    return nullptr;
  }
  FILE* real = inner().OpenStream(at, mode, error);
  if (!real) return nullptr;
  // With the real stream unbuffered, the cookie stream's buffer is the only one, and each counted
  // read goes straight to the file.
  setvbuf(real, nullptr, _IONBF, 0);
  cookie_io_functions_t functions = {CountedRead, CountedWrite, CountedSeek, CountedClose};
  // The wrapping stream is opened with the same mode as the real one. Closing it through
  // CountedClose also closes the real stream.
  return fopencookie(new CountedStream{this, real}, mode, functions);
}
#endif

bool FaultyPlatform::CloseStream(FILE* stream, std::string* error) {
  const bool fail = Fails(Call::kCloseStream);
  // As in CloseOutput, the inner close always runs, and the injected text replaces its error.
  const bool ok = inner().CloseStream(stream, error);
  if (fail) *error = "injected failure";
  return ok && !fail;
}

bool FaultyPlatform::StreamStamp(FILE* stream, fardel::FileStamp* stamp, std::string* error) {
  if (Fails(Call::kStreamStamp)) {
    *error = "injected failure";
    return false;
  }
#ifdef _WIN32
  return inner().StreamStamp(stream, stamp, error);
#else
  // The counted stream has no descriptor of its own; measure through
  // seeking. Its time of change cannot be had, and stays 0.
  fflush(stream);
  // The position is saved and restored around the measurement. A stream at byte 100 of a 5000-byte
  // file gets size 5000 and is left at byte 100.
  const long here = ftell(stream);
  if (fseek(stream, 0, SEEK_END) != 0) {
    *error = strerror(errno);
    return false;
  }
  *stamp = fardel::FileStamp();
  stamp->size = static_cast<uint64_t>(ftell(stream));
  fseek(stream, here, SEEK_SET);
  return true;
#endif
}

bool FaultyPlatform::RemoveFile(const fardel::Place& at, std::string* error) {
  if (Fails(Call::kRemoveFile)) {
    *error = "injected failure";
    return false;
  }
  return inner().RemoveFile(at, error);
}

}  // namespace fardel_test
