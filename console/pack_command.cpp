// The pack command: the run, with its progress on the console.
#include "commands.h"

#include <ostream>
#include <string>

#include "chosen_folder.h"
#include "compressor.h"
#include "progress_line.h"
#include "record_names.h"
#include "run_texts.h"
#include "support_run.h"
#include "tool_platform.h"

namespace fardel {
namespace {

// The run's events as lines: a line per table (one for tables that share
// a description) and, but when quiet, a line per file; the message at the
// end on err.
class ConsoleLines final : public RunEvents {
 public:
  // progress is null when quiet.
  ConsoleLines(std::ostream* progress, std::ostream& err) : progress_(progress), err_(err) {}

  void TableStarted(size_t, const char* description) override {
    if (!progress_) return;
    if (shown_ != description) *progress_ << "Compressing " << description << "\n";
    shown_ = description;
    progress_->flush();
  }
  void FilePacked(const PackedFile& file) override {
    if (!progress_) return;
    *progress_ << "  " << Printable(file.name) << ": " << file.bytes_in << " -> " << file.bytes_out
               << " bytes" << (file.changed ? ", changed while it was packed" : "") << "\n";
  }
  void FileMissing(const MissingFile& file) override {
    if (progress_)
      *progress_ << "  " << Printable(file.name) << ": MISSING, " << Printable(file.reason) << "\n";
  }
  void RunEnded(const RunReport&, const std::string& message) override {
    if (!message.empty()) err_ << PrintableLines(message) << "\n";
  }

 private:
  std::ostream* const progress_;
  std::ostream& err_;
  std::string shown_;  // the last description written
};

// The run with its progress: one line on a terminal, a line per table and
// per file elsewhere, none when quiet.
RunReport RunWithProgress(const ChosenFolder& chosen, const PackOptions& options, Platform& os,
                          std::ostream& progress, std::ostream& err) {
  if (options.terminal && !options.quiet) {
    ProgressLine line(progress, err, options.terminal_columns);
    return RunSupportFile(chosen, line, os, options.jobs, options.mail_limit);
  }
  ConsoleLines lines(options.quiet ? nullptr : &progress, err);
  return RunSupportFile(chosen, lines, os, options.jobs, options.mail_limit);
}

// Tells on err why the folder was not entered; false when it was.
bool ToldWhyNotEntered(const ChosenFolder& chosen, const std::string& folder, std::ostream& err) {
  if (chosen.entered()) return false;
  const Result& result = chosen.result();
  if (result.code == Fault::kNoFullPath)
    err << "fardel-cli: cannot tell the full path of the folder " << Printable(folder) << "\n";
  else if (NameMayHaveLostLetters(folder))
    err << kFolderNameUnusableMessage << "\n";
  else
    err << "fardel-cli: cannot open the folder " << Printable(folder) << ": " << Printable(result.detail)
        << "\n";
  return true;
}

}  // namespace

int PackCommand(const std::string& folder, const PackOptions& options, Platform& os,
                std::ostream& out, std::ostream& progress, std::ostream& err) {
  RunReport report;
  {
    const ChosenFolder chosen(os, folder);
    if (ToldWhyNotEntered(chosen, folder, err)) return kExitFailed;
    report = RunWithProgress(chosen, options, os, progress, err);
  }
  // A fault of the program's own deflate, or a want of memory, which cost
  // time but no data.
  if (report.remade_by_zlib)
    err << "fardel-cli: the stream of " << report.remade_by_zlib
        << " table files made by the program's deflate did not check or found no memory,"
           " and zlib made it again\n";

  if (!MadeSupportFile(report.outcome)) return kExitFailed;
  out << "The upload file is " << Printable(report.output_path) << ": " << report.records
      << " records, " << report.bytes << " bytes.\n";
  if (report.outcome == RunOutcome::kCompletedWithMissing)
    out << report.missing.size() << " files are missing from it.\n";
  return ExitAfterWriting(out, err,
                          report.outcome == RunOutcome::kCompleted ? kExitOk : kExitMissing);
}

}  // namespace fardel
