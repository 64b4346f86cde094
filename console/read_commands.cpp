// The commands that list and verify a support file, as text or as JSON.
#include "commands.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "record_names.h"
#include "record_walk.h"

namespace fardel {
namespace {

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
    if (!name_problem.empty()) out << "; NAME REFUSED: " << Printable(name_problem);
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
    out << Printable(path) << ": good, " << totals.records << " records\n";
  else
    out << Printable(path) << ": BAD, " << totals.problems << " problems\n";
  return ExitAfterWriting(out, err, totals.problems ? kExitFailed : kExitOk);
}

}  // namespace fardel
