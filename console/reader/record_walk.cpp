#include "record_walk.h"

#include "exit_codes.h"
#include "printable.h"
#include "record_names.h"
#include "support_file_kind.h"

namespace fardel {
namespace {

// The reader's bytes, from a file the platform opened. Once a read has
// failed, none is tried again: what a later read gave might not follow what
// came before.
class FileSource final : public ByteSource {
 public:
  FileSource(Platform& os, File* file) : os_(os), file_(file) {}
  bool Read(unsigned char* data, size_t size, size_t* got) override {
    *got = 0;
    if (failed_) return false;
    failed_ = !os_.Read(file_, data, size, got, &failure_);
    return !failed_;
  }
  std::string ReadFailure() const override { return failure_; }
  // Whether a read failed, rather than met the end.
  bool failed() const { return failed_; }

 private:
  Platform& os_;
  File* file_;
  bool failed_ = false;
  std::string failure_;
};

// The first bytes of the source, all of them when it is shorter.
std::string FirstBytes(ByteSource& source) {
  std::string start(kKindBytes, '\0');
  size_t got = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&start[0]);
  for (size_t n; got < start.size() && source.Read(bytes + got, start.size() - got, &n) && n > 0;)
    got += n;
  start.resize(got);
  return start;
}

// A problem that the walk tells once it is past its record, since the
// problem that ends the walk may be that record's too.
class HeldProblem {
 public:
  HeldProblem(const ProblemReport& report, WalkTotals* totals) : report_(report), totals_(totals) {}
  void Hold(const RecordHeader& header, const std::string& problem) {
    header_ = header;
    problem_ = problem;
    held_ = true;
  }
  // The walk's last problem: joined to the held record's when it is about
  // that record, told after it otherwise.
  void End(const RecordHeader& header, const std::string& problem) {
    if (held_ && header.index == header_.index) {
      problem_ = Joined(problem_, problem);
      Tell();
      return;
    }
    Tell();
    if (problem.empty()) return;
    report_(header, problem, false);
    ++totals_->problems;
  }
  void Tell() {
    if (held_ && !problem_.empty()) {
      report_(header_, problem_, true);
      ++totals_->problems;
    }
    held_ = false;
  }

 private:
  const ProblemReport& report_;
  WalkTotals* totals_;
  RecordHeader header_;
  std::string problem_;
  bool held_ = false;
};

WalkEnd WalkFile(Platform& os, File* file, const std::string& path, std::ostream& err,
                 const RecordAction& act, const ProblemReport& report, WalkTotals* totals,
                 std::ostream* output) {
  FileSource source(os, file);
  std::string start = FirstBytes(source);
  // What bytes a failed read left are not judged: the failure is told.
  const std::string what = source.failed() ? "" : NotASupportFile(start);
  if (!what.empty()) {
    totals->refusal = ShownPath(path) + " is " + what;
    return WalkEnd::kNotASupportFile;
  }
  // A support file of no record, which is incomplete, said in its own words.
  if (start.empty() && !source.failed())
    err << "fardel-cli: " << Printable(ShownPath(path))
        << " is empty: it holds no record, as fardel makes it when it could pack none of the "
           "table files; ask the clerk to create it again and to tell which files fardel said "
           "are missing\n";
  SupportFileReader reader(source, std::move(start));
  RecordNames names;
  RecordHeader header;
  std::string problem;
  HeldProblem held(report, totals);
  while (reader.NextHeader(&header, &problem)) {
    held.Tell();
    ++totals->records;
    held.Hold(header, act(reader, header, names.Problem(header)));
    if (output && OutputGone(*output)) {
      totals->output_gone = true;
      return WalkEnd::kOutputGone;
    }
  }
  totals->bytes_read = reader.BytesRead();
  totals->whole = problem.empty() && !reader.ReadFailed();
  held.End(header, problem);
  return WalkEnd::kWalked;
}

}  // namespace

void ReportRecord(std::ostream& err, const std::string& path, const RecordHeader& header,
                  const std::string& problem) {
  err << "fardel-cli: " << Printable(ShownPath(path)) << ": record " << header.index
      << " at offset " << header.offset;
  if (!header.name.empty()) err << " (" << Printable(header.name) << ")";
  err << ": " << Printable(problem) << "\n";
}

std::string Joined(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + "; " + second;
}

std::string DataProblem(const InflateResult& result) {
  return result.status == InflateStatus::kOk ? "" : result.Describe();
}

std::string ShownPath(const std::string& path) { return path == "-" ? "standard input" : path; }

ProblemReport ReportOn(std::ostream& err, const std::string& path) {
  return [&err, path](const RecordHeader& header, const std::string& problem, bool) {
    ReportRecord(err, path, header, problem);
  };
}

WalkEnd WalkRecords(const std::string& path, Platform& os, std::ostream& err,
                    const RecordAction& act, const ProblemReport& report, WalkTotals* totals,
                    std::ostream* output) {
  if (path != "-" && os.KindOfFile(path) == FileKind::kFolder) {
    totals->refusal = path + " is a folder, not a support file: give the SupportFile.dat in it";
    return WalkEnd::kNotASupportFile;
  }
  std::string error;
  OpenFailure why = OpenFailure::kOther;
  FileHandle input(os, path == "-" ? os.Open(OpenFor::kStandardInput, Place(), &why, &error)
                                   : os.Open(OpenFor::kReadNamed, path, &why, &error));
  if (!input) {
    totals->refusal = "cannot read " + path + ": " + error;
    return WalkEnd::kNotOpened;
  }
  os.AccessOf(input.get(), &totals->input_access);
  return WalkFile(os, input.get(), path, err, act, report, totals, output);
}

}  // namespace fardel
