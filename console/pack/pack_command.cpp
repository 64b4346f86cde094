// The pack command: the run, with its progress on the console.
#include "pack_command.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "counted.h"
#include "exit_codes.h"
#include "printable.h"
#include "progress_line.h"
#include "run_texts.h"
#include "support_run.h"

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

// A path as the console's messages name it, where the window's speak of
// the folder the user selected.
std::string FolderWords(const std::string& folder, bool capital) {
  if (folder == ".") return capital ? "The current folder" : "the current folder";
  return (capital ? "The folder " : "the folder ") + folder;
}

bool StartsAPath(const std::string& text, size_t at) {
  return at < text.size() && (text[at] == '/' || text[at] == '\\' ||
                              (at + 1 < text.size() && text[at + 1] == ':'));
}

// The run's message in the console's words: after the tool's name, and with
// the folder named as the command line gave it. The window keeps its texts.
std::string ConsoleWords(const std::string& message, const std::string& folder) {
  std::string text = message;
  for (const char* selected : {"the selected folder", "The selected folder"}) {
    const size_t length = std::strlen(selected);
    for (size_t at; (at = text.find(selected)) != std::string::npos;) {
      const bool capital = selected[0] == 'T';
      // A text that names the path itself needs only the word dropped.
      text.replace(at, length, StartsAPath(text, at + length + 1)
                                   ? (capital ? "The folder" : "the folder")
                                   : FolderWords(folder, capital));
    }
  }
  return "fardel-cli: " + text;
}

// The run's events as the console shows them, and the bytes of the table
// files packed, for the closing line's ratio.
class CountingEvents final : public RunEvents {
 public:
  CountingEvents(RunEvents& shown, const std::string& folder) : shown_(shown), folder_(folder) {}
  uint64_t bytes_in() const { return bytes_in_; }

  void PackingStarted(const std::string& folder) override { shown_.PackingStarted(folder); }
  void TablesListed(const TableListing& tables, const BytesRead& read) override {
    shown_.TablesListed(tables, read);
  }
  void TableStarted(size_t index, const char* description) override {
    shown_.TableStarted(index, description);
  }
  void FilePacked(const PackedFile& file) override {
    bytes_in_ += file.bytes_in;
    shown_.FilePacked(file);
  }
  void FileMissing(const MissingFile& file) override { shown_.FileMissing(file); }
  void RunEnded(const RunReport& report, const std::string& message) override {
    shown_.RunEnded(report, message.empty() ? message : ConsoleWords(message, folder_));
  }

 private:
  RunEvents& shown_;
  const std::string& folder_;
  uint64_t bytes_in_ = 0;
};

// The run with its progress: one line on a terminal, a line per table and
// per file elsewhere, none when quiet.
RunReport RunWithProgress(const std::string& folder, const PackOptions& options, Platform& os,
                          std::ostream& progress, std::ostream& err, uint64_t* bytes_in) {
  const RunSettings settings{options.jobs, options.mail_limit};
  if (options.terminal && !options.quiet) {
    ProgressLine line(progress, err, options.terminal_columns);
    CountingEvents counted(line, folder);
    const RunReport report = RunSupportFile(folder, settings, counted, os);
    *bytes_in = counted.bytes_in();
    return report;
  }
  ConsoleLines lines(options.quiet ? nullptr : &progress, err);
  CountingEvents counted(lines, folder);
  const RunReport report = RunSupportFile(folder, settings, counted, os);
  *bytes_in = counted.bytes_in();
  return report;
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
  uint64_t bytes_in = 0;
  const auto start = std::chrono::steady_clock::now();
  const RunReport report = RunWithProgress(folder, options, os, progress, err, &bytes_in);
  // A fault of the program's own deflate, or a want of memory, which cost
  // time but no data.
  if (report.remade_by_zlib)
    err << "fardel-cli: the stream of " << report.remade_by_zlib
        << " table files made by the program's deflate did not check or found no memory,"
           " and zlib made it again\n";

  if (!MadeSupportFile(report.outcome)) return kExitFailed;
  out << "The upload file is " << Printable(report.output_path) << ": "
      << Counted(report.records, "record") << ", " << Counted(report.bytes, "byte")
      << RatioAndTime(report.bytes, bytes_in, std::chrono::steady_clock::now() - start) << ".\n";
  if (report.outcome == RunOutcome::kCompletedWithMissing)
    out << (report.missing.size() == 1 ? "1 file is" : std::to_string(report.missing.size()) +
                                                           " files are")
        << " missing from it.\n";
  return ExitAfterWriting(out, err,
                          report.outcome == RunOutcome::kCompleted ? kExitOk : kExitMissing);
}

}  // namespace fardel
