// The walk over a support file's records that list, verify and extract
// share, and how its problems are put.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "platform.h"
#include "support_reader.h"

namespace fardel {

// "fardel-cli: FILE: record N at offset O (NAME): PROBLEM" on err, the file
// named as ShownPath shows path.
void ReportRecord(std::ostream& err, const std::string& path, const RecordHeader& header,
                  const std::string& problem);

// Two problems as one; either may be empty.
std::string Joined(const std::string& first, const std::string& second);

// What is wrong with a record's data, empty when nothing is.
std::string DataProblem(const InflateResult& result);

// A path as the messages show it: "-" is standard input.
std::string ShownPath(const std::string& path);

struct WalkTotals {
  uint32_t records = 0;
  uint32_t problems = 0;
  uint64_t bytes_read = 0;
  bool whole = false;        // read to its end, where no record was cut short
  bool output_gone = false;  // the reader of the output went away
  Access input_access;       // who may read and write the file walked, as opened
  // Why the file was not walked, as the plain form says it after
  // "fardel-cli: ": "FILE is a zip archive, not a support file: ...",
  // "cannot read FILE: ...".
  std::string refusal;
};

// How a walk ended.
enum class WalkEnd {
  kWalked,           // every record that could be found was read
  kNotOpened,        // the file could not be opened (the refusal says why)
  kNotASupportFile,  // it is plainly something else (the refusal says what)
  kOutputGone,       // stopped: the output's reader has gone
};

// What a command does with one record, given why extract refuses its name
// (empty when it does not): the problem with the record, empty if none.
using RecordAction = std::function<std::string(
    SupportFileReader& reader, const RecordHeader& header, const std::string& name_problem)>;

// Told of each problem with its record, once the walk is past the record
// (a problem that ends the walk may be the record's too, and is joined to
// it); header_read is false for the problem of a header that could not be
// read, which ended the walk.
using ProblemReport = std::function<void(const RecordHeader& header, const std::string& problem,
                                         bool header_read)>;

// Reports every problem of the file at path on err.
ProblemReport ReportOn(std::ostream& err, const std::string& path);

// Walks the records of the support file at path ("-": standard input),
// after making sure that it is no folder, archive or text. When output is
// given, the walk stops once output cannot be written because its reader
// has gone. A file that is empty is said so on err.
WalkEnd WalkRecords(const std::string& path, Platform& os, std::ostream& err,
                    const RecordAction& act, const ProblemReport& report, WalkTotals* totals,
                    std::ostream* output = nullptr);

}  // namespace fardel
