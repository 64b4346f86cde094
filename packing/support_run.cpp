#include "support_run.h"

#include <algorithm>
#include <new>
#include <optional>
#include <thread>

#include "compressor_pool.h"
#include "profile_reader.h"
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

// The name the support file is written under until it is complete.
constexpr char kPartSuffix[] = ".part";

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
    case Problem::kCannotRead: return WithDetail("could not be read to its end", outcome.detail);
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
      return WithDetail("Reading the temporary file back failed", outcome.detail);
    default:
      return "Writing the upload file failed: " + outcome.detail;
  }
}

constexpr char kNoMemoryText[] =
    "There was not enough memory to pack the table files. Close other programs, then try again.";

std::string FlushFailedText(const std::string& error) {
  return "Writing the upload file to the disk failed: " + error;
}

std::string PathTooLongText(const std::string& folder) {
  return "The path of the selected folder " + folder +
         " is too long: the upload file cannot be made in it. Move Velmora to a folder with a "
         "shorter path, or rename the folders on its way, then try again.";
}

std::string RunUnderWayText() {
  return "Another run is already making the upload file in this folder. Wait until it has "
         "finished, then try again.";
}

std::string InUseText(const std::string& path) {
  return "The upload file " + path +
         " is open in another program, so it cannot be replaced. Close that program (a mail "
         "program or an archiver, for example), then try again.";
}

std::string CannotCreateText(const std::string& path, const std::string& error) {
  return "The upload file " + path + " could not be created: " + error;
}

// What stands at the part name is in the way, not the upload file itself.
std::string PartInTheWayText(const std::string& path, const std::string& error) {
  return "The upload file " + path + " could not be created: " + path + kPartSuffix +
         ", which stands in the folder (a run that did not finish may have left it), cannot be "
         "replaced: " + error + ". Remove " + kSupportFileName + kPartSuffix +
         " from the folder (it may belong to another user), then try again.";
}

std::string DatabaseUnreadableText(const std::string& db_folder, const std::string& error) {
  return "The database folder " + db_folder + " named in Velmora.Ini cannot be read: " + error;
}

std::string NoTableFilesText(const std::string& db_folder) {
  return "No table files were found in the database folder " + db_folder +
         ", so the upload file is empty.";
}

std::string OutputNotAFileText(const std::string& path) {
  return "The upload file " + path +
         " cannot be written: a pipe, a device or a link to one has that name. "
         "Remove it and try again.";
}

// What became of the SupportFile.dat that stood there before a failed run.
std::string EarlierFileText(FileKind earlier) {
  if (earlier == FileKind::kNone || earlier == FileKind::kFolder) return "";
  return std::string("\n\nAn earlier ") + kSupportFileName +
         " is still in the folder; it is not the current one, do not send it.";
}

std::string TempLeftText(const std::string& temp, const std::string& error) {
  return "The temporary file " + temp + " could not be deleted: " + error;
}

std::string AbandonText(const std::string& failure, const std::string& path, bool removed,
                        const std::string& error) {
  if (removed) return failure + "\n\nThe incomplete upload file has been removed.";
  return failure + "\n\nThe incomplete upload file " + path + " could not be removed (" +
         error + "); do not send it.";
}

std::string ChangedText(const std::vector<std::string>& changed) {
  std::string text = "These files changed while they were packed, so their copies may not match "
                     "the rest of the database:\n";
  for (const std::string& name : changed) text += "\n" + name;
  return text + "\n\nClosing Velmora and packing again gives a consistent copy.";
}

// Sizes in MB of 1048576 bytes, as Windows shows them, to one decimal or
// whole. A file's size is rounded up and a limit down, so that a file over
// the limit never reads as the limit.
std::string MegabytesText(uint64_t bytes, bool round_up) {
  const uint64_t tenths = (bytes * 10 + (round_up ? (uint64_t{1} << 20) - 1 : 0)) >> 20;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
         " MB";
}

std::string TooLargeToMailText(uint64_t bytes, uint64_t limit) {
  return std::string("The upload file ") + kSupportFileName + " is " + MegabytesText(bytes, true) +
         " (" + std::to_string(bytes) +
         " bytes), which may be too large to send by e-mail: many mail services refuse "
         "attachments larger than " +
         MegabytesText(limit, false) +
         ". If the e-mail is refused, ask support for another way to send the file.";
}

