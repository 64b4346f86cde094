/*
 * Walks a support file's records for the commands that read it, putting every problem on err.
 * WalkRecords refuses a folder or a file it cannot open, or hands standard input straight on;
 * WalkFile then reads the first bytes, refuses a file that is plainly something else, and gives
 * those bytes to SupportFileReader so they are not read twice. Each header is passed to act with
 * the verdict of RecordNames, and each non-empty problem goes to report and is counted in totals.
 * The walk stops early once the output's reader has gone.
 */
#include "record_walk.h"

#include <cerrno>

#include "record_names.h"
#include "std_streams.h"
#include "support_file_kind.h"
#include "tool_platform.h"

namespace fardel {
namespace {

// The first bytes of file, all of them when it is shorter.
std::string FirstBytes(FILE* file) {
  // Reads until kKindBytes are gathered or fread gives 0 at end or error; a 10-byte file leaves
  // start 10 bytes long.
  std::string start(kKindBytes, '\0');
  size_t got = 0;
  for (size_t n; got < start.size() && (n = fread(&start[got], 1, start.size() - got, file)) > 0;)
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

WalkEnd WalkFile(FILE* file, const std::string& path, std::ostream& err, const RecordAction& act,
                 const ProblemReport& report, WalkTotals* totals, std::ostream* output) {
  std::string start = FirstBytes(file);
  if (ToldNotASupportFile(path, start, err)) return WalkEnd::kNotASupportFile;
  // A support file of no record, which is incomplete, said in its own words.
  if (start.empty() && !ferror(file))
    err << "fardel-cli: " << Printable(ShownPath(path))
        << " is empty: it holds no record, as fardel makes it when the database folder holds no "
           "table file; ask the clerk to check the Database line of Velmora.Ini and create it "
           "again\n";
  SupportFileReader reader(file, std::move(start));
  RecordNames names;
  RecordHeader header;
  std::string problem;
  // NextHeader returns false both at the clean end and on a header it cannot read; problem is
  // empty only in the first case.
  while (reader.NextHeader(&header, &problem)) {
    ++totals->records;
    // Problem is asked for every record, so each safe name is kept for the duplicate check of
    // later records, whatever act does with the verdict.
    const std::string record_problem = act(reader, header, names.Problem(header));
    if (!record_problem.empty()) {
      report(header, record_problem, true);
      ++totals->problems;
    }
    // Checked after each record, so a closed pipe ends the walk instead of reading the rest.
    if (output && OutputGone(*output)) {
      totals->output_gone = true;
      return WalkEnd::kOutputGone;
    }
  }
  totals->bytes_read = reader.BytesRead();
  // The failing header is reported with header_read false, since its fields may be only partly
  // read.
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

// Counted(1, "record") gives "1 record"; Counted(0, "record") and Counted(3, "record") give "0
// records" and "3 records".
std::string Counted(uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string ShownPath(const std::string& path) { return path == "-" ? "standard input" : path; }

ProblemReport ReportOn(std::ostream& err) {
  return [&err](const RecordHeader& header, const std::string& problem, bool) {
    ReportRecord(err, header, problem);
  };
}

// Relies on errno as the failed write left it, so it must be asked right after writing, before
// another call changes errno.
bool OutputGone(std::ostream& out) { return !out && ReaderHasGone(errno); }

WalkEnd WalkRecords(const std::string& path, Platform& os, std::ostream& err,
                    const RecordAction& act, const ProblemReport& report, WalkTotals* totals,
                    std::ostream* output) {
  // Standard input gets no folder check and cannot fail to open here.
  if (path == "-") return WalkFile(BinaryStandardInput(), path, err, act, report, totals, output);
  if (os.KindOfFile(path) == FileKind::kFolder) {
    err << "fardel-cli: " << Printable(path)
        << " is a folder, not a support file: give the SupportFile.dat in it\n";
    return WalkEnd::kNotASupportFile;
  }
  std::string error;
  Stream input(os, os.OpenNamedInput(path, &error));
  if (!input) {
    err << "fardel-cli: cannot read " << Printable(path) << ": " << Printable(error) << "\n";
    return WalkEnd::kNotOpened;
  }
  return WalkFile(input.file(), path, err, act, report, totals, output);
}

}  // namespace fardel
