#include "support_run.h"

#include "support_format.h"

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

void ShowMessage(SupportWindow& window, const std::string& text) {
  window.ShowMessage(text.c_str(), kMessageCaption);
}

std::string MissingFilesMessage(const PackSession& session) {
  std::string text;
  if (!session.missing.empty()) {
    text = "These files could not be packed and are missing from the upload file:\n";
    for (const MissingFile& file : session.missing)
      text += "\n" + file.name + " " + file.reason;
    text += "\n\nClosing Velmora and trying again may help.";
  }
  for (const std::string& warning : session.warnings)
    text += (text.empty() ? "" : "\n\n") + warning;
  return text;
}

std::string NoTableFilesMessage(const std::string& db_folder) {
  return "No table files were found in the database folder " + db_folder +
         ", so the upload file is empty.";
}

// What became of the SupportFile.dat that stood there before a failed run.
std::string EarlierFileNote(Platform& platform, const std::string& output_path) {
  const FileKind kind = platform.KindOfFile(output_path);
  if (kind == FileKind::kNone || kind == FileKind::kFolder) return "";
  return std::string("\n\nAn earlier ") + kSupportFileName +
         " is still in the folder; it is not the current one, do not send it.";
}

// Stops a run whose support file cannot be completed: the part written so
// far is removed so that it is never sent, and the window goes back to
// choosing.
void AbandonRun(PackSession& session, const std::string& part_path,
                const std::string& output_path) {
  std::string error;
  if (session.output) session.platform.CloseOutput(session.output, &error);
  std::string text = session.failure + "\n\n";
  if (session.platform.RemoveFile(part_path, &error))
    text += "The incomplete upload file has been removed.";
  else
    text += "The incomplete upload file " + part_path +
            " could not be removed (" + error + "); do not send it.";
  text += EarlierFileNote(session.platform, output_path);
  session.window.SetPackPanelVisible(false);
  session.window.SetAppCursor(kCursorDefault);
  ShowMessage(session.window, text);
}

}  // namespace

RunReport RunSupportFile(const std::string& chosen_folder, SupportWindow& window,
                         Platform& platform, PackListener* listener) {
  RunReport report;
  const std::string sep(1, platform.Separator());

  const std::string ini_path = chosen_folder + sep + "Velmora.Ini";
  switch (platform.KindOfFile(ini_path)) {
    case FileKind::kNone:
    case FileKind::kFolder:
      ShowMessage(window, kNoVelmoraMessage);
      report.outcome = RunOutcome::kNotVelmora;
      return report;
    case FileKind::kOther:
      ShowMessage(window, kIniNotAFileMessage);
      report.outcome = RunOutcome::kIniNotAFile;
      return report;
    case FileKind::kRegular:
      break;
  }
  const std::string db_folder = platform.NativeFolder(
      platform.ReadProfileString(ini_path, "Qor", "Database", kDatabaseValueMax));
  const std::string db_prefix = db_folder + sep;
  if (db_prefix == sep) {
    ShowMessage(window, kNoDatabaseMessage);
    report.outcome = RunOutcome::kNoDatabase;
    return report;
  }
  // An empty support file must never pass for a packed database.
  std::string error;
  if (!platform.CanListFolder(db_prefix, &error)) {
    ShowMessage(window, "The database folder " + db_folder +
                            " named in Velmora.Ini cannot be read: " + error);
    report.outcome = RunOutcome::kDatabaseUnreadable;
    return report;
  }

  window.SetDoneDirCaption(chosen_folder.c_str());
  report.output_path = chosen_folder + sep + kSupportFileName;
  // The support file is written under a name of its own and put in place
  // only when complete. What stands at its name (an earlier file, a link)
  // is then replaced as a name, never opened or written through, and a
  // failed run leaves it as it was.
  const std::string part_path = report.output_path + ".part";
  const std::string cannot_create = "The upload file " + report.output_path +
                                    " could not be created: ";
  // A pipe or a device is left alone: Windows cannot always put a file in
  // its place, and it is nothing an earlier run made.
  if (platform.KindOfFile(report.output_path) == FileKind::kOther) {
    ShowMessage(window, "The upload file " + report.output_path +
                            " cannot be written: a pipe, a device or a link to one has "
                            "that name. Remove it and try again.");
    report.outcome = RunOutcome::kOutputFailed;
    return report;
  }
  platform.RemoveFile(part_path, &error);  // left by an interrupted run
  OutputFile* output = platform.CreateOutput(part_path, &error);
  if (!output) {
    ShowMessage(window, cannot_create + error + EarlierFileNote(platform, report.output_path));
    report.outcome = RunOutcome::kOutputFailed;
    return report;
  }

  PackSession session{platform, window, listener, output, 0, 0, {}, {}, {}};
  window.SetAppCursor(kCursorBusy);
  for (const TableEntry& table : kTables) {
    if (!PackTable(session, db_prefix, table.description, table.base_name)) {
      AbandonRun(session, part_path, report.output_path);
      report.outcome = RunOutcome::kOutputFailed;
      return report;
    }
  }
  const bool closed = platform.CloseOutput(output, &error);
  session.output = nullptr;
  if (!closed) session.failure = "Closing the upload file failed: " + error;
  else if (!platform.RenameFile(part_path, report.output_path, true, &error))
    session.failure = cannot_create + error;
  if (!session.failure.empty()) {
    AbandonRun(session, part_path, report.output_path);
    report.outcome = RunOutcome::kOutputFailed;
    return report;
  }

  window.SetDonePanelVisible(true);
  window.SetPackPanelVisible(false);
  window.SetAppCursor(kCursorDefault);

  report.records = session.records;
  report.bytes = session.bytes_written;
  report.missing = session.missing;
  report.outcome = !session.missing.empty() ? RunOutcome::kCompletedWithMissing
                   : session.records == 0   ? RunOutcome::kCompletedNoTableFiles
                                            : RunOutcome::kCompleted;
  std::string notes = MissingFilesMessage(session);
  if (report.outcome == RunOutcome::kCompletedNoTableFiles)
    notes = NoTableFilesMessage(db_folder) + (notes.empty() ? "" : "\n\n") + notes;
  if (!notes.empty()) ShowMessage(window, notes);
  return report;
}

}  // namespace fardel
