#include "table_packer.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "case_fold.h"
#include "compressor.h"
#include "support_format.h"

namespace fardel {
namespace {

constexpr size_t kCopyChunk = 2000;
// Stream buffer for the temporary file: its bytes pass through it twice, and
// the default buffer would cost a system call every few kilobytes.
constexpr size_t kTempBuffer = 1 << 16;

// True when name belongs to table base_name: it is the base name, or the base
// name followed by a dot, compared without regard to case.
bool IsTableFile(const std::string& name, const std::string& base_name) {
  return name.size() >= base_name.size() &&
         SameFolded(name.data(), base_name.data(), base_name.size()) &&
         (name.size() == base_name.size() || name[base_name.size()] == '.');
}

}  // namespace

bool Outcome::StopsTheRun() const {
  switch (problem) {
    case Problem::kNone:
    case Problem::kNameTooLong:
    case Problem::kCannotOpen:
    case Problem::kCannotRead:
    case Problem::kCannotCompress:
    case Problem::kTooLarge:
      return false;
    case Problem::kMakeTemp:
    case Problem::kWriteTemp:
    case Problem::kReadTempBack:
    case Problem::kWriteOutput:
      return true;
  }
  return true;
}

namespace {

Outcome Failed(Problem problem, const std::string& detail = std::string()) {
  return Outcome{problem, detail};
}

// The stamp of an open table file, when the platform can tell it.
std::optional<FileStamp> StampOf(Platform& os, FILE* file) {
  FileStamp stamp;
  std::string ignored;
  if (!os.StreamStamp(file, &stamp, &ignored)) return std::nullopt;
  return stamp;
}

// Compresses the open table file in to output, with its size as opened and
// whether it changed while it was read; a stamp that could not be read never
// counts as a change. A large file may be compressed on several threads.
CompressResult CompressWatched(Platform& os, FILE* in, CompressSink& output, ThreadBudget* threads,
                               ReadCounter& counter, FileResult* file) {
  const std::optional<FileStamp> opened = StampOf(os, in);
  file->bytes_in = opened ? opened->size : 0;
  const CompressResult result = threads && threads->size() > 1 && file->bytes_in >= kSplitFrom
                                    ? CompressOnThreads(in, output, *threads, counter)
                                    : CompressFile(in, output, counter);
  const std::optional<FileStamp> read = StampOf(os, in);
  file->changed = opened && read && *opened != *read;
  return result;
}

Outcome WriteBytes(Platform& os, OutputFile* output, const void* data, size_t size) {
  std::string error;
  if (os.WriteOutput(output, data, size, &error)) return Outcome();
  return Failed(Problem::kWriteOutput, error);
}

// Writes the record's length and name; its data is to follow.
Outcome WriteRecordHeader(Platform& os, OutputFile* output, const std::string& name,
                          uint64_t length) {
  unsigned char encoded[4];
  EncodeRecordLength(static_cast<uint32_t>(length), encoded);
  Outcome written = WriteBytes(os, output, encoded, sizeof encoded);
  if (written.ok()) written = WriteBytes(os, output, name.c_str(), name.size() + 1);
  return written;
}

// Copies the length bytes of data to the support file.
Outcome CopyRecordData(Platform& os, OutputFile* output, FILE* data, uint64_t length) {
  unsigned char buffer[kCopyChunk];
  uint64_t copied = 0;
  for (;;) {
    const size_t got = fread(buffer, 1, sizeof buffer, data);
    if (got == 0) break;
    const Outcome written = WriteBytes(os, output, buffer, got);
    if (!written.ok()) return written;
    copied += got;
  }
  if (ferror(data) || copied != length) return Failed(Problem::kReadTempBack);
  return Outcome();
}

// Appends a record whose data waits in the file at path, measured as it is
// opened again.
Outcome AppendFromFile(Platform& os, OutputFile* output, const std::string& name,
                       const std::string& path, uint64_t* bytes_out) {
  std::string error;
  Stream data(os, path, "rb", &error);
  if (!data) return Failed(Problem::kReadTempBack, error);
  setvbuf(data.file(), nullptr, _IOFBF, kTempBuffer);
  FileStamp stamp;
  if (!os.StreamStamp(data.file(), &stamp, &error)) return Failed(Problem::kReadTempBack, error);
  *bytes_out = stamp.size;
  if (*bytes_out > kMaxRecordData) return Failed(Problem::kTooLarge);

  Outcome appended = WriteRecordHeader(os, output, name, *bytes_out);
  if (appended.ok()) appended = CopyRecordData(os, output, data.file(), *bytes_out);
  return appended;
}

}  // namespace

Outcome TempFile::Make(Platform& os, TempFile* made) {
  std::string path, error;
  if (!os.MakeTempFile(&path, &error)) return Failed(Problem::kMakeTemp, error);
  *made = TempFile();
  made->os_ = &os;
  made->path_ = path;
  return Outcome();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    std::string ignored;
    Remove(&ignored);
    os_ = other.os_;
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempFile::~TempFile() {
  std::string ignored;
  Remove(&ignored);
}

bool TempFile::Remove(std::string* error) {
  if (path_.empty()) return true;
  const bool removed = os_->RemoveFile(path_, error);
  path_.clear();
  return removed;
}

CompressedFile StreamHolder::Compress(const std::string& db_prefix, const std::string& name) {
  target_.file.name = name;
  FileResult& file = target_.file;
  if (name.size() > kMaxRecordName) {
    file.outcome = Failed(Problem::kNameTooLong);
    return std::move(target_);
  }
  // A file of the caller's is emptied before the table file is opened, so
  // that it never holds a stream of another file.
  int ignored;
  if (!reuse_.empty() && !MoveToDisk(&ignored)) {
    file.outcome = disk_error_;
    return std::move(target_);
  }
  std::string error;
  Stream in(os_, db_prefix + name, "rb", &error);
  if (!in) {
    file.outcome = Failed(Problem::kCannotOpen, error);
    return std::move(target_);
  }
  const CompressResult result = CompressWatched(os_, in.file(), *this, threads_, read_, &file);
  in.Close();
  file.outcome = Finish(result);
  return std::move(target_);
}

bool StreamHolder::Write(const unsigned char* data, size_t size, int* error) {
  if (!out_ && target_.data.size() + size <= cap_) {
    std::string& held = target_.data;
    if (held.capacity() < held.size() + size)
      held.reserve(std::min(cap_, 2 * (held.size() + size)));
    held.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  if (!out_ && !MoveToDisk(error)) return false;
  errno = 0;
  if (fwrite(data, 1, size, out_.file()) == size) {
    target_.on_disk += size;
    return true;
  }
  *error = errno;
  return false;
}

bool StreamHolder::Restart(int* error) {
  target_.data.clear();
  if (!out_) return true;
  std::string detail;
  target_.on_disk = 0;
  if (out_.Close(&detail) && out_.Open(target_.held_in, "wb", &detail)) {
    setvbuf(out_.file(), nullptr, _IOFBF, kTempBuffer);
    return true;
  }
  disk_error_ = Failed(Problem::kWriteTemp, detail);
  *error = 0;
  return false;
}

// Opens the file that holds the stream from now on, and moves there what
// is held in memory so far.
bool StreamHolder::MoveToDisk(int* error) {
  std::string detail;
  if (reuse_.empty()) disk_error_ = TempFile::Make(os_, &target_.own_temp);
  target_.held_in = reuse_.empty() ? target_.own_temp.path() : reuse_;
  if (disk_error_.ok() && !out_.Open(target_.held_in, "wb", &detail))
    disk_error_ = Failed(Problem::kWriteTemp, detail);
  if (!disk_error_.ok()) {
    target_.held_in.clear();
    *error = 0;
    return false;
  }
  setvbuf(out_.file(), nullptr, _IOFBF, kTempBuffer);
  std::string held;
  held.swap(target_.data);
  return held.empty() || Write(reinterpret_cast<const unsigned char*>(held.data()), held.size(), error);
}

// Closes the file holding the stream; the outcome of the whole compression.
Outcome StreamHolder::Finish(const CompressResult& result) {
  if (!disk_error_.ok()) return disk_error_;
  std::string error;
  const bool flushed = out_.Close(&error);
  switch (result.status) {
    case CompressStatus::kReadError:
      return Failed(Problem::kCannotRead, result.error ? os_.ErrnoText(result.error) : "");
    case CompressStatus::kCompressError: return Failed(Problem::kCannotCompress);
    case CompressStatus::kWriteError:
      target_.again_in_turn = result.error == ENOSPC;
      return Failed(Problem::kWriteTemp, os_.ErrnoText(result.error));
    case CompressStatus::kOk: break;
  }
  return flushed ? Outcome() : Failed(Problem::kWriteTemp, error);
}

Outcome AppendCompressed(Platform& os, OutputFile* output, CompressedFile& compressed) {
  FileResult& file = compressed.file;
  if (!compressed.held_in.empty())
    return AppendFromFile(os, output, file.name, compressed.held_in, &file.bytes_out);
  file.bytes_out = compressed.data.size();
  Outcome appended = WriteRecordHeader(os, output, file.name, file.bytes_out);
  if (appended.ok())
    appended = WriteBytes(os, output, compressed.data.data(), compressed.data.size());
  return appended;
}

std::vector<std::string> ListTableFiles(Platform& os, const std::string& db_prefix,
                                        const std::string& base_name) {
  std::vector<std::string> names;
  for (const DirEntry& entry : os.ListTableCandidates(db_prefix, base_name)) {
    if (!entry.is_file || entry.hidden || entry.system) continue;
    if (IsTableFile(entry.name, base_name)) names.push_back(entry.name);
  }
  return names;
}

}  // namespace fardel
