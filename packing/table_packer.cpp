#include "table_packer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "compressor.h"
#include "support_format.h"
#include "table_catalogue.h"

namespace fardel {
namespace {

// The bytes of a temporary file are read back in pieces of this size.
constexpr size_t kCopyChunk = 1 << 15;

Result Failed(Fault code, const std::string& detail = std::string()) {
  return Result{code, detail};
}

// The stamp of an open table file, when the platform can tell it.
std::optional<FileStamp> StampOf(Platform& os, File* file) {
  FileStamp stamp;
  std::string ignored;
  if (!os.Stamp(file, &stamp, &ignored)) return std::nullopt;
  return stamp;
}

// Compresses the open table file in to output, with its size as opened and
// whether it changed while it was read; a stamp that could not be read never
// counts as a change. A large file may be compressed on several threads.
Result CompressWatched(Platform& os, File* in, CompressSink& output, ThreadBudget* threads,
                       ReadCounter& counter, FileResult* file) {
  const std::optional<FileStamp> opened = StampOf(os, in);
  file->bytes_in = opened ? opened->size : 0;
  const Result result =
      CompressStream(os, in, file->bytes_in, output, threads, counter, &file->remade);
  const std::optional<FileStamp> read = StampOf(os, in);
  file->changed = opened && read && *opened != *read;
  return result;
}

Result WriteBytes(Platform& os, File* output, const void* data, size_t size) {
  WriteFailure ignored;
  std::string error;
  if (os.Write(output, data, size, &ignored, &error)) return Result();
  return Failed(Fault::kWriteOutput, error);
}

// The fault of a table file that could not be opened: what the user can do
// depends on why.
Fault OpenFault(OpenFailure why) {
  switch (why) {
    case OpenFailure::kDenied: return Fault::kNotPermitted;
    case OpenFailure::kInUse: return Fault::kInUse;
    case OpenFailure::kNotFound:
    case OpenFailure::kOther: break;
  }
  return Fault::kCannotOpen;
}

// Writes the record's length and name; its data is to follow.
Result WriteRecordHeader(Platform& os, File* output, const std::string& name,
                          uint64_t length) {
  unsigned char encoded[4];
  EncodeRecordLength(static_cast<uint32_t>(length), encoded);
  Result written = WriteBytes(os, output, encoded, sizeof encoded);
  if (written.ok()) written = WriteBytes(os, output, name.c_str(), name.size() + 1);
  return written;
}

// Copies the length bytes of data to the support file.
Result CopyRecordData(Platform& os, File* output, File* data, uint64_t length) {
  std::vector<unsigned char> buffer(kCopyChunk);
  uint64_t copied = 0;
  std::string error;
  for (;;) {
    size_t got = 0;
    if (!os.Read(data, buffer.data(), buffer.size(), &got, &error))
      return Failed(Fault::kReadTempBack, error);
    if (got == 0) break;
    const Result written = WriteBytes(os, output, buffer.data(), got);
    if (!written.ok()) return written;
    copied += got;
  }
  if (copied != length) return Failed(Fault::kReadTempBack);
  return Result();
}

// Appends a record whose data waits in the file at path, measured as it is
// opened again.
Result AppendFromFile(Platform& os, File* output, const std::string& name,
                       const Place& path, uint64_t* bytes_out) {
  std::string error;
  OpenFailure ignored;
  FileHandle data(os, os.Open(OpenFor::kReadListed, path, &ignored, &error));
  if (!data) return Failed(Fault::kReadTempBack, error);
  FileStamp stamp;
  if (!os.Stamp(data.get(), &stamp, &error)) return Failed(Fault::kReadTempBack, error);
  *bytes_out = stamp.size;
  if (*bytes_out > kMaxRecordData) return Failed(Fault::kTooLarge);

  Result appended = WriteRecordHeader(os, output, name, *bytes_out);
  if (appended.ok()) appended = CopyRecordData(os, output, data.get(), *bytes_out);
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
  OpenFailure why = OpenFailure::kOther;
  FileHandle in(os_, os_.Open(OpenFor::kReadListed, Place(folders.db, name), &why, &error));
  if (!in) {
    file.result = Failed(OpenFault(why), error);
    return std::move(target_);
  }
  const Result compressed = CompressWatched(os_, in.get(), *this, threads_, read_, &file);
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
  WriteFailure why = WriteFailure::kOther;
  std::string error;
  if (os_.Write(out_.get(), data, size, &why, &error)) {
    target_.on_disk += size;
    return Result();
  }
  // With no room on the disk for it to wait, the file is compressed again
  // in its turn.
  target_.again_in_turn = why == WriteFailure::kNoRoom;
  return Failed(Fault::kWriteTemp, error);
}

Result StreamHolder::Restart() {
  target_.data.clear();
  // A failed write of the stream forgotten does not count.
  target_.again_in_turn = false;
  if (!out_) return Result();
  std::string detail;
  OpenFailure why = OpenFailure::kOther;
  target_.on_disk = 0;
  if (out_.Close(&detail) &&
      out_.Reset(os_.Open(OpenFor::kRewriteOwn, target_.held_in, &why, &detail)))
    return Result();
  return Failed(Fault::kWriteTemp, detail);
}

// Opens the file that holds the stream from now on, and moves there what
// is held in memory so far.
Result StreamHolder::MoveToDisk() {
  Result opened = reuse_.name.empty() ? TempFile::Make(os_, temps_, &target_.own_temp) : Result();
  target_.held_in = reuse_.name.empty() ? target_.own_temp.place() : reuse_;
  std::string detail;
  OpenFailure why = OpenFailure::kOther;
  if (opened.ok() && !out_.Reset(os_.Open(OpenFor::kRewriteOwn, target_.held_in, &why, &detail)))
    opened = Failed(Fault::kWriteTemp, detail);
  if (!opened.ok()) {
    target_.held_in.name.clear();
    return opened;
  }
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

Result AppendCompressed(Platform& os, File* output, CompressedFile& compressed) {
  FileResult& file = compressed.file;
  if (!compressed.held_in.name.empty())
    return AppendFromFile(os, output, file.name, compressed.held_in, &file.bytes_out);
  file.bytes_out = compressed.data.size();
  Result appended = WriteRecordHeader(os, output, file.name, file.bytes_out);
  if (appended.ok())
    appended = WriteBytes(os, output, compressed.data.data(), compressed.data.size());
  return appended;
}

std::vector<std::string> TableFilesIn(const std::vector<DirEntry>& entries, size_t table) {
  std::vector<std::string> names;
  for (const DirEntry& entry : entries) {
    if (!entry.is_file || entry.hidden || entry.system) continue;
    if (TableOf(entry.name) == table) names.push_back(entry.name);
  }
  return names;
}

}  // namespace fardel
