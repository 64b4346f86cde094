// The pack command: the run, with its progress on the console.
#include "pack_command.h"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>

#include "counted.h"
#include "exit_codes.h"
#include "pack_words.h"
#include "printable.h"
#include "progress_line.h"
#include "run_texts.h"
#include "support_run.h"

namespace fardel {
namespace {

// The run's events as lines: a line per table (one for tables that share
// a description) and, but when quiet, a line per file.
class ConsoleLines final : public RunEvents {
 public:
  // progress is null when quiet.
  explicit ConsoleLines(std::ostream* progress) : progress_(progress) {}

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
      *progress_ << "  " << Printable(file.name) << ": MISSING, "
                 << Printable(MissingReason(file)) << "\n";
  }

 private:
  std::ostream* const progress_;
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
  ConsoleLines lines(options.quiet ? nullptr : &progress);
  return RunSupportFile(folder, settings, lines, os);
}

std::string Elapsed(std::chrono::steady_clock::duration duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

// "(12.5% of 40000 bytes), made in 0:03": the support file's size against
// the table files'.
std::string RatioAndTime(uint64_t bytes_out, uint64_t bytes_in,
                         std::chrono::steady_clock::duration duration) {
  std::string text;
  if (bytes_in > 0) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.1f%%", 100.0 * static_cast<double>(bytes_out) /
                                                     static_cast<double>(bytes_in));
    text = std::string(" (") + ratio + " of " + Counted(bytes_in, "byte") + ")";
  }
  return text + ", made in " + Elapsed(duration);
}

}  // namespace

int PackCommand(const std::string& folder, const PackOptions& options, Platform& os,
                std::ostream& out, std::ostream& progress, std::ostream& err) {
  const auto start = std::chrono::steady_clock::now();
  const RunReport report = RunWithProgress(folder, options, os, progress, err);
  const std::string told = PackEndText(report);
  if (!told.empty()) err << PrintableLines(told) << "\n";
  // A fault of the program's own deflate, which cost time but no data; a
  // stream made again for a want of memory arrived as any other and is not
  // told.
  if (report.failed_checks)
    err << "fardel-cli: the stream of " << Counted(report.failed_checks, "table file")
        << " made by the program's deflate did not check, and zlib made it again\n";

  if (report.outcome == RunOutcome::kNoTableFiles) return kExitNoTableFiles;
  if (!MadeSupportFile(report.outcome)) return kExitFailed;
  out << "The upload file is " << Printable(report.output_path) << ": "
      << Counted(report.records, "record") << ", " << Counted(report.bytes, "byte")
      << RatioAndTime(report.bytes, report.bytes_read, std::chrono::steady_clock::now() - start)
      << ".\n";
  if (report.outcome == RunOutcome::kCompletedWithMissing)
    out << (report.missing.size() == 1 ? "1 file is" : std::to_string(report.missing.size()) +
                                                           " files are")
        << " missing from it.\n";
  return ExitAfterWriting(out, err,
                          report.outcome == RunOutcome::kCompleted ? kExitOk : kExitMissing);
}

}  // namespace fardel
