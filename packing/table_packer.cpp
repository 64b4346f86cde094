#include "table_packer.h"

#include <cerrno>
#include <cstring>

#include "compressor.h"
#include "support_format.h"

namespace fardel {
namespace {

constexpr size_t kCopyChunk = 2000;
// Stream buffer for the temporary file: its bytes pass through it twice, and
// the default buffer would cost a system call every few kilobytes.
constexpr size_t kTempBuffer = 1 << 16;

enum class FileResult { kPacked, kMissing, kFailed };

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool WriteBytes(PackSession& session, const void* data, size_t size) {
  std::string error;
  if (!session.platform.WriteOutput(session.output, data, size, &error)) {
    session.failure = "Writing the upload file failed: " + error;
    return false;
  }
  session.bytes_written += size;
  return true;
}

FileResult Missing(PackSession& session, const std::string& name,
                   const std::string& reason) {
  MissingFile file{name, reason};
  if (session.listener) session.listener->FileMissing(file);
  session.missing.push_back(file);
  return FileResult::kMissing;
}

FileResult TempFailure(PackSession& session, const std::string& what) {
  session.failure = "Writing the temporary file failed" +
                    (what.empty() ? std::string() : ": " + what);
  return FileResult::kFailed;
}

// Compresses the table file at path into the (truncated) temporary file.
FileResult CompressToTemp(PackSession& session, const std::string& path,
                          const std::string& name, const std::string& temp,
                          uint64_t* bytes_in) {
  Platform& os = session.platform;
  std::string error;
  FILE* out = os.OpenStream(temp, "wb", &error);
  if (!out) return TempFailure(session, error);
  setvbuf(out, nullptr, _IOFBF, kTempBuffer);
  FILE* in = os.OpenStream(path, "rb", &error);
  if (!in) {
    os.CloseStream(out);
    return Missing(session, name, "could not be opened: " + error);
  }
  if (!os.StreamLength(in, bytes_in, &error)) *bytes_in = 0;

  const CompressStatus status = CompressFile(in, out);
  const int write_error = errno;
  os.CloseStream(in);
  const bool flushed = os.CloseStream(out);
  const int flush_error = errno;
  switch (status) {
    case CompressStatus::kReadError:
      return Missing(session, name, "could not be read to its end");
    case CompressStatus::kCompressError:
      return Missing(session, name, "could not be compressed");
    case CompressStatus::kWriteError:
      return TempFailure(session, std::strerror(write_error));
    case CompressStatus::kOk:
      break;
  }
  return flushed ? FileResult::kPacked : TempFailure(session, std::strerror(flush_error));
}

// Appends length, name and the temporary file's bytes as one record.
FileResult AppendRecord(PackSession& session, const std::string& name,
                        const std::string& temp, uint64_t* bytes_out) {
  Platform& os = session.platform;
  std::string error;
  FILE* data = os.OpenStream(temp, "rb", &error);
  if (!data) return TempFailure(session, error);
  setvbuf(data, nullptr, _IOFBF, kTempBuffer);
  if (!os.StreamLength(data, bytes_out, &error)) {
    os.CloseStream(data);
    return TempFailure(session, error);
  }
  if (*bytes_out > kMaxRecordData) {
    os.CloseStream(data);
    return Missing(session, name, "is too large: its compressed form exceeds 4 GiB");
  }

  unsigned char length[4];
  EncodeRecordLength(static_cast<uint32_t>(*bytes_out), length);
  bool ok = WriteBytes(session, length, sizeof length) &&
            WriteBytes(session, name.c_str(), name.size() + 1);

  unsigned char buffer[kCopyChunk];
  uint64_t copied = 0;
  while (ok) {
    const size_t got = fread(buffer, 1, sizeof buffer, data);
    if (got == 0) break;
    ok = WriteBytes(session, buffer, got);
    copied += got;
  }
  if (ok && (ferror(data) || copied != *bytes_out)) {
    ok = false;
    session.failure = "Reading the temporary file back failed";
  }
  os.CloseStream(data);
  if (!ok) return FileResult::kFailed;
  ++session.records;
  return FileResult::kPacked;
}

FileResult PackFile(PackSession& session, const std::string& db_prefix,
                    const std::string& name, const std::string& temp) {
  if (name.size() > kMaxRecordName)
    return Missing(session, name, "has a name longer than 255 bytes");

  PackedFile packed{name, 0, 0};
  FileResult result =
      CompressToTemp(session, db_prefix + name, name, temp, &packed.bytes_in);
  if (result != FileResult::kPacked) return result;
  result = AppendRecord(session, name, temp, &packed.bytes_out);
  if (result == FileResult::kPacked && session.listener)
    session.listener->FilePacked(packed);
  return result;
}

}  // namespace

bool IsTableFile(const std::string& name, const std::string& base_name) {
  if (name.size() < base_name.size()) return false;
  for (size_t i = 0; i < base_name.size(); ++i)
    if (FoldCase(name[i]) != FoldCase(base_name[i])) return false;
  return name.size() == base_name.size() || name[base_name.size()] == '.';
}

bool PackTable(PackSession& session, const std::string& db_prefix,
               const char* description, const std::string& base_name) {
  session.window.SetPackPanelVisible(true);
  session.window.SetDBNameCaption(description);
  session.window.RefreshPackPanel();

  Platform& os = session.platform;
  std::string temp, error;
  if (!os.MakeTempFile(&temp, &error)) {
    session.failure = "The temporary file could not be made: " + error;
    return false;
  }

  bool ok = true;
  for (const DirEntry& entry : os.ListTableCandidates(db_prefix, base_name)) {
    if (!entry.is_file || entry.hidden || entry.system) continue;
    if (!IsTableFile(entry.name, base_name)) continue;
    if (PackFile(session, db_prefix, entry.name, temp) == FileResult::kFailed) {
      ok = false;
      break;
    }
  }

  // A temporary file that stays behind does not spoil the support file, so
  // it is only mentioned to the user at the end.
  if (!os.RemoveFile(temp, &error))
    session.warnings.push_back("The temporary file " + temp +
                               " could not be deleted: " + error);
  return ok;
}

}  // namespace fardel
