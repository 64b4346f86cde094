// The commands that read a support file: list, verify and extract.
#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "case_fold.h"
#include "support_reader.h"
#include "tool_platform.h"

namespace fardel {
namespace {

// A stored name as it can be shown on a terminal: control characters are
// written as \xNN, and so are the bytes 0x80 to 0x9F, which a terminal may
// take for control characters too (C1).
std::string Printable(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (unsigned char c : name) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0x0F];
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

void ReportRecord(std::ostream& err, const RecordHeader& header,
                  const std::string& problem) {
  err << "record " << header.index << " at offset " << header.offset;
  if (!header.name.empty()) err << " (" << Printable(header.name) << ")";
  err << ": " << problem << "\n";
}

std::string Joined(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + "; " + second;
}

std::string DataProblem(const InflateResult& result) {
  return result.status == InflateStatus::kOk ? "" : result.Describe();
}

// A digit of COM and LPT device names: 1 to 9, or the superscript digits
// 1, 2 and 3 of the ANSI code page (0xB9, 0xB2, 0xB3 in Windows-1252).
bool IsDeviceDigit(char c) {
  return (c >= '1' && c <= '9') || c == '\xB9' || c == '\xB2' || c == '\xB3';
}

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 and LPT1 to LPT9 (and
// with a superscript digit), with any extension: Windows opens the device
// for them in every folder.
bool IsDeviceName(const std::string& name) {
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = FoldedCopy(base);
  for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
    if (base == device) return true;
  return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
         IsDeviceDigit(base[3]);
}

// Why a stored name cannot be used as a file name in the target folder, or
// null when it can. The rules are those of Windows, where support files are
// made, on every platform: a name Windows could not have stored is not
// taken anywhere.
const char* UnsafeNameReason(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name == "." || name == "..") return "the name refers to a folder";
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return "the name holds a control character";
    if (c == '/' || c == '\\') return "the name holds a path separator";
    if (c == ':') return "the name holds a drive letter or colon";
    if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
      return "the name holds a character that Windows does not allow in file names";
  }
  if (name.back() == '.' || name.back() == ' ')
    return "the name ends in a dot or blank, which Windows drops";
  if (IsDeviceName(name)) return "the name is that of a device on Windows";
  return nullptr;
}

// The names of the records so far, as the file system compares them.
class RecordNames {
 public:
  // Why extract refuses the record's name; empty when it takes it.
  std::string Problem(const RecordHeader& header) {
    if (const char* reason = UnsafeNameReason(header.name)) return reason;
    const auto first = first_.emplace(FileNameKey(header.name), header);
    if (first.second) return "";
    return "the name appears twice: record " + std::to_string(first.first->second.index) +
           " (" + first.first->second.name + ") has it already";
  }

