// The pack command: the run, with its progress on the console.
#include "commands.h"

#include <ostream>
#include <string>

#include "compressor.h"
#include "progress_line.h"
#include "support_run.h"
#include "tool_platform.h"

namespace fardel {
namespace {

// The run's window, drawn on the terminal.
class ConsoleWindow final : public SupportWindow {
 public:
  ConsoleWindow(std::ostream& progress, std::ostream& err)
      : progress_(progress), err_(err) {}

  void ShowMessage(const char* text, const char*) override { err_ << text << "\n"; }
  void SetDoneDirCaption(const char*) override {}
  void SetDonePanelVisible(bool) override {}
  void SetPackPanelVisible(bool) override {}
  void SetDBNameCaption(const char* text) override {
    if (shown_ != text) progress_ << "Compressing " << text << "\n";
    shown_ = text;
  }
  void RefreshPackPanel() override { progress_.flush(); }
  void SetAppCursor(int) override {}

 private:
  std::ostream& progress_;
  std::ostream& err_;
  std::string shown_;
};

class ConsoleProgress final : public PackListener {
 public:
  explicit ConsoleProgress(std::ostream& progress) : progress_(progress) {}
  void FilePacked(const PackedFile& file) override {
    progress_ << "  " << file.name << ": " << file.bytes_in << " -> "
              << file.bytes_out << " bytes" << (file.changed ? ", changed while it was packed" : "")
              << "\n";
  }
  void FileMissing(const MissingFile& file) override {
    progress_ << "  " << file.name << ": MISSING, " << file.reason << "\n";
  }

 private:
  std::ostream& progress_;
};

// The run with its progress: one line on a terminal, a line per table and
// per file elsewhere, none when quiet.
RunReport RunWithProgress(const std::string& chosen, const PackOptions& options, Platform& os,
                          std::ostream& progress, std::ostream& err) {
  if (options.terminal && !options.quiet) {
    ProgressLine line(os, progress, err, options.terminal_columns);
    return RunSupportFile(chosen, line, os, &line, options.jobs, options.mail_limit);
  }
  std::ostream discarded(nullptr);
  ConsoleWindow window(options.quiet ? discarded : progress, err);
  ConsoleProgress listener(progress);
  return RunSupportFile(chosen, window, os, options.quiet ? nullptr : &listener, options.jobs,
                        options.mail_limit);
}

}  // namespace

int PackCommand(const std::string& folder, const PackOptions& options, Platform& os,
                std::ostream& out, std::ostream& progress, std::ostream& err) {
  const std::string previous = CurrentDirectory();
  std::string error;
  if (!ChangeDirectory(folder, &error)) {
    if (NameMayHaveLostLetters(folder)) {
      err << kFolderNameUnusableMessage << "\n";
      return kExitFailed;
    }
    err << "fardel-cli: cannot open the folder " << folder << ": " << error << "\n";
    return kExitFailed;
  }
  // The run needs the folder's full path; an empty one would name the root.
  const std::string chosen = CurrentDirectory();
  if (chosen.empty()) {
    ChangeDirectory(previous, &error);
    err << "fardel-cli: cannot tell the full path of the folder " << folder << "\n";
    return kExitFailed;
  }
  const RunReport report = RunWithProgress(chosen, options, os, progress, err);
  ChangeDirectory(previous, &error);
  // A fault of the program's own deflate, which cost time but no data.
  if (const uint64_t remade = StreamsThatFailedTheirCheck())
    err << "fardel-cli: the stream of " << remade
        << " table files made on several threads did not check, and zlib made it again\n";

  switch (report.outcome) {
    case RunOutcome::kFolderPathTooLong:
    case RunOutcome::kFolderNameUnusable:
    case RunOutcome::kNotVelmora:
    case RunOutcome::kIniNotAFile:
    case RunOutcome::kIniTooLarge:
    case RunOutcome::kNoDatabase:
    case RunOutcome::kDatabaseUnreadable:
    case RunOutcome::kOutputFailed:
      return kExitFailed;
    case RunOutcome::kCompleted:
    case RunOutcome::kCompletedWithMissing:
    case RunOutcome::kCompletedNoTableFiles:
      break;
  }
  out << "The upload file is " << report.output_path << ": " << report.records
      << " records, " << report.bytes << " bytes.\n";
  if (report.outcome == RunOutcome::kCompletedWithMissing)
    out << report.missing.size() << " files are missing from it.\n";
  return ExitAfterWriting(out, err,
                          report.outcome == RunOutcome::kCompleted ? kExitOk : kExitMissing);
}

}  // namespace fardel