std::string NotesText(const std::vector<MissingFile>& missing,
                      const std::vector<std::string>& changed,
                      const std::vector<std::string>& warnings) {
  std::string text;
  if (!missing.empty()) {
    text = "These files could not be packed and are missing from the upload file:\n";
    for (const MissingFile& file : missing) text += "\n" + file.name + " " + file.reason;
    text += "\n\nClosing Velmora and trying again may help.";
  }
  if (!changed.empty()) text += (text.empty() ? "" : "\n\n") + ChangedText(changed);
  for (const std::string& warning : warnings) text += (text.empty() ? "" : "\n\n") + warning;
  return text;
}

// ---- The run --------------------------------------------------------------

// How a run ends, and what the user is told of it (nothing when empty).
struct Ending {
  RunOutcome outcome;
  std::string message;
};

// What ends a run before anything is written, when a check finds it.
using Refusal = std::optional<Ending>;

Ending Refused(RunOutcome outcome, const std::string& message) { return {outcome, message}; }

class Run {
 public:
  Run(SupportWindow& window, Platform& os, PackListener* listener, unsigned jobs,
      uint64_t mail_limit)
      : window_(window), os_(os), listener_(listener), jobs_(jobs), mail_limit_(mail_limit) {}

  RunReport Start(const std::string& chosen_folder);

 private:
  // Every table's files, in the order of their records: those of table t
  // end at table_end[t].
  struct Listing {
    std::vector<std::string> names;
    size_t table_end[16];
  };

  Refusal CheckFolderPath(const std::string& chosen_folder);
  Refusal FindDatabase(std::string* db_prefix);
  // A file of the chosen folder, by the name the run opens it with.
  std::string InFolder(const std::string& name) const {
    return std::string(".") + os_.Separator() + name;
  }
  Refusal CreatePart(OutputFile** output);
  void ShowDescription(const char* description);
  Listing ListTables(const std::string& db_prefix);
  bool PackTables(OutputFile* output, const std::string& db_prefix, std::string* failure);
  void FileDone(const FileResult& file);
  void RemoveTemp(TempFile& temp);
  std::string PutInPlace(OutputFile* output);
  Ending Abandon(const std::string& failure);
  Ending Finish();
  RunReport End(const Ending& ending);

  SupportWindow& window_;
  Platform& os_;
  PackListener* listener_;
  const unsigned jobs_;
  const uint64_t mail_limit_;
  RunReport report_;
  std::string db_folder_;  // as Velmora.Ini names it
  // The support file is written under the part name and put in place only
  // when complete. What stands at its own name (an earlier file, a link) is
  // then replaced as a name, never opened or written through, and a failed
  // run leaves it as it was. Both are relative to the chosen folder.
  std::string output_name_;
  std::string part_name_;
  std::vector<std::string> warnings_;
};

// The settings file and the database folder it names, which must be there
// to be listed: an empty support file must never pass for a
// packed database.
Refusal Run::FindDatabase(std::string* db_prefix) {
  // Such a path would name no folder, and "no Velmora" would mislead.
  if (!os_.CurrentFolderNameFits())
    return Refused(RunOutcome::kFolderNameUnusable, kFolderNameUnusableMessage);
  const std::string sep(1, os_.Separator());
  const std::string ini_path = InFolder("Velmora.Ini");
  switch (os_.KindOfFile(ini_path)) {
    case FileKind::kNone:
    case FileKind::kFolder:
      return Refused(RunOutcome::kNotVelmora, kNoVelmoraMessage);
    case FileKind::kOther:
      return Refused(RunOutcome::kIniNotAFile, kIniNotAFileMessage);
    case FileKind::kRegular:
      break;
  }
  uint64_t ini_size = 0;
  if (os_.SizeOfFile(ini_path, &ini_size) && ini_size > kMaxProfileBytes)
    return Refused(RunOutcome::kIniTooLarge, kIniTooLargeMessage);
  db_folder_ = os_.NativeFolder(os_.ReadProfileString(ini_path, "Qor", "Database",
                                                      kDatabaseValueMax));
  *db_prefix = db_folder_ + sep;
  if (*db_prefix == sep) return Refused(RunOutcome::kNoDatabase, kNoDatabaseMessage);
  std::string error;
  if (!os_.CanListFolder(*db_prefix, &error))
    return Refused(RunOutcome::kDatabaseUnreadable, DatabaseUnreadableText(db_folder_, error));
  return std::nullopt;
}

