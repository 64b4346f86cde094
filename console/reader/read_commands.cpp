// The commands that list and verify support files, as text or as JSON.
#include "read_commands.h"

#include "counted.h"
#include "exit_codes.h"
#include "json_listing.h"
#include "list_lines.h"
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

// The exit code of one file that was walked. A shop may have no file of a
// table, so an intact file is done; one with no table file at all is never
// what the desk was meant to get.
int WalkedExit(const WalkTotals& totals, const TableCoverage& coverage, bool all_tables) {
  if (totals.problems) return kExitFailed;
  if (coverage.Complete()) return kExitOk;
  const bool no_table = coverage.MissingTables().size() == kTableCount;
  return all_tables || no_table ? kExitIncomplete : kExitOk;
}

int EndedExit(WalkEnd end) {
  switch (end) {
    case WalkEnd::kNotASupportFile: return kExitNotASupportFile;
    case WalkEnd::kOutputGone: return kExitOutputGone;
    default: return kExitFailed;
  }
}

// What stopped the walk of path, on err, as the plain form says it.
int Ended(WalkEnd end, const WalkTotals& totals, std::ostream& err) {
  if (!totals.refusal.empty()) err << "fardel-cli: " << Printable(totals.refusal) << "\n";
  return EndedExit(end);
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

// Whether the record's data and name passed: good, a refused name, damage.
const char* CheckText(const std::string& name_problem, const InflateResult& result) {
  if (result.status != InflateStatus::kOk) return "BAD";
  return name_problem.empty() ? "good" : "NAME REFUSED";
}

// The file's size only when it was read to its end; otherwise how far.
void WriteTotals(std::ostream& out, const Lines& lines, const WalkTotals& totals,
                 uint64_t inflated, uint64_t compressed) {
  out << Counted(totals.records, "record") << ": " << lines.Size(inflated) << " inflated, "
      << lines.Size(compressed) << " compressed; ";
  if (totals.whole)
    out << "the file is " << lines.Size(totals.bytes_read) << "\n";
  else
    out << "reading stopped after " << Counted(totals.bytes_read, "byte") << "\n";
}

int ListText(const std::string& path, Platform& os, std::ostream& out, std::ostream& err,
             const ReadOptions& options) {
  uint64_t compressed = 0, inflated = 0;
  WalkTotals totals;
  TableCoverage coverage;
  Lines lines(out, {options.terminal, options.columns, options.human_readable});
  const auto list = [&](SupportFileReader& reader, const RecordHeader& header,
                        const std::string& name_problem) {
    const InflateResult result = reader.InflateData(nullptr, UINT64_MAX);
    lines.Row(result.inflated, result.data_bytes, CheckText(name_problem, result),
              Printable(header.name));
    compressed += result.data_bytes;
    inflated += result.inflated;
    coverage.Add(header.name);
    return ListProblem(name_problem, result);
  };
  const WalkEnd end = WalkRecords(path, os, err, list, ReportOn(err, path), &totals, &out);
  if (end != WalkEnd::kWalked) return Ended(end, totals, err);
  WriteTotals(out, lines, totals, inflated, compressed);
  WriteCoverage(out, coverage, true);
  return WalkedExit(totals, coverage, options.all_tables);
}

int VerifyText(const std::string& path, Platform& os, std::ostream& out, std::ostream& err,
               const ReadOptions& options) {
  WalkTotals totals;
  TableCoverage coverage;
  const auto verify = [&coverage](SupportFileReader& reader, const RecordHeader& header,
                                  const std::string& name_problem) {
    coverage.Add(header.name);
    return VerifyProblem(name_problem, reader.InflateData(nullptr, UINT64_MAX));
  };
  const WalkEnd end = WalkRecords(path, os, err, verify, ReportOn(err, path), &totals);
  if (end != WalkEnd::kWalked) return Ended(end, totals, err);
  const int code = WalkedExit(totals, coverage, options.all_tables);
  if (options.quiet) return code;
  out << Printable(ShownPath(path));
  if (totals.problems) {
    out << ": BAD, " << Counted(totals.problems, "problem") << "\n";
    return code;
  }
  out << (coverage.Complete() ? ": good, " : ": good but incomplete, ")
      << Counted(totals.records, "record") << "\n";
  if (!coverage.Complete()) WriteCoverage(out, coverage, true);
  return code;
}

// One file's document, indented as an element of an array when several;
// *any tells whether a document came before it. A file that was not walked
// has a document that says why.
int Json(const std::string& path, Platform& os, std::ostream& out, std::ostream& err,
         ProblemText problem_text, const ReadOptions& options, bool several, bool* any) {
  JsonListing listing(out, path, several ? "  " : "", *any ? ",\n  " : "");
  *any = true;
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
                          bool header_read) { listing.Report(header, problem, header_read); };
  const WalkEnd end = WalkRecords(path, os, err, add, report, &totals, &out);
  switch (end) {
    case WalkEnd::kWalked:
      listing.Finish(totals, coverage);
      return WalkedExit(totals, coverage, options.all_tables);
    case WalkEnd::kOutputGone: return kExitOutputGone;
    default:
      listing.Refused(totals.refusal, end == WalkEnd::kNotASupportFile);
      return EndedExit(end);
  }
}

// A document per file; an array of them, one a file in their order, when
// there are several.
int JsonCommand(const std::vector<std::string>& paths, Platform& os, std::ostream& out,
                std::ostream& err, ProblemText problem_text, const ReadOptions& options) {
  const bool several = paths.size() > 1;
  int code = kExitOk;
  bool any = false;
  if (several) out << "[\n  ";
  for (const std::string& path : paths) {
    code = WorseExit(code, Json(path, os, out, err, problem_text, options, several, &any));
    if (code == kExitOutputGone) return code;
  }
  out << (several ? "\n]\n" : "\n");
  return ExitAfterReading(out, err, code);
}

using TextCommand = int (*)(const std::string& path, Platform& os, std::ostream& out,
                            std::ostream& err, const ReadOptions& options);

// Each file in turn; several lists are headed by their file's name.
int EachFile(const std::vector<std::string>& paths, Platform& os, std::ostream& out,
             std::ostream& err, const ReadOptions& options, TextCommand command, bool headed) {
  int code = kExitOk;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (headed && paths.size() > 1)
      out << (i ? "\n" : "") << Printable(ShownPath(paths[i])) << ":\n";
    code = WorseExit(code, command(paths[i], os, out, err, options));
    if (code == kExitOutputGone) break;
  }
  return ExitAfterReading(out, err, code);
}

}  // namespace

int ListCommand(const std::vector<std::string>& paths, Platform& os, std::ostream& out,
                std::ostream& err, const ReadOptions& options) {
  if (options.format == ReadFormat::kJson)
    return JsonCommand(paths, os, out, err, ListProblem, options);
  return EachFile(paths, os, out, err, options, ListText, true);
}

int VerifyCommand(const std::vector<std::string>& paths, Platform& os, std::ostream& out,
                  std::ostream& err, const ReadOptions& options) {
  if (options.format == ReadFormat::kJson)
    return JsonCommand(paths, os, out, err, VerifyProblem, options);
  return EachFile(paths, os, out, err, options, VerifyText, false);
}

}  // namespace fardel