 private:
  std::map<std::string, RecordHeader> first_;  // by name key
};

struct WalkTotals {
  uint32_t records = 0;
  uint32_t problems = 0;
};

// What a command does with one record, given why extract refuses its name
// (empty when it does not): the problem with the record, empty if none.
using RecordAction = std::function<std::string(
    SupportFileReader& reader, const RecordHeader& header, const std::string& name_problem)>;

// Told of each problem with its record; header_read is false for the
// problem that ended the walk, where no further header could be read.
using ProblemReport = std::function<void(const RecordHeader& header, const std::string& problem,
                                         bool header_read)>;

ProblemReport ReportOn(std::ostream& err) {
  return [&err](const RecordHeader& header, const std::string& problem, bool) {
    ReportRecord(err, header, problem);
  };
}

// The walk over a support file's records that list, verify and extract
// share. False, with a message on err, when the file cannot be opened.
bool WalkRecords(const std::string& path, Platform& os, std::ostream& err,
                 const RecordAction& act, const ProblemReport& report, WalkTotals* totals) {
  std::string error;
  Stream input(os, path, "rb", &error);
  if (!input) {
    err << "fardel-cli: cannot read " << path << ": " << error << "\n";
    return false;
  }
  SupportFileReader reader(input.file());
  RecordNames names;
  RecordHeader header;
  std::string problem;
  while (reader.NextHeader(&header, &problem)) {
    ++totals->records;
    const std::string record_problem = act(reader, header, names.Problem(header));
    if (!record_problem.empty()) {
      report(header, record_problem, true);
      ++totals->problems;
    }
  }
  if (!problem.empty()) {
    report(header, problem, false);
    ++totals->problems;
  }
  return true;
}

// The problem with a record as list and as verify report it.
std::string ListProblem(const std::string& name_problem, const InflateResult& result) {
  return Joined(name_problem, DataProblem(result));
}

std::string VerifyProblem(const std::string& name_problem, const InflateResult& result) {
  return Joined(name_problem.empty() ? "" : name_problem + "; extract refuses it",
                DataProblem(result));
}

using ProblemText = std::string (*)(const std::string& name_problem, const InflateResult& result);

// The content came out to its end, whether or not its check matched.
bool InflatedWhole(const InflateResult& result) {
  return result.status == InflateStatus::kOk || result.status == InflateStatus::kBadChecksum ||
         result.status == InflateStatus::kTrailingBytes;
}

// Bytes of the ANSI code page as the code points of their values (ISO
// 8859-1) in UTF-8: lossless, whatever the code page was.
std::string Latin1AsUtf8(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

// The records of a support file as one JSON document, written as they are
// read, so that memory stays bounded whatever the file holds: only the last
// record is held back, since the problem that ends the walk may still join
// it. "good" follows the records, once it is known. Every text goes through
// Latin1AsUtf8, so the document is ASCII and the writer never meets bytes
// that are not UTF-8.
class JsonListing {
 public:
  explicit JsonListing(std::ostream& out) : out_(out) {}

  void Add(const RecordHeader& header, const InflateResult& result, const std::string& problem) {
    StartEntry(header, problem);
    pending_["compressed_bytes"] = header.length;
    if (InflatedWhole(result)) {
      pending_["inflated_bytes"] = result.inflated;
      pending_["adler32"] = Hex8(result.adler32);
    }
  }

  // The problem that ended the walk. It belongs to the last record when the
  // rest of that one's data could not be read; otherwise to a record whose
  // header is cut short.
  void AddUnreadable(const RecordHeader& header, const std::string& problem) {
    if (!pending_.is_null() && pending_["index"] == header.index)
      pending_problem_ = Joined(pending_problem_, problem);
    else
      StartEntry(header, problem);
  }

  void Finish(bool good) {
    WritePending();
    out_ << (written_ ? "\n  ],\n" : "{\n  \"records\": [],\n") << "  \"good\": "
         << (good ? "true" : "false") << "\n}\n";
  }

 private:
  void StartEntry(const RecordHeader& header, const std::string& problem) {
    WritePending();
    pending_ = nlohmann::ordered_json{{"index", header.index},
                                      {"offset", header.offset},
                                      {"name", Latin1AsUtf8(header.name)},
                                      {"compressed_bytes", nullptr},
                                      {"inflated_bytes", nullptr},
                                      {"adler32", nullptr},
                                      {"problem", nullptr}};
    pending_problem_ = problem;
  }

  // The record held back, indented as an element of "records".
  void WritePending() {
    if (pending_.is_null()) return;
    if (!pending_problem_.empty()) pending_["problem"] = Latin1AsUtf8(pending_problem_);
    std::string text = pending_.dump(2, ' ', true);
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
      text.insert(at + 1, "    ");
    out_ << (written_ ? ",\n    " : "{\n  \"records\": [\n    ") << text;
    written_ = true;
    pending_ = nullptr;
  }

  std::ostream& out_;
  nlohmann::ordered_json pending_;
  std::string pending_problem_;
  bool written_ = false;
};

// list --json and verify --json, which differ only in their problems' words.
int JsonCommand(const std::string& path, Platform& os, std::ostream& out, std::ostream& err,
                ProblemText problem_text) {
  JsonListing listing(out);
  WalkTotals totals;
  const auto add = [&](SupportFileReader& reader, const RecordHeader& header,
                       const std::string& name_problem) {
    const InflateResult result = reader.InflateData(nullptr, UINT64_MAX);
    const std::string problem = problem_text(name_problem, result);
    listing.Add(header, result, problem);
    return problem;
  };
  const auto report = [&](const RecordHeader& header, const std::string& problem,
                          bool header_read) {
    if (!header_read) listing.AddUnreadable(header, problem);
  };
  if (!WalkRecords(path, os, err, add, report, &totals)) return kExitFailed;
  listing.Finish(totals.problems == 0);
  return ExitAfterWriting(out, err, totals.problems ? kExitFailed : kExitOk);
}

// Writes records into a folder, each through a scratch file of its own so
// that a failed record leaves nothing behind, and never over the file of an
// earlier record, whatever other name the file system knows it by.
class Extractor {
 public:
  Extractor(const std::string& dir, const ExtractOptions& options, Platform& os)
      : dir_(dir), options_(options), os_(os) {}

  // The problem with the record, empty when its file was written.
  std::string Extract(SupportFileReader& reader, const RecordHeader& header);

 private:
  FILE* CreateScratch(const RecordHeader& header, std::string* path, std::string* problem);
  std::string Place(const std::string& scratch, const RecordHeader& header);

  const std::string dir_;
  const ExtractOptions& options_;
  Platform& os_;
  uint32_t scratch_number_ = 0;
  std::map<FileIdentity, RecordHeader> written_;
};

std::string Extractor::Extract(SupportFileReader& reader, const RecordHeader& header) {
  std::string scratch, problem;
  Stream stream(os_, CreateScratch(header, &scratch, &problem));
  FILE* out = stream.file();
  if (!out) return problem;
  std::string write_error;
  const InflateResult result = reader.InflateData(
      [out, &write_error](const unsigned char* data, size_t size) {
        errno = 0;
        if (fwrite(data, 1, size, out) == size) return true;
        write_error = errno ? std::strerror(errno) : "the write failed";
        return false;
      },
      options_.max_content);
  std::string error;
  const bool closed = stream.Close(&error);
  if (result.status == InflateStatus::kTooLarge)
    problem = "content exceeds " + std::to_string(options_.max_content) +
              " bytes (see --max-bytes); not extracted";
  else if (result.status == InflateStatus::kSinkFailed)
    problem = "writing " + scratch + " failed: " + write_error + "; not extracted";
  else if (result.status != InflateStatus::kOk)
    problem = result.Describe() + "; not extracted";
  else if (!closed)
    problem = "writing " + scratch + " failed: " + error;
  else
    problem = Place(scratch, header);
  if (!problem.empty()) os_.RemoveFile(scratch, &error);
  return problem;
}

// Scratch files take a name that no file in the folder has, a leftover of
// an interrupted run included, and that is not the record's own.
FILE* Extractor::CreateScratch(const RecordHeader& header, std::string* path,
                               std::string* problem) {
  constexpr int kAttempts = 1000;
  const std::string record_key = FileNameKey(header.name);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string name = ".fardel-extract-" + std::to_string(++scratch_number_) + ".part";
    if (FileNameKey(name) == record_key) continue;
    *path = dir_ + os_.Separator() + name;
    bool exists = false;
    std::string error;
    if (FILE* out = CreateNewStream(*path, &exists, &error)) return out;
    if (!exists) {
      *problem = "cannot create " + *path + ": " + error;
      return nullptr;
    }
  }
  *problem = "cannot create a scratch file in " + dir_ + ": all names tried are taken";
  return nullptr;
}

// Gives the scratch file the record's name. The file system is asked which
// file the name stands for now: an alias of a file this run wrote, or of the
// scratch file itself, would lose a record.
std::string Extractor::Place(const std::string& scratch, const RecordHeader& header) {
  const std::string target = dir_ + os_.Separator() + header.name;
  FileIdentity existing, ours;
  if (IdentifyFile(target, &existing)) {
    if (IdentifyFile(scratch, &ours) && existing == ours)
      return "the name stands for the scratch file " + scratch + "; not extracted";
    const auto earlier = written_.find(existing);
    if (earlier != written_.end())
      return "the name stands for the file of record " + std::to_string(earlier->second.index) +
             " (" + earlier->second.name + ") here; not extracted";
  }
  std::string error;
  bool exists = false;
  if (!RenameFile(scratch, target, options_.force, &exists, &error))
    return "cannot create " + target + ": " + error +
           (exists ? " (use --force to replace an existing file)" : "");
  FileIdentity placed;
  if (IdentifyFile(target, &placed)) written_.emplace(placed, header);
  return "";
}

}  // namespace

