#include "table_packer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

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
    case Problem::kNoRoomAhead:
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

// Compresses the open table file in to output (a stream or a sink), with
// its size as opened and whether it changed while it was read; a stamp that
// could not be read never counts as a change.
template <typename Output>
CompressResult CompressWatched(Platform& os, FILE* in, Output&& output, FileResult* file) {
  const std::optional<FileStamp> opened = StampOf(os, in);
  file->bytes_in = opened ? opened->size : 0;
  const CompressResult result = CompressFile(in, output);
  const std::optional<FileStamp> read = StampOf(os, in);
  file->changed = opened && read && *opened != *read;
  return result;
}

// Compresses the table file at path into the (truncated) temporary file.
Outcome CompressToTemp(Platform& os, const std::string& path, const std::string& temp,
                       FileResult* file) {
  std::string error;
  Stream out(os, temp, "wb", &error);
  if (!out) return Failed(Problem::kWriteTemp, error);
  setvbuf(out.file(), nullptr, _IOFBF, kTempBuffer);
  Stream in(os, path, "rb", &error);
  if (!in) return Failed(Problem::kCannotOpen, error);
  const CompressResult result = CompressWatched(os, in.file(), out.file(), file);
  in.Close();
  const bool flushed = out.Close(&error);
  switch (result.status) {
    case CompressStatus::kReadError:
      return Failed(Problem::kCannotRead);
    case CompressStatus::kCompressError:
      return Failed(Problem::kCannotCompress);
    case CompressStatus::kWriteError:
      return Failed(Problem::kWriteTemp, std::strerror(result.error));
    case CompressStatus::kOk:
      break;
  }
  return flushed ? Outcome() : Failed(Problem::kWriteTemp, error);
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

// Appends length, name and the temporary file's bytes as one record.
Outcome AppendRecord(Platform& os, OutputFile* output, const std::string& name,
                     const std::string& temp, uint64_t* bytes_out) {
  std::string error;
  Stream data(os, temp, "rb", &error);
  if (!data) return Failed(Problem::kWriteTemp, error);
  setvbuf(data.file(), nullptr, _IOFBF, kTempBuffer);
  FileStamp stamp;
  if (!os.StreamStamp(data.file(), &stamp, &error)) return Failed(Problem::kWriteTemp, error);
  *bytes_out = stamp.size;
  if (*bytes_out > kMaxRecordData) return Failed(Problem::kTooLarge);

  Outcome appended = WriteRecordHeader(os, output, name, *bytes_out);
  if (appended.ok()) appended = CopyRecordData(os, output, data.file(), *bytes_out);
  return appended;
}

FileResult PackFile(Platform& os, OutputFile* output, const std::string& db_prefix,
                    const std::string& name, const std::string& temp) {
  FileResult file{name, Outcome(), 0, 0};
  if (name.size() > kMaxRecordName) {
    file.outcome = Failed(Problem::kNameTooLong);
    return file;
  }
  file.outcome = CompressToTemp(os, db_prefix + name, temp, &file);
  if (file.outcome.ok()) file.outcome = AppendRecord(os, output, name, temp, &file.bytes_out);
  return file;
}

// Keeps a zlib stream in memory while it is small and moves it to a
// temporary file of its own once it outgrows the cap.
class SpillSink final : public CompressSink {
 public:
  SpillSink(Platform& os, CompressedFile& target, size_t memory_cap,
            const std::atomic<bool>& stop)
      : os_(os), target_(target), cap_(memory_cap), stop_(stop), temp_(os, nullptr) {}

  bool Write(const unsigned char* data, size_t size, int* error) override {
    if (stop_) {
      *error = ECANCELED;
      return false;
    }
    if (!temp_ && target_.data.size() + size <= cap_) {
      std::string& held = target_.data;
      if (held.capacity() < held.size() + size)
        held.reserve(std::min(cap_, 2 * (held.size() + size)));
      held.append(reinterpret_cast<const char*>(data), size);
      return true;
    }
    if (!temp_ && !Spill(error)) return false;
    errno = 0;
    if (fwrite(data, 1, size, temp_.file()) == size) {
      target_.on_disk += size;
      return true;
    }
    *error = errno;
    return false;
  }

  // Closes the temporary file; the outcome of the whole compression.
  Outcome Finish(const CompressResult& result) {
    if (!spill_error_.ok()) return spill_error_;
    std::string error;
    const bool flushed = temp_.Close(&error);
    switch (result.status) {
      case CompressStatus::kReadError: return Failed(Problem::kCannotRead);
      case CompressStatus::kCompressError: return Failed(Problem::kCannotCompress);
      case CompressStatus::kWriteError:
        if (result.error == ENOSPC) return Failed(Problem::kNoRoomAhead);
        return Failed(Problem::kWriteTemp, std::strerror(result.error));
      case CompressStatus::kOk: break;
    }
    return flushed ? Outcome() : Failed(Problem::kWriteTemp, error);
  }

 private:
  // Moves what is held so far into a new temporary file.
  bool Spill(int* error) {
    std::string detail;
    if (!os_.MakeTempFile(&target_.temp, &detail)) {
      target_.temp.clear();
      spill_error_ = Failed(Problem::kMakeTemp, detail);
    } else if (!temp_.Open(target_.temp, "wb", &detail)) {
      spill_error_ = Failed(Problem::kWriteTemp, detail);
    }
    if (!spill_error_.ok()) {
      *error = 0;
      return false;
    }
    setvbuf(temp_.file(), nullptr, _IOFBF, kTempBuffer);
    std::string held;
    held.swap(target_.data);
    return Write(reinterpret_cast<const unsigned char*>(held.data()), held.size(), error);
  }

  Platform& os_;
  CompressedFile& target_;
  const size_t cap_;
  const std::atomic<bool>& stop_;
  Stream temp_;
  Outcome spill_error_;
};

}  // namespace

