#include "support_run.h"

#include "support_format.h"
#include "table_packer.h"

namespace fardel {

const TableEntry kTables[16] = {
    {"Co", "Companies DataBase"},
    {"CoLink", "Companies DataBase"},
    {"Consult", "Distributor DataBase"},
    {"ConsHst", "Distributor DataBase"},
    {"Cust", "Customer DataBase"},
    {"DevItem", "Delivered Items DataBase"},
    {"LoanId", "Loans DataBase"},
    {"LoanStk", "Loans DataBase"},
    {"Option", "Options DataBase"},
    {"OnHand", "Stock Quantities DataBase"},
    {"StkQty", "Stock Quantities DataBase"},
    {"OrdItem", "Sales Orders DataBase"},
    {"OrdMisc", "Sales Orders DataBase"},
    {"Party", "Sales Orders DataBase"},
    {"OrdSent", "Companies Orders DataBase"},
    {"Sched", "Schedules DataBase"},
};

namespace {

// The profile reader's buffer holds 150 characters with its terminator.
constexpr size_t kDatabaseValueMax = 149;

// ---- The words the user reads --------------------------------------------

std::string WithDetail(const char* text, const std::string& detail) {
  return detail.empty() ? text : std::string(text) + ": " + detail;
}

std::string MissingReason(const Outcome& outcome) {
  switch (outcome.problem) {
    case Problem::kNameTooLong: return "has a name longer than 255 bytes";
    case Problem::kCannotOpen: return "could not be opened: " + outcome.detail;
    case Problem::kCannotRead: return "could not be read to its end";
    case Problem::kCannotCompress: return "could not be compressed";
    case Problem::kTooLarge: return "is too large: its compressed form exceeds 4 GiB";
    default: return outcome.detail;
  }
}

std::string StopText(const Outcome& outcome) {
  switch (outcome.problem) {
    case Problem::kMakeTemp:
      return "The temporary file could not be made: " + outcome.detail;
    case Problem::kWriteTemp:
      return WithDetail("Writing the temporary file failed", outcome.detail);
    case Problem::kReadTempBack:
      return "Reading the temporary file back failed";
    default:
      return "Writing the upload file failed: " + outcome.detail;
  }
}

std::string CloseFailedText(const std::string& error) {
  return "Closing the upload file failed: " + error;
}

std::string CannotCreateText(const std::string& path, const std::string& error) {
  return "The upload file " + path + " could not be created: " + error;
}

std::string TempLeftText(const TableResult& table) {
  return "The temporary file " + table.temp_left + " could not be deleted: " + table.temp_error;
}

std::string AbandonText(const std::string& failure, const std::string& path, bool removed,
                        const std::string& error) {
  if (removed) return failure + "\n\nThe incomplete upload file has been removed.";
  return failure + "\n\nThe incomplete upload file " + path + " could not be removed (" +
         error + "); do not send it.";
}

std::string NotesText(const std::vector<MissingFile>& missing,
                      const std::vector<std::string>& warnings) {
  std::string text;
  if (!missing.empty()) {
    text = "These files could not be packed and are missing from the upload file:\n";
    for (const MissingFile& file : missing) text += "\n" + file.name + " " + file.reason;
    text += "\n\nClosing Velmora and trying again may help.";
  }
  for (const std::string& warning : warnings) text += (text.empty() ? "" : "\n\n") + warning;
  return text;
}

// ---- The run --------------------------------------------------------------

class Run final : public FileObserver {
 public:
  Run(SupportWindow& window, Platform& os, PackListener* listener)
      : window_(window), os_(os), listener_(listener) {}

  RunReport Start(const std::string& chosen_folder);

  void FileDone(const FileResult& file) override;

 private:
  void ShowMessage(const std::string& text) { window_.ShowMessage(text.c_str(), kMessageCaption); }
  bool FindDatabase(const std::string& chosen_folder, std::string* db_prefix);
  void ShowDescription(const char* description);
  bool PackTables(OutputFile* output, const std::string& db_prefix, std::string* failure);
  void Abandon(const std::string& failure);
  void Finish();