int ExitAfterWriting(std::ostream& out, std::ostream& err, int code) {
  if (out.flush()) return code;
  err << "fardel-cli: cannot write to standard output\n";
  return kExitFailed;
}

int ListCommand(const std::string& path, Platform& os, std::ostream& out,
                std::ostream& err, ReadFormat format) {
  if (format == ReadFormat::kJson) return JsonCommand(path, os, out, err, ListProblem);
  uint64_t compressed = 0, inflated = 0;
  WalkTotals totals;
  const auto list = [&](SupportFileReader& reader, const RecordHeader& header,
                        const std::string& name_problem) {
    const InflateResult result = reader.InflateData(nullptr, UINT64_MAX);
    out << Printable(header.name) << "\t" << result.data_bytes << "\t" << result.inflated << "\t"
        << (result.status == InflateStatus::kOk            ? "adler-32 good"
            : result.status == InflateStatus::kBadChecksum ? "adler-32 BAD"
                                                           : "BAD: " + result.Describe());
    if (!name_problem.empty()) out << "; NAME REFUSED: " << name_problem;
    out << "\n";
    compressed += result.data_bytes;
    inflated += result.inflated;
    return ListProblem(name_problem, result);
  };
  if (!WalkRecords(path, os, err, list, ReportOn(err), &totals)) return kExitFailed;
  out << totals.records << " records, " << compressed << " bytes compressed, " << inflated
      << " bytes inflated\n";
  return ExitAfterWriting(out, err, totals.problems ? kExitFailed : kExitOk);
}