CompressedFile CompressAhead(Platform& os, const std::string& db_prefix,
                             const std::string& name, size_t memory_cap,
                             const std::atomic<bool>& stop) {
  CompressedFile compressed{{name, Outcome(), 0, 0}, {}, {}};
  FileResult& file = compressed.file;
  if (name.size() > kMaxRecordName) {
    file.outcome = Failed(Problem::kNameTooLong);
    return compressed;
  }
  std::string error;
  Stream in(os, db_prefix + name, "rb", &error);
  if (!in) {
    file.outcome = Failed(Problem::kCannotOpen, error);
    return compressed;
  }
  SpillSink sink(os, compressed, memory_cap, stop);
  const CompressResult result = CompressWatched(os, in.file(), sink, &file);
  in.Close();
  file.outcome = sink.Finish(result);
  return compressed;
}

Outcome AppendCompressed(Platform& os, OutputFile* output, CompressedFile& compressed) {
  FileResult& file = compressed.file;
  if (!compressed.temp.empty())
    return AppendRecord(os, output, file.name, compressed.temp, &file.bytes_out);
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

TableResult PackTable(Platform& os, OutputFile* output, const std::string& db_prefix,
                      const std::string& base_name, FileObserver& observer) {
  return PackFiles(os, output, db_prefix, ListTableFiles(os, db_prefix, base_name), observer);
}

TableResult PackFiles(Platform& os, OutputFile* output, const std::string& db_prefix,
                      const std::vector<std::string>& names, FileObserver& observer) {
  TableResult table;
  std::string temp, error;
  if (!os.MakeTempFile(&temp, &error)) {
    table.stop = Failed(Problem::kMakeTemp, error);
    return table;
  }
  for (const std::string& name : names) {
    const FileResult file = PackFile(os, output, db_prefix, name, temp);
    if (file.outcome.StopsTheRun()) {
      table.stop = file.outcome;
      break;
    }
    observer.FileDone(file);
  }
  // A temporary file that stays behind does not spoil the support file, so
  // it is only mentioned to the user at the end.
  if (!os.RemoveFile(temp, &table.temp_error)) table.temp_left = temp;
  return table;
}

}  // namespace fardel