// Creates the support file under its part name.
Refusal Run::CreatePart(OutputFile** output) {
  const FileKind earlier = os_.KindOfFile(output_name_);
  // A pipe or a device is left alone: Windows cannot always put a file in
  // its place, and it is nothing an earlier run made.
  if (earlier == FileKind::kOther)
    return Refused(RunOutcome::kOutputFailed, OutputNotAFileText(report_.output_path));
  std::string error;
  // Found out now rather than after the whole database is packed.
  if (earlier == FileKind::kRegular && !os_.CanReplace(output_name_, &error))
    return Refused(RunOutcome::kOutputFailed, InUseText(report_.output_path) + EarlierFileText(earlier));
  bool held_elsewhere = false;
  *output = os_.CreateOutput(part_name_, &held_elsewhere, &error);
  if (*output) return std::nullopt;
  const std::string text = held_elsewhere ? RunUnderWayText()
                           : os_.KindOfFile(part_name_) != FileKind::kNone
                               ? PartInTheWayText(report_.output_path, error)
                               : CannotCreateText(report_.output_path, error);
  return Refused(RunOutcome::kOutputFailed, text + EarlierFileText(earlier));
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
    if (file.changed) report_.changed.push_back(file.name);
    if (listener_) listener_->FilePacked({file.name, file.bytes_in, file.bytes_out, file.changed});
    return;
  }
  report_.missing.push_back({file.name, MissingReason(file.outcome)});
  if (listener_) listener_->FileMissing(report_.missing.back());
}

// Every table's files, in the order of their records.
Run::Listing Run::ListTables(const std::string& db_prefix) {
  Listing listing;
  for (size_t t = 0; t < 16; ++t) {
    const std::vector<std::string> files = ListTableFiles(os_, db_prefix, kTables[t].base_name);
    listing.names.insert(listing.names.end(), files.begin(), files.end());
    listing.table_end[t] = listing.names.size();
  }
  return listing;
}

// Every table in order, its files compressed ahead of their turn by the
// pool's workers when there are several jobs; false, with the reason, when
// the support file cannot be completed.
bool Run::PackTables(OutputFile* output, const std::string& db_prefix, std::string* failure) {
  const Listing listing = ListTables(db_prefix);
  CompressorPool pool(os_, db_prefix, listing.names, jobs_ > 1 ? jobs_ : 0);
  size_t index = 0;
  for (size_t t = 0; t < 16; ++t) {
    ShowDescription(kTables[t].description);
    // One job packs a table through one temporary file, made even for a
    // table without files.
    TempFile table_temp;
    const Outcome made = jobs_ > 1 ? Outcome() : TempFile::Make(os_, &table_temp);
    if (made.StopsTheRun()) {
      *failure = StopText(made);
      return false;
    }
    for (; index < listing.table_end[t]; ++index) {
      CompressedFile compressed = pool.Take(index, table_temp.path());
      Outcome& outcome = compressed.file.outcome;
      if (outcome.ok()) outcome = AppendCompressed(os_, output, compressed);
      RemoveTemp(compressed.own_temp);
      if (!compressed.stale_temp.empty())
        warnings_.push_back(TempLeftText(compressed.stale_temp, compressed.stale_temp_error));
      if (outcome.StopsTheRun()) {
        *failure = StopText(outcome);
        return false;
      }
      FileDone(compressed.file);
    }
    RemoveTemp(table_temp);
  }
  return true;
}

// A temporary file that stays behind does not spoil the support file, so
// it is only mentioned to the user at the end.
void Run::RemoveTemp(TempFile& temp) {
  const std::string path = temp.path();
  std::string error;
  if (!temp.Remove(&error)) warnings_.push_back(TempLeftText(path, error));
}