int VerifyCommand(const std::string& path, Platform& os, std::ostream& out,
                  std::ostream& err, ReadFormat format) {
  if (format == ReadFormat::kJson) return JsonCommand(path, os, out, err, VerifyProblem);
  WalkTotals totals;
  const auto verify = [](SupportFileReader& reader, const RecordHeader&,
                         const std::string& name_problem) {
    return VerifyProblem(name_problem, reader.InflateData(nullptr, UINT64_MAX));
  };
  if (!WalkRecords(path, os, err, verify, ReportOn(err), &totals)) return kExitFailed;
  if (totals.problems == 0)
    out << path << ": good, " << totals.records << " records\n";
  else
    out << path << ": BAD, " << totals.problems << " problems\n";
  return ExitAfterWriting(out, err, totals.problems ? kExitFailed : kExitOk);
}

int ExtractCommand(const std::string& path, const std::string& dir,
                   const ExtractOptions& options, Platform& os,
                   std::ostream& out, std::ostream& err) {
  // Said once, rather than for each record against its scratch file.
  const FileKind target = os.KindOfFile(dir);
  if (target != FileKind::kFolder) {
    err << "fardel-cli: cannot extract into " << dir << ": "
        << (target == FileKind::kNone ? "there is no such folder" : "it is not a folder") << "\n";
    return kExitFailed;
  }
  Extractor extractor(dir, options, os);
  uint32_t written = 0;
  WalkTotals totals;
  const auto extract = [&](SupportFileReader& reader, const RecordHeader& header,
                           const std::string& name_problem) {
    if (!name_problem.empty()) {
      // The data is still read through: where it is no zlib stream, reading
      // must stop here as it does for list and verify.
      const InflateResult result = reader.InflateData(nullptr, options.max_content);
      return Joined(name_problem + "; not extracted",
                    result.status == InflateStatus::kTooLarge ? "" : DataProblem(result));
    }
    const std::string problem = extractor.Extract(reader, header);
    if (problem.empty()) {
      out << header.name << "\n";
      ++written;
    }
    return problem;
  };
  if (!WalkRecords(path, os, err, extract, ReportOn(err), &totals)) return kExitFailed;
  out << written << " files extracted";
  if (totals.problems) out << ", " << totals.problems << " records not extracted";
  out << "\n";
  return ExitAfterWriting(out, err, totals.problems ? kExitFailed : kExitOk);
}

}  // namespace fardel