  SupportWindow& window_;
  Platform& os_;
  PackListener* listener_;
  RunReport report_;
  std::vector<std::string> warnings_;
};

// Steps 1 to 4: the settings file and the database folder it names.
bool Run::FindDatabase(const std::string& chosen_folder, std::string* db_prefix) {
  const std::string sep(1, os_.Separator());
  const std::string ini_path = chosen_folder + sep + "Velmora.Ini";
  if (!os_.FileExists(ini_path)) {
    ShowMessage(kNoVelmoraMessage);
    report_.outcome = RunOutcome::kNotVelmora;
    return false;
  }
  *db_prefix = os_.NativeFolder(os_.ReadProfileString(ini_path, "Qor", "Database",
                                                      kDatabaseValueMax)) + sep;
  if (*db_prefix == sep) {
    ShowMessage(kNoDatabaseMessage);
    report_.outcome = RunOutcome::kNoDatabase;
    return false;
  }
  return true;
}

void Run::ShowDescription(const char* description) {
  window_.SetPackPanelVisible(true);
  window_.SetDBNameCaption(description);
  window_.RefreshPackPanel();
}

void Run::FileDone(const FileResult& file) {
  if (file.outcome.ok()) {
    ++report_.records;
    report_.bytes += 4 + file.name.size() + 1 + file.bytes_out;
    if (listener_) listener_->FilePacked({file.name, file.bytes_in, file.bytes_out});
    return;
  }
  report_.missing.push_back({file.name, MissingReason(file.outcome)});
  if (listener_) listener_->FileMissing(report_.missing.back());
}

// Step 8: every table in order; false, with the reason, when the support
// file cannot be completed.
bool Run::PackTables(OutputFile* output, const std::string& db_prefix, std::string* failure) {
  for (const TableEntry& entry : kTables) {
    ShowDescription(entry.description);
    const TableResult table = PackTable(os_, output, db_prefix, entry.base_name, *this);
    if (!table.temp_left.empty()) warnings_.push_back(TempLeftText(table));
    if (!table.stop.ok()) {
      *failure = StopText(table.stop);
      return false;
    }
  }
  return true;
}

// Stops a run whose support file cannot be completed: the partial file is
// removed so that it is never sent, and the window goes back to choosing.
void Run::Abandon(const std::string& failure) {
  std::string error;
  const bool removed = os_.RemoveFile(report_.output_path, &error);
  window_.SetPackPanelVisible(false);
  window_.SetAppCursor(kCursorDefault);
  ShowMessage(AbandonText(failure, report_.output_path, removed, error));
  report_.outcome = RunOutcome::kOutputFailed;
}

// Steps 10 and 11, then the notes on what is missing.
void Run::Finish() {
  window_.SetDonePanelVisible(true);
  window_.SetPackPanelVisible(false);
  window_.SetAppCursor(kCursorDefault);
  report_.outcome = report_.missing.empty() ? RunOutcome::kCompleted
                                            : RunOutcome::kCompletedWithMissing;
  const std::string notes = NotesText(report_.missing, warnings_);
  if (!notes.empty()) ShowMessage(notes);
}

RunReport Run::Start(const std::string& chosen_folder) {
  std::string db_prefix;
  if (!FindDatabase(chosen_folder, &db_prefix)) return report_;

  window_.SetDoneDirCaption(chosen_folder.c_str());
  report_.output_path = chosen_folder + os_.Separator() + kSupportFileName;
  std::string error;
  OutputFile* output = os_.CreateOutput(report_.output_path, &error);
  if (!output) {
    ShowMessage(CannotCreateText(report_.output_path, error));
    report_.outcome = RunOutcome::kOutputFailed;
    return report_;
  }

  window_.SetAppCursor(kCursorBusy);
  std::string failure;
  const bool packed = PackTables(output, db_prefix, &failure);
  const bool closed = os_.CloseOutput(output, &error);
  if (!packed || !closed) {
    Abandon(packed ? CloseFailedText(error) : failure);
    return report_;
  }
  Finish();
  return report_;
}

}  // namespace

RunReport RunSupportFile(const std::string& chosen_folder, SupportWindow& window,
                         Platform& platform, PackListener* listener) {
  return Run(window, platform, listener).Start(chosen_folder);
}

}  // namespace fardel
