#include "support_run.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compressor_pool.h"
#include "profile_reader.h"
#include "read_counter.h"
#include "run_texts.h"
#include "support_format.h"
#include "table_packer.h"

namespace fardel {

const TableEntry kTables[kTableCount] = {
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
  Run(RunEvents& events, Platform& os, unsigned jobs, uint64_t mail_limit)
      : events_(events), os_(os), jobs_(jobs), mail_limit_(mail_limit) {}

  RunReport Start(const ChosenFolder& chosen);

 private:
  Refusal CheckFolderPath(const std::string& chosen_folder);
  Refusal FindDatabase(const ChosenFolder& chosen, std::string* db_prefix);
  // A file of the chosen folder, by the name the run opens it with.
  std::string InFolder(const std::string& name) const {
    return std::string(".") + os_.Separator() + name;
  }
  Refusal CreatePart(OutputFile** output);
  TableListing ListTables(const std::string& db_prefix);
  bool PackTables(OutputFile* output, const std::string& db_prefix, std::string* failure);
  void FileDone(const FileResult& file);
  void RemoveTemp(TempFile& temp);
  std::string PutInPlace(OutputFile* output);
  Ending Abandon(const std::string& failure);
  Ending Finish();
  RunReport End(const Ending& ending);

  RunEvents& events_;
  Platform& os_;
  const unsigned jobs_;
  const uint64_t mail_limit_;
  RunReport report_;
  // The bytes of the table files this run's compression reads, on all its
  // threads; shared with the front ends, which may poll it on threads of
  // their own and keep it past the run's end.
  const std::shared_ptr<ReadCounter> read_ = std::make_shared<ReadCounter>();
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
Refusal Run::FindDatabase(const ChosenFolder& chosen, std::string* db_prefix) {
  // Such a path would name no folder, and "no Velmora" would mislead.
  if (!chosen.name_fits())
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

void Run::FileDone(const FileResult& file) {
  if (file.result.ok()) {
    if (file.remade != Remade::kNo) ++report_.remade_by_zlib;
    ++report_.records;
    report_.bytes += RecordSize(file.name.size(), file.bytes_out);
    if (file.changed) report_.changed.push_back(file.name);
    events_.FilePacked({file.name, file.bytes_in, file.bytes_out, file.changed});
    return;
  }
  report_.missing.push_back({file.name, MissingReason(file.result)});
  events_.FileMissing(report_.missing.back());
}

// Every table's files, in the order of their records, with their sizes.
TableListing Run::ListTables(const std::string& db_prefix) {
  TableListing listing;
  for (size_t t = 0; t < kTableCount; ++t) {
    for (std::string& name : ListTableFiles(os_, db_prefix, kTables[t].base_name)) {
      ListedFile file{std::move(name)};
      if (!os_.SizeOfFile(db_prefix + file.name, &file.bytes)) file.bytes = 0;
      listing.files.push_back(std::move(file));
    }
    listing.table_end[t] = listing.files.size();
  }
  return listing;
}

// Every table in order, its files compressed ahead of their turn by the
// pool's workers when there are several jobs; false, with the reason, when
// the support file cannot be completed.
bool Run::PackTables(OutputFile* output, const std::string& db_prefix, std::string* failure) {
  const TableListing listing = ListTables(db_prefix);
  events_.TablesListed(listing, BytesRead(read_));
  CompressorPool pool(os_, *read_, db_prefix, listing.files, jobs_ > 1 ? jobs_ : 0);
  size_t index = 0;
  for (size_t t = 0; t < kTableCount; ++t) {
    events_.TableStarted(t, kTables[t].description);
    // One job packs a table through one temporary file, made even for a
    // table without files.
    TempFile table_temp;
    const Result made = jobs_ > 1 ? Result() : TempFile::Make(os_, &table_temp);
    if (made.StopsTheRun()) {
      *failure = StopText(made);
      return false;
    }
    for (; index < listing.table_end[t]; ++index) {
      CompressedFile compressed = pool.Take(index, table_temp.path());
      Result& result = compressed.file.result;
      if (result.ok()) result = AppendCompressed(os_, output, compressed);
      RemoveTemp(compressed.own_temp);
      if (!compressed.stale_temp.empty())
        warnings_.push_back(TempLeftText(compressed.stale_temp, compressed.stale_temp_error));
      if (result.StopsTheRun()) {
        *failure = StopText(result);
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
// removed so that it is never sent.
Ending Run::Abandon(const std::string& failure) {
  std::string error;
  const bool removed = os_.RemoveFile(part_name_, &error);
  return {RunOutcome::kOutputFailed,
          AbandonText(failure, report_.output_path + kPartSuffix, removed, error) +
              EarlierFileText(os_.KindOfFile(output_name_))};
}

// A completed run, with the notes on what is missing.
Ending Run::Finish() {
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
  report_.outcome = ending.outcome;
  events_.RunEnded(report_, ending.message);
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

RunReport Run::Start(const ChosenFolder& chosen) {
  const std::string& chosen_folder = chosen.full_path();
  std::string db_prefix;
  Refusal refusal = CheckFolderPath(chosen_folder);
  if (!refusal) refusal = FindDatabase(chosen, &db_prefix);
  if (refusal) return End(*refusal);

  report_.output_path = chosen_folder + os_.Separator() + kSupportFileName;
  output_name_ = InFolder(kSupportFileName);
  part_name_ = output_name_ + kPartSuffix;
  OutputFile* output = nullptr;
  refusal = CreatePart(&output);
  if (refusal) return End(*refusal);

  events_.PackingStarted(chosen_folder);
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

RunReport RunSupportFile(const ChosenFolder& chosen, RunEvents& events, Platform& platform,
                         unsigned jobs, uint64_t mail_limit) {
  return Run(events, platform, jobs, mail_limit).Start(chosen);
}

unsigned DefaultJobs() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs);
}

}  // namespace fardel
