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

namespace {

Result Failed(Fault code, const std::string& detail = std::string()) {
  return Result{code, detail};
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
Result CompressWatched(Platform& os, FILE* in, CompressSink& output, ThreadBudget* threads,
                       ReadCounter& counter, FileResult* file) {
  const std::optional<FileStamp> opened = StampOf(os, in);
  file->bytes_in = opened ? opened->size : 0;
  const Result result =
      CompressStream(os, in, file->bytes_in, output, threads, counter, &file->remade);
  const std::optional<FileStamp> read = StampOf(os, in);
  file->changed = opened && read && *opened != *read;
  return result;
}

Result WriteBytes(Platform& os, OutputFile* output, const void* data, size_t size) {
  std::string error;
  if (os.WriteOutput(output, data, size, &error)) return Result();
  return Failed(Fault::kWriteOutput, error);
}

// Writes the record's length and name; its data is to follow.
Result WriteRecordHeader(Platform& os, OutputFile* output, const std::string& name,
                          uint64_t length) {
  unsigned char encoded[4];
  EncodeRecordLength(static_cast<uint32_t>(length), encoded);
  Result written = WriteBytes(os, output, encoded, sizeof encoded);
  if (written.ok()) written = WriteBytes(os, output, name.c_str(), name.size() + 1);
  return written;
}

// Copies the length bytes of data to the support file.
Result CopyRecordData(Platform& os, OutputFile* output, FILE* data, uint64_t length) {
  unsigned char buffer[kCopyChunk];
  uint64_t copied = 0;
  for (;;) {
    const size_t got = fread(buffer, 1, sizeof buffer, data);
    if (got == 0) break;
    const Result written = WriteBytes(os, output, buffer, got);
    if (!written.ok()) return written;
    copied += got;
  }
  if (ferror(data) || copied != length) return Failed(Fault::kReadTempBack);
  return Result();
}

// Appends a record whose data waits in the file at path, measured as it is
// opened again.
Result AppendFromFile(Platform& os, OutputFile* output, const std::string& name,
                       const Place& path, uint64_t* bytes_out) {
  std::string error;
  Stream data(os, path, "rb", &error);
  if (!data) return Failed(Fault::kReadTempBack, error);
  setvbuf(data.file(), nullptr, _IOFBF, kTempBuffer);
  FileStamp stamp;
  if (!os.StreamStamp(data.file(), &stamp, &error)) return Failed(Fault::kReadTempBack, error);
  *bytes_out = stamp.size;
  if (*bytes_out > kMaxRecordData) return Failed(Fault::kTooLarge);

  Result appended = WriteRecordHeader(os, output, name, *bytes_out);
  if (appended.ok()) appended = CopyRecordData(os, output, data.file(), *bytes_out);
  return appended;
}

}  // namespace

Result TempFile::Make(Platform& os, const Folder* in, TempFile* made) {
  std::string name, error;
  if (!os.MakeTempFile(in, &name, &error)) return Failed(Fault::kMakeTemp, error);
  *made = TempFile();
  made->os_ = &os;
  made->place_ = Place(in, name);
  return Result();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    std::string ignored;
    Remove(&ignored);
    os_ = other.os_;
    place_ = std::move(other.place_);
    other.place_.name.clear();
  }
  return *this;
}

TempFile::~TempFile() {
  std::string ignored;
  Remove(&ignored);
}

bool TempFile::Remove(std::string* error) {
  if (place_.name.empty()) return true;
  const bool removed = os_->RemoveFile(place_, error);
  place_.name.clear();
  return removed;
}