// Forces the complete support file to the disk before it takes the name of
// the earlier one, so that a power cut cannot leave an empty file in its
// place; the reason when that fails, else nothing.
std::string Run::PutInPlace(OutputFile* output) {
  std::string error;
  if (!os_.FlushOutput(output, &error)) return FlushFailedText(error);
  if (!os_.RenameOver(part_name_, output_name_, &error))
    return CannotCreateText(report_.output_path, error);
  return "";
}

// Stops a run whose support file cannot be completed: the part written is
// removed so that it is never sent, and the window goes back to choosing.
Ending Run::Abandon(const std::string& failure) {
  std::string error;
  const bool removed = os_.RemoveFile(part_name_, &error);
  window_.SetPackPanelVisible(false);
  window_.SetAppCursor(kCursorDefault);
  return {RunOutcome::kOutputFailed,
          AbandonText(failure, report_.output_path + kPartSuffix, removed, error) +
              EarlierFileText(os_.KindOfFile(output_name_))};
}

// The completion face, with the notes on what is missing.
Ending Run::Finish() {
  window_.SetDonePanelVisible(true);
  window_.SetPackPanelVisible(false);
  window_.SetAppCursor(kCursorDefault);
  const RunOutcome outcome = !report_.missing.empty() ? RunOutcome::kCompletedWithMissing
                             : report_.records == 0    ? RunOutcome::kCompletedNoTableFiles
                                                       : RunOutcome::kCompleted;
  std::string notes = NotesText(report_.missing, report_.changed, warnings_);
  if (outcome == RunOutcome::kCompletedNoTableFiles)
    notes = NoTableFilesText(db_folder_) + (notes.empty() ? "" : "\n\n") + notes;
  if (report_.bytes > mail_limit_)
    notes += (notes.empty() ? "" : "\n\n") + TooLargeToMailText(report_.bytes, mail_limit_);
  return {outcome, notes};
}

// The one place where a run's end is told and recorded.
RunReport Run::End(const Ending& ending) {
  if (!ending.message.empty()) window_.ShowMessage(ending.message.c_str(), kMessageCaption);
  report_.outcome = ending.outcome;
  return report_;
}

// The part file has the longest name a run makes in the chosen folder. A
// folder whose path leaves no room for it is named as the reason, rather
// than said to hold no Velmora.
Refusal Run::CheckFolderPath(const std::string& chosen_folder) {
  const size_t longest =
      chosen_folder.size() + 1 + std::string(kSupportFileName).size() + std::string(kPartSuffix).size();
  if (longest <= os_.LongestPath()) return std::nullopt;
  return Refused(RunOutcome::kFolderPathTooLong, PathTooLongText(chosen_folder));
}

RunReport Run::Start(const std::string& chosen_folder) {
  std::string db_prefix;
  Refusal refusal = CheckFolderPath(chosen_folder);
  if (!refusal) refusal = FindDatabase(&db_prefix);
  if (refusal) return End(*refusal);

  window_.SetDoneDirCaption(chosen_folder.c_str());
  report_.output_path = chosen_folder + os_.Separator() + kSupportFileName;
  output_name_ = InFolder(kSupportFileName);
  part_name_ = output_name_ + kPartSuffix;
  OutputFile* output = nullptr;
  refusal = CreatePart(&output);
  if (refusal) return End(*refusal);

  window_.SetAppCursor(kCursorBusy);
  if (listener_) listener_->DatabaseFound(db_prefix);
  std::string failure;
  try {
    if (PackTables(output, db_prefix, &failure)) failure = PutInPlace(output);
  } catch (const std::bad_alloc&) {
    // What the packing held is gone with it; the part file goes too.
    failure = kNoMemoryText;
  }
  // Held until it has its name, so that no other run takes it over. Once
  // its data is on the disk and the name is given, a failed close loses
  // nothing.
  std::string ignored;
  os_.CloseOutput(output, &ignored);
  return End(failure.empty() ? Finish() : Abandon(failure));
}

}  // namespace

RunReport RunSupportFile(const std::string& chosen_folder, SupportWindow& window,
                         Platform& platform, PackListener* listener, unsigned jobs,
                         uint64_t mail_limit) {
  return Run(window, platform, listener, jobs, mail_limit).Start(chosen_folder);
}

unsigned DefaultJobs() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs);
}

}  // namespace fardel
