#include "record_walk.h"

#include "exit_codes.h"
#include "printable.h"
#include "record_names.h"
#include "support_file_kind.h"

namespace fardel {
namespace {

// The reader's bytes, from a file the platform opened.
class FileSource final : public ByteSource {
 public:
  FileSource(Platform& os, File* file) : os_(os), file_(file) {}
  bool Read(unsigned char* data, size_t size, size_t* got) override {
    std::string ignored;
    if (os_.Read(file_, data, size, got, &ignored)) return true;
    failed_ = true;
    return false;
  }
  // Whether a read failed, rather than met the end.
  bool failed() const { return failed_; }

 private:
  Platform& os_;
  File* file_;
  bool failed_ = false;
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

// Tells on err what the file is when it is plainly no support file.
bool ToldNotASupportFile(const std::string& path, const std::string& start, std::ostream& err) {
  const std::string what = NotASupportFile(start);
  if (what.empty()) return false;
  err << "fardel-cli: " << Printable(ShownPath(path)) << " is " << what << "\n";
  return true;
}

WalkEnd WalkFile(Platform& os, File* file, const std::string& path, std::ostream& err,
                 const RecordAction& act, const ProblemReport& report, WalkTotals* totals,
                 std::ostream* output) {
  FileSource source(os, file);
  std::string start = FirstBytes(source);
  if (ToldNotASupportFile(path, start, err)) return WalkEnd::kNotASupportFile;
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
  while (reader.NextHeader(&header, &problem)) {
    ++totals->records;
    const std::string record_problem = act(reader, header, names.Problem(header));
    if (!record_problem.empty()) {
      report(header, record_problem, true);
      ++totals->problems;
    }
    if (output && OutputGone(*output)) {
      totals->output_gone = true;
      return WalkEnd::kOutputGone;
    }
  }
  totals->bytes_read = reader.BytesRead();
  totals->whole = problem.empty();
  if (!problem.empty()) {
    report(header, problem, false);
    ++totals->problems;
  }
  return WalkEnd::kWalked;
}

}  // namespace

void ReportRecord(std::ostream& err, const RecordHeader& header,
                  const std::string& problem) {
  err << "record " << header.index << " at offset " << header.offset;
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

ProblemReport ReportOn(std::ostream& err) {
  return [&err](const RecordHeader& header, const std::string& problem, bool) {
    ReportRecord(err, header, problem);
  };
}

WalkEnd WalkRecords(const std::string& path, Platform& os, std::ostream& err,
                    const RecordAction& act, const ProblemReport& report, WalkTotals* totals,
                    std::ostream* output) {
  if (path != "-" && os.KindOfFile(path) == FileKind::kFolder) {
    err << "fardel-cli: " << Printable(path)
        << " is a folder, not a support file: give the SupportFile.dat in it\n";
    return WalkEnd::kNotASupportFile;
  }
  std::string error;
  FileHandle input(os, path == "-" ? os.OpenStandardInput(&error)
                                   : os.OpenNamedInput(path, &error));
  if (!input) {
    err << "fardel-cli: cannot read " << Printable(path) << ": " << Printable(error) << "\n";
    return WalkEnd::kNotOpened;
  }
  return WalkFile(os, input.get(), path, err, act, report, totals, output);
}

}  // namespace fardel