CompressedFile StreamHolder::Compress(const PackFolders& folders, const std::string& name) {
  temps_ = folders.temps;
  target_.file.name = name;
  FileResult& file = target_.file;
  if (name.size() > kMaxRecordName) {
    file.result = Failed(Fault::kNameTooLong);
    return std::move(target_);
  }
  // A file of the caller's is emptied before the table file is opened, so
  // that it never holds a stream of another file.
  if (!reuse_.name.empty()) {
    file.result = MoveToDisk();
    if (!file.result.ok()) return std::move(target_);
  }
  std::string error;
  Stream in(os_, Place(folders.db, name), "rb", &error);
  if (!in) {
    file.result = Failed(Fault::kCannotOpen, error);
    return std::move(target_);
  }
  const Result compressed = CompressWatched(os_, in.file(), *this, threads_, read_, &file);
  in.Close();
  file.result = Finish(compressed);
  return std::move(target_);
}

Result StreamHolder::Write(const unsigned char* data, size_t size) {
  if (!out_ && target_.data.size() + size <= cap_) {
    std::string& held = target_.data;
    if (held.capacity() < held.size() + size)
      held.reserve(std::min(cap_, 2 * (held.size() + size)));
    held.append(reinterpret_cast<const char*>(data), size);
    return Result();
  }
  if (!out_) {
    const Result moved = MoveToDisk();
    if (!moved.ok()) return moved;
  }
  errno = 0;
  if (fwrite(data, 1, size, out_.file()) == size) {
    target_.on_disk += size;
    return Result();
  }
  const int error = errno;
  // With no room on the disk for it to wait, the file is compressed again
  // in its turn.
  target_.again_in_turn = error == ENOSPC;
  return Failed(Fault::kWriteTemp, os_.ErrnoText(error));
}

Result StreamHolder::Restart() {
  target_.data.clear();
  // A failed write of the stream forgotten does not count.
  target_.again_in_turn = false;
  if (!out_) return Result();
  std::string detail;
  target_.on_disk = 0;
  if (out_.Close(&detail) && out_.Open(target_.held_in, "wb", &detail)) {
    setvbuf(out_.file(), nullptr, _IOFBF, kTempBuffer);
    return Result();
  }
  return Failed(Fault::kWriteTemp, detail);
}

// Opens the file that holds the stream from now on, and moves there what
// is held in memory so far.
Result StreamHolder::MoveToDisk() {
  Result opened = reuse_.name.empty() ? TempFile::Make(os_, temps_, &target_.own_temp) : Result();
  target_.held_in = reuse_.name.empty() ? target_.own_temp.place() : reuse_;
  std::string detail;
  if (opened.ok() && !out_.Open(target_.held_in, "wb", &detail))
    opened = Failed(Fault::kWriteTemp, detail);
  if (!opened.ok()) {
    target_.held_in.name.clear();
    return opened;
  }
  setvbuf(out_.file(), nullptr, _IOFBF, kTempBuffer);
  std::string held;
  held.swap(target_.data);
  return held.empty() ? Result()
                      : Write(reinterpret_cast<const unsigned char*>(held.data()), held.size());
}

// Closes the file holding the stream; the result of the whole compression.
Result StreamHolder::Finish(const Result& compressed) {
  std::string error;
  const bool flushed = out_.Close(&error);
  if (!compressed.ok()) return compressed;
  return flushed ? Result() : Failed(Fault::kWriteTemp, error);
}

Result AppendCompressed(Platform& os, OutputFile* output, CompressedFile& compressed) {
  FileResult& file = compressed.file;
  if (!compressed.held_in.name.empty())
    return AppendFromFile(os, output, file.name, compressed.held_in, &file.bytes_out);
  file.bytes_out = compressed.data.size();
  Result appended = WriteRecordHeader(os, output, file.name, file.bytes_out);
  if (appended.ok())
    appended = WriteBytes(os, output, compressed.data.data(), compressed.data.size());
  return appended;
}

bool ListTableFiles(Platform& os, const Folder* db, const std::string& base_name,
                    std::vector<std::string>* names, std::string* error) {
  std::vector<DirEntry> entries;
  if (!os.ListTableCandidates(db, base_name, &entries, error)) return false;
  for (const DirEntry& entry : entries) {
    if (!entry.is_file || entry.hidden || entry.system) continue;
    if (IsTableFile(entry.name, base_name)) names->push_back(entry.name);
  }
  return true;
}

}  // namespace fardel
