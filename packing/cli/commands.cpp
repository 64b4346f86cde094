/*
 * Carries out the pack, list, verify and extract commands on a Platform, writing to the given
 * streams and returning one of the exit codes. Pack enters the folder, hands its full path to
 * RunSupportFile with a console window and listener that print progress, then goes back to the
 * directory it started in. List, verify and extract open the file through InputFile and walk it
 * with SupportFileReader, calling NextHeader for each record and InflateData for the records they
 * read; when NextHeader stops with a problem, that problem is reported against the header it last
 * filled. Extract checks each name first, then writes through a scratch file that is renamed into
 * place.
 */
#include "commands.h"

#include <cstdio>
#include <set>

#include "../support_reader.h"
#include "../support_run.h"

namespace fardel {
namespace {

// The run's window, drawn on the terminal.
class ConsoleWindow final : public SupportWindow {
 public:
  // Messages go to err and record names to progress; the panel, caption and cursor calls have
  // nothing to draw on a terminal and do nothing.
  ConsoleWindow(std::ostream& progress, std::ostream& err)
      : progress_(progress), err_(err) {}

  // The second argument is not used; only the text is printed.
  void ShowMessage(const char* text, const char*) override { err_ << text << "\n"; }
  void SetDoneDirCaption(const char*) override {}
  void SetDonePanelVisible(bool) override {}
  void SetPackPanelVisible(bool) override {}
  void SetDBNameCaption(const char* text) override {
    // A name equal to the last one shown prints nothing, so repeated calls for the same record
    // give a single line.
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
  // Indented under the "Compressing" line of the record it belongs to.
  void FilePacked(const PackedFile& file) override {
    progress_ << "  " << file.name << ": " << file.bytes_in << " -> "
              << file.bytes_out << " bytes\n";
  }
  void FileMissing(const MissingFile& file) override {
    progress_ << "  " << file.name << ": MISSING, " << file.reason << "\n";
  }

 private:
  std::ostream& progress_;
};

// An open support file for reading.
class InputFile {
 public:
  // A stream whose length cannot be read is closed and treated as not opened, so file() is either
  // null, with the reason already on err, or an open stream whose size is known.
  InputFile(const std::string& path, Platform& os, std::ostream& err) : os_(os) {
    std::string error;
    file_ = os.OpenStream(path, "rb", &error);
    if (file_ && !os.StreamLength(file_, &size_, &error)) {
      os.CloseStream(file_);
      file_ = nullptr;
    }
    if (!file_) err << "fardel-cli: cannot read " << path << ": " << error << "\n";
  }
  // Closes only what it opened; copying is deleted, so the stream is closed once.
  ~InputFile() {
    if (file_) os_.CloseStream(file_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  FILE* file() const { return file_; }
  uint64_t size() const { return size_; }

 private:
  Platform& os_;
  FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

// After NextHeader fails, header holds whatever that call last left in it, so the index and offset
// point at where reading stopped.
void ReportRecord(std::ostream& err, const RecordHeader& header,
                  const std::string& problem) {
  err << "record " << header.index << " at offset " << header.offset;
  if (!header.name.empty()) err << " (" << header.name << ")";
  err << ": " << problem << "\n";
}

// Only ASCII letters fold: 'Q' becomes 'q', and bytes from 0x80 up stay as they are.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// The key of extract's seen set, so "Data.bin" and "DATA.BIN" count as one name.
std::string FoldedName(std::string name) {
  for (char& c : name) c = FoldCase(c);
  return name;
}

// Writes one record's content to target through a scratch file in the same
// folder, so that a failed record leaves nothing behind.
bool ExtractRecord(SupportFileReader& reader, const RecordHeader& header,
                   const std::string& dir, const std::string& target,
                   const ExtractOptions& options, Platform& os,
                   std::string* problem) {
  // For record 7 in folder "out" with separator "/", this gives "out/.fardel-extract-7.part"; the
  // index keeps each record's scratch name distinct, and the same folder keeps the later rename
  // within one file system.
  const std::string scratch = dir + os.Separator() + ".fardel-extract-" +
                              std::to_string(header.index) + ".part";
  std::string error;
  FILE* out = os.CreateNewStream(scratch, &error);
  if (!out) {
    *problem = "cannot create " + scratch + ": " + error;
    return false;
  }
  // The sink returns false when fwrite writes fewer bytes than it was given; max_content caps the
  // inflated size of this one record.
  const InflateResult result = reader.InflateData(
      [out](const unsigned char* data, size_t size) {
        return fwrite(data, 1, size, out) == size;
      },
      options.max_content);
  // Closed before the result is looked at, so the stream is closed on every path; a failed close
  // counts as a failure, as buffered data may not have reached the file.
  const bool closed = os.CloseStream(out);
  if (result.status != InflateStatus::kOk || !closed) {
    // The message is chosen in order: past the size limit, then any other inflate status, and only
    // when inflating succeeded, the failed close.
    os.RemoveFile(scratch, &error);
    *problem = result.status == InflateStatus::kTooLarge
                   ? "content exceeds " + std::to_string(options.max_content) +
                         " bytes (see --max-bytes); not extracted"
               : result.status != InflateStatus::kOk ? result.Describe() + "; not extracted"
                                                     : "writing " + scratch + " failed";
    return false;
  }
  // force decides whether an existing target may be replaced; the scratch file is removed whenever
  // the rename fails.
  if (!os.RenameFile(scratch, target, options.force, &error)) {
    os.RemoveFile(scratch, &error);
    *problem = "cannot create " + target + ": " + error +
               (options.force ? "" : " (use --force to replace an existing file)");
    return false;
  }
  return true;
}

}  // namespace

int PackCommand(const std::string& folder, Platform& os, std::ostream& out,
                std::ostream& progress, std::ostream& err) {
  // Taken before the change, so it can be entered again both on failure and after the run; errors
  // from going back are ignored.
  const std::string previous = os.CurrentDirectory();
  std::string error;
  if (!os.ChangeDirectory(folder, &error)) {
    err << "fardel-cli: cannot open the folder " << folder << ": " << error << "\n";
    return kExitFailed;
  }
  // The run needs the folder's full path; an empty one would name the root.
  const std::string chosen = os.CurrentDirectory();
  if (chosen.empty()) {
    os.ChangeDirectory(previous, &error);
    err << "fardel-cli: cannot tell the full path of the folder " << folder << "\n";
    return kExitFailed;
  }
  ConsoleWindow window(progress, err);
  ConsoleProgress listener(progress);
  const RunReport report = RunSupportFile(chosen, window, os, &listener);
  os.ChangeDirectory(previous, &error);

  // Each outcome in which the job was not done returns before the summary; the three completed
  // ones fall through to print it.
  switch (report.outcome) {
    case RunOutcome::kNotVelmora:
    case RunOutcome::kIniNotAFile:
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
  // kCompletedNoTableFiles also ends with kExitMissing, but without the count line.
  if (report.outcome == RunOutcome::kCompleted) return kExitOk;
  if (report.outcome == RunOutcome::kCompletedWithMissing)
    out << report.missing.size() << " files are missing from it.\n";
  return kExitMissing;
}

int ListCommand(const std::string& path, Platform& os, std::ostream& out,
                std::ostream& err) {
  InputFile input(path, os, err);
  if (!input.file()) return kExitFailed;
  SupportFileReader reader(input.file(), input.size());
  RecordHeader header;
  std::string problem;
  uint64_t compressed = 0, inflated = 0;
  uint32_t records = 0;
  bool bad = false;
  while (reader.NextHeader(&header, &problem)) {
    // A null sink and no size limit: the record is inflated only to be checked, and nothing is
    // written.
    const InflateResult result = reader.InflateData(nullptr, UINT64_MAX);
    const bool adler_bad = result.status == InflateStatus::kBadChecksum;
    out << header.name << "\t" << header.length << "\t" << result.inflated << "\t"
        << (result.status == InflateStatus::kOk ? "adler-32 good"
            : adler_bad                         ? "adler-32 BAD"
                                                : "BAD: " + result.Describe())
        << "\n";
    // A damaged record still adds to the totals, and marks the whole listing bad.
    bad = bad || result.status != InflateStatus::kOk;
    compressed += header.length;
    inflated += result.inflated;
    ++records;
  }
  // A non-empty problem means NextHeader stopped on an error rather than at the end of the file.
  if (!problem.empty()) {
    ReportRecord(err, header, problem);
    bad = true;
  }
  out << records << " records, " << compressed << " bytes compressed, "
      << inflated << " bytes inflated\n";
  return bad ? kExitFailed : kExitOk;
}

int VerifyCommand(const std::string& path, Platform& os, std::ostream& out,
                  std::ostream& err) {
  InputFile input(path, os, err);
  if (!input.file()) return kExitFailed;
  SupportFileReader reader(input.file(), input.size());
  RecordHeader header;
  std::string problem;
  uint32_t records = 0, problems = 0;
  while (reader.NextHeader(&header, &problem)) {
    ++records;
    const InflateResult result = reader.InflateData(nullptr, UINT64_MAX);
    if (result.status != InflateStatus::kOk) {
      ReportRecord(err, header, result.Describe());
      ++problems;
    }
  }
  if (!problem.empty()) {
    ReportRecord(err, header, problem);
    ++problems;
  }
  if (problems == 0) {
    out << path << ": good, " << records << " records\n";
    return kExitOk;
  }
  out << path << ": BAD, " << problems << " problems\n";
  return kExitFailed;
}

// Null for an acceptable name, else the reason. Bytes are checked in order and the first match
// wins: "a:" followed by a control byte gives the colon's reason. Bytes from 0x80 up pass.
const char* UnsafeNameReason(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name == "." || name == "..") return "the name refers to a folder";
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return "the name holds a control character";
    if (c == '/' || c == '\\') return "the name holds a path separator";
    if (c == ':') return "the name holds a drive letter or colon";
  }
  return nullptr;
}

int ExtractCommand(const std::string& path, const std::string& dir,
                   const ExtractOptions& options, Platform& os,
                   std::ostream& out, std::ostream& err) {
  InputFile input(path, os, err);
  if (!input.file()) return kExitFailed;
  SupportFileReader reader(input.file(), input.size());
  RecordHeader header;
  std::string problem;
  // Folded names of the records already taken; a name is added before its extraction is tried, so
  // a later copy is refused even when the first one failed.
  std::set<std::string> seen;
  uint32_t written = 0, refused = 0;
  while (reader.NextHeader(&header, &problem)) {
    if (const char* reason = UnsafeNameReason(header.name)) {
      ReportRecord(err, header, std::string(reason) + "; not extracted");
      ++refused;
      continue;
    }
    if (!seen.insert(FoldedName(header.name)).second) {
      ReportRecord(err, header, "the name appears twice; not extracted");
      ++refused;
      continue;
    }
    std::string failure;
    if (ExtractRecord(reader, header, dir, dir + os.Separator() + header.name,
                      options, os, &failure)) {
      out << header.name << "\n";
      ++written;
    } else {
      ReportRecord(err, header, failure);
      ++refused;
    }
  }
  if (!problem.empty()) {
    ReportRecord(err, header, problem);
    ++refused;
  }
  out << written << " files extracted";
  if (refused) out << ", " << refused << " records not extracted";
  out << "\n";
  // One refused or failed record, or a read problem, makes the whole command fail.
  return refused ? kExitFailed : kExitOk;
}

}  // namespace fardel
