#include "record_walk.h"

#include "record_names.h"
#include "tool_platform.h"

namespace fardel {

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

ProblemReport ReportOn(std::ostream& err) {
  return [&err](const RecordHeader& header, const std::string& problem, bool) {
    ReportRecord(err, header, problem);
  };
}

bool WalkRecords(const std::string& path, Platform& os, std::ostream& err,
                 const RecordAction& act, const ProblemReport& report, WalkTotals* totals) {
  std::string error;
  Stream input(os, os.OpenNamedInput(path, &error));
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

}  // namespace fardel
