// The commands that list and verify support files, as text or as JSON.
#include "read_commands.h"

#include <iomanip>

#include "counted.h"
#include "exit_codes.h"
#include "json_listing.h"
#include "printable.h"
#include "record_names.h"
#include "record_walk.h"
#include "table_catalogue.h"
#include "table_coverage.h"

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

// The exit code of one file that was walked.
int WalkedExit(const WalkTotals& totals, const TableCoverage& coverage) {
  if (totals.problems) return kExitFailed;
  return coverage.Complete() ? kExitOk : kExitIncomplete;
}

int EndedExit(WalkEnd end) {
  switch (end) {
    case WalkEnd::kNotASupportFile: return kExitNotASupportFile;
    case WalkEnd::kOutputGone: return kExitOutputGone;
    default: return kExitFailed;
  }
}

// The names, the first few of many and how many more.
std::string CommaSeparated(const std::vector<std::string>& names) {
  constexpr size_t kMostShown = 20;
  std::string text;
  for (size_t i = 0; i < names.size() && i < kMostShown; ++i)
    text += (i ? ", " : "") + Printable(names[i]);
  if (names.size() > kMostShown) text += " and " + std::to_string(names.size() - kMostShown) + " more";
  return text;
}

// "tables: 14 of 16 have files; none of Cust, Sched", then a line per table
// that has files, with their names.
void WriteCoverage(std::ostream& out, const TableCoverage& coverage, bool per_table) {
  const std::vector<std::string> missing = coverage.MissingTables();
  if (missing.empty())
    out << "tables: all " << kTableCount << " have files\n";
  else
    out << "tables: " << kTableCount - missing.size() << " of " << kTableCount
        << " have files; no file of " << CommaSeparated(missing) << "\n";
  if (!per_table) return;
  for (size_t t = 0; t < kTableCount; ++t)
    if (!coverage.FilesOf(t).empty())
      out << "  " << kTables[t].base_name << ": " << CommaSeparated(coverage.FilesOf(t)) << "\n";
  if (!coverage.Others().empty())
    out << "  of no table: " << CommaSeparated(coverage.Others()) << "\n";
}

