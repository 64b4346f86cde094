// The pack command: the run, with its progress on the console.
#include "commands.h"

#include <ostream>
#include <string>

#include "compressor.h"
#include "progress_line.h"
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
    *progress_ << "  " << file.name << ": " << file.bytes_in << " -> " << file.bytes_out
               << " bytes" << (file.changed ? ", changed while it was packed" : "") << "\n";
  }
  void FileMissing(const MissingFile& file) override {
    if (progress_) *progress_ << "  " << file.name << ": MISSING, " << file.reason << "\n";
  }
  void RunEnded(const RunReport&, const std::string& message) override {
    if (!message.empty()) err_ << message << "\n";
  }

 private:
  std::ostream* const progress_;
  std::ostream& err_;
  std::string shown_;  // the last description written
};

// The run with its progress: one line on a terminal, a line per table and
// per file elsewhere, none when quiet.
RunReport RunWithProgress(const std::string& folder, const PackOptions& options, Platform& os,
                          std::ostream& progress, std::ostream& err) {
  const RunSettings settings{options.jobs, options.mail_limit};
  if (options.terminal && !options.quiet) {
    ProgressLine line(progress, err, options.terminal_columns);
    return RunSupportFile(folder, settings, line, os);
  }
  ConsoleLines lines(options.quiet ? nullptr : &progress, err);
  return RunSupportFile(folder, settings, lines, os);
}

}  // namespace

int PackCommand(const std::string& folder, const PackOptions& options, Platform& os,
                std::ostream& out, std::ostream& progress, std::ostream& err) {
  const RunReport report = RunWithProgress(folder, options, os, progress, err);
  // A fault of the program's own deflate, which cost time but no data.
  if (const uint64_t remade = StreamsThatFailedTheirCheck())
    err << "fardel-cli: the stream of " << remade
        << " table files made on several threads did not check, and zlib made it again\n";

  if (!MadeSupportFile(report.outcome)) return kExitFailed;
  out << "The upload file is " << report.output_path << ": " << report.records
      << " records, " << report.bytes << " bytes.\n";
  if (report.outcome == RunOutcome::kCompletedWithMissing)
    out << report.missing.size() << " files are missing from it.\n";
  return ExitAfterWriting(out, err,
                          report.outcome == RunOutcome::kCompleted ? kExitOk : kExitMissing);
}

}  // namespace fardel