// list's lines: a header row and aligned columns on a terminal, columns
// split by tabs for a pipe. The sizes come as pack prints them, inflated
// first; the name last, as it may hold anything.
class Lines {
 public:
  Lines(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {
    if (terminal_) Row("INFLATED", "COMPRESSED", "CHECK", "NAME");
  }
  void Row(const std::string& inflated, const std::string& compressed, const char* check,
           const std::string& name) {
    if (terminal_)
      out_ << std::setw(12) << inflated << std::setw(12) << compressed << "  " << std::left
           << std::setw(14) << check << std::right << name << "\n";
    else
      out_ << inflated << "\t" << compressed << "\t" << check << "\t" << name << "\n";
  }

 private:
  std::ostream& out_;
  const bool terminal_;
};

// Whether the record's data and name passed: good, a refused name, damage.
const char* CheckText(const std::string& name_problem, const InflateResult& result) {
  if (result.status != InflateStatus::kOk) return "BAD";
  return name_problem.empty() ? "good" : "NAME REFUSED";
}

void WriteTotals(std::ostream& out, const WalkTotals& totals, uint64_t inflated,
                 uint64_t compressed) {
  out << Counted(totals.records, "record") << ": " << Counted(inflated, "byte") << " inflated, "
      << Counted(compressed, "byte") << " compressed; ";
  if (totals.whole)
    out << "the file is " << Counted(totals.bytes_read, "byte") << "\n";
  else
    out << "reading stopped after " << Counted(totals.bytes_read, "byte") << "\n";
}

int ListText(const std::string& path, Platform& os, std::ostream& out, std::ostream& err,
             bool terminal) {
  uint64_t compressed = 0, inflated = 0;
  WalkTotals totals;
  TableCoverage coverage;
  Lines lines(out, terminal);
  const auto list = [&](SupportFileReader& reader, const RecordHeader& header,
                        const std::string& name_problem) {
    const InflateResult result = reader.InflateData(nullptr, UINT64_MAX);
    lines.Row(std::to_string(result.inflated), std::to_string(result.data_bytes),
              CheckText(name_problem, result), Printable(header.name));
    compressed += result.data_bytes;
    inflated += result.inflated;
    coverage.Add(header.name);
    return ListProblem(name_problem, result);
  };
  const WalkEnd end = WalkRecords(path, os, err, list, ReportOn(err), &totals, &out);
  if (end != WalkEnd::kWalked) return EndedExit(end);
  WriteTotals(out, totals, inflated, compressed);
  WriteCoverage(out, coverage, true);
  return WalkedExit(totals, coverage);
}

int VerifyText(const std::string& path, Platform& os, std::ostream& out, std::ostream& err) {
  WalkTotals totals;
  TableCoverage coverage;
  const auto verify = [&coverage](SupportFileReader& reader, const RecordHeader& header,
                                  const std::string& name_problem) {
    coverage.Add(header.name);
    return VerifyProblem(name_problem, reader.InflateData(nullptr, UINT64_MAX));
  };
  const WalkEnd end = WalkRecords(path, os, err, verify, ReportOn(err), &totals);
  if (end != WalkEnd::kWalked) return EndedExit(end);
  out << Printable(ShownPath(path));
  if (totals.problems) {
    out << ": BAD, " << Counted(totals.problems, "problem") << "\n";
    return kExitFailed;
  }
  out << (coverage.Complete() ? ": good, " : ": good but incomplete, ")
      << Counted(totals.records, "record") << "\n";
  if (!coverage.Complete()) WriteCoverage(out, coverage, true);
  return WalkedExit(totals, coverage);
}

// One file's document, indented as an element of an array when several;
// *any tells whether a document came before it, and then whether this one
// did.
int Json(const std::string& path, Platform& os, std::ostream& out, std::ostream& err,
         ProblemText problem_text, bool several, bool* any) {
  JsonListing listing(out, path, several ? "  " : "", *any ? ",\n  " : "");
  WalkTotals totals;
  TableCoverage coverage;
  const auto add = [&](SupportFileReader& reader, const RecordHeader& header,
                       const std::string& name_problem) {
    const InflateResult result = reader.InflateData(nullptr, UINT64_MAX);
    const std::string problem = problem_text(name_problem, result);
    coverage.Add(header.name);
    listing.Add(header, result, problem);
    return problem;
  };
  const auto report = [&](const RecordHeader& header, const std::string& problem,
                          bool header_read) {
    if (!header_read) listing.AddUnreadable(header, problem);
  };
  const WalkEnd end = WalkRecords(path, os, err, add, report, &totals, &out);
  if (end == WalkEnd::kWalked) listing.Finish(totals, coverage);
  *any = *any || listing.started();
  return end == WalkEnd::kWalked ? WalkedExit(totals, coverage) : EndedExit(end);
}

// A document per file; an array of them when there are several. A file
// that cannot be read or is no support file has none: its message is on
// err.
int JsonCommand(const std::vector<std::string>& paths, Platform& os, std::ostream& out,
                std::ostream& err, ProblemText problem_text) {
  const bool several = paths.size() > 1;
  int code = kExitOk;
  bool any = false;
  if (several) out << "[\n  ";
  for (const std::string& path : paths) {
    code = WorseExit(code, Json(path, os, out, err, problem_text, several, &any));
    if (code == kExitOutputGone) return code;
  }
  if (any || several) out << (several ? "\n]\n" : "\n");
  return ExitAfterReading(out, err, code);
}

using TextCommand = int (*)(const std::string& path, Platform& os, std::ostream& out,
                            std::ostream& err, bool terminal);

int VerifyTextCommand(const std::string& path, Platform& os, std::ostream& out, std::ostream& err,
                      bool) {
  return VerifyText(path, os, out, err);
}

// Each file in turn; several lists are headed by their file's name.
int EachFile(const std::vector<std::string>& paths, Platform& os, std::ostream& out,
             std::ostream& err, bool terminal, TextCommand command, bool headed) {
  int code = kExitOk;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (headed && paths.size() > 1)
      out << (i ? "\n" : "") << Printable(ShownPath(paths[i])) << ":\n";
    code = WorseExit(code, command(paths[i], os, out, err, terminal));
    if (code == kExitOutputGone) break;
  }
  return ExitAfterReading(out, err, code);
}

}  // namespace

int ListCommand(const std::vector<std::string>& paths, Platform& os, std::ostream& out,
                std::ostream& err, const ReadOptions& options) {
  if (options.format == ReadFormat::kJson) return JsonCommand(paths, os, out, err, ListProblem);
  return EachFile(paths, os, out, err, options.terminal, ListText, true);
}

int VerifyCommand(const std::vector<std::string>& paths, Platform& os, std::ostream& out,
                  std::ostream& err, const ReadOptions& options) {
  if (options.format == ReadFormat::kJson) return JsonCommand(paths, os, out, err, VerifyProblem);
  return EachFile(paths, os, out, err, false, VerifyTextCommand, false);
}

}  // namespace fardel
