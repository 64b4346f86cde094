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
#include "table_catalogue.h"
#include "table_packer.h"

namespace fardel {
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

// A folder the platform opened, closed when its holder goes.
class OpenedFolder {
 public:
  explicit OpenedFolder(Platform& os) : os_(os) {}
  ~OpenedFolder() {
    if (folder_) os_.CloseFolder(folder_);
  }
  OpenedFolder(const OpenedFolder&) = delete;
  OpenedFolder& operator=(const OpenedFolder&) = delete;

  // False, with the platform's words, when the folder cannot be opened.
  bool Open(const Place& at, std::string* error) {
    folder_ = os_.OpenFolder(at, error);
    return folder_ != nullptr;
  }
  const Folder* get() const { return folder_; }

 private:
  Platform& os_;
  Folder* folder_ = nullptr;
};

class Run {
 public:
  Run(RunEvents& events, Platform& os, const RunSettings& settings)
      : events_(events),
        os_(os),
        jobs_(settings.jobs),
        mail_limit_(settings.mail_limit),
        chosen_(os),
        db_(os) {}

  RunReport Start(const std::string& folder);

 private:
  Refusal OpenChosen(const std::string& folder);
  Refusal CheckFolderPath(const std::string& chosen_folder);
  Refusal FindDatabase();
  // A file of the chosen folder.
  Place InFolder(const std::string& name) const { return Place(chosen_.get(), name); }
  Refusal CreatePart(OutputFile** output);
  TableListing ListTables();
  bool PackTables(OutputFile* output, std::string* failure);
  void FileDone(const FileResult& file);
  void RemoveTemp(TempFile& temp);
  std::string PutInPlace(OutputFile* output);
  Ending Abandon(OutputFile* output, const std::string& failure);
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
  OpenedFolder chosen_;
  OpenedFolder db_;
  std::string db_folder_;  // as Velmora.Ini names it
  // The database folder's entries, listed once before anything is made:
  // what the run reads is what this listing named.
  std::vector<DirEntry> db_entries_;
  // The support file is written under the part name and put in place only
  // when complete. What stands at its own name (an earlier file, a link) is
  // then replaced as a name, never opened or written through, and a failed
  // run leaves it as it was. Both are in the chosen folder.
  Place output_name_;
  Place part_name_;
  std::vector<std::string> warnings_;
};

// A folder written in a Velmora.Ini, whose separators are backslashes, with
// the platform's own separators.
std::string NativeFolder(std::string ini_value, char separator) {
  std::replace(ini_value.begin(), ini_value.end(), '\\', separator);
  return ini_value;
}

// The settings file and the database folder it names, which must be there
// to be listed: an empty support file must never pass for a
// packed database.
Refusal Run::FindDatabase() {
  const Place ini_path = InFolder("Velmora.Ini");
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
  db_folder_ = NativeFolder(ReadProfileString(os_, ini_path, "Qor", "Database", kDatabaseValueMax),
                            os_.Separator());
  if (db_folder_.empty()) return Refused(RunOutcome::kNoDatabase, kNoDatabaseMessage);
  // A relative folder is found below the chosen one.
  std::string error;
  // Listed now, so that a folder that cannot be listed is refused before
  // the part file is made.
  if (!db_.Open(InFolder(db_folder_), &error) || !os_.ListFolder(db_.get(), &db_entries_, &error))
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
  // No file can take a folder's name.
  if (earlier == FileKind::kFolder)
    return Refused(RunOutcome::kOutputFailed, OutputIsAFolderText(report_.output_path));
  std::string error;
  // Found out now rather than after the whole database is packed.
  if (earlier == FileKind::kRegular && !os_.CanReplace(output_name_, &error))
    return Refused(RunOutcome::kOutputFailed, InUseText(report_.output_path) + EarlierFileText(earlier));
  CreateFailure why = CreateFailure::kOther;
  *output = os_.CreateOutput(part_name_, &why, &error);
  if (*output) return std::nullopt;
  const std::string text = why == CreateFailure::kHeldElsewhere ? RunUnderWayText()
                           : why == CreateFailure::kNameTaken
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
  const Fault fault = file.result.code;
  const bool zlib_failed = fault == Fault::kCannotCompress || fault == Fault::kNoMemory;
  report_.missing.push_back(
      {file.name, MissingReason(file.result), zlib_failed ? file.result.detail : std::string()});
  events_.FileMissing(report_.missing.back());
}

// Every table's files, in the order of their records, with their sizes.
TableListing Run::ListTables() {
  TableListing listing;
  for (size_t t = 0; t < kTableCount; ++t) {
    for (std::string& name : TableFilesIn(db_entries_, t)) {
      ListedFile file{std::move(name)};
      if (!os_.SizeOfFile(Place(db_.get(), file.name), &file.bytes)) file.bytes = 0;
      listing.files.push_back(std::move(file));
    }
    listing.table_end[t] = listing.files.size();
  }
  return listing;
}

// Every table in order, its files compressed ahead of their turn by the
// pool's workers when there are several jobs; false, with the reason, when
// the support file cannot be completed.
bool Run::PackTables(OutputFile* output, std::string* failure) {
  const TableListing listing = ListTables();
  events_.TablesListed(listing, BytesRead(read_));
  const PackFolders folders{db_.get(), chosen_.get()};
  CompressorPool pool(os_, *read_, folders, listing.files, jobs_ > 1 ? jobs_ : 0);
  size_t index = 0;
  for (size_t t = 0; t < kTableCount; ++t) {
    events_.TableStarted(t, kTables[t].description);
    // One job packs a table through one temporary file, made even for a
    // table without files.
    TempFile table_temp;
    const Result made = jobs_ > 1 ? Result() : TempFile::Make(os_, chosen_.get(), &table_temp);
    if (made.StopsTheRun()) {
      *failure = StopText(made);
      return false;
    }
    for (; index < listing.table_end[t]; ++index) {
      CompressedFile compressed = pool.Take(index, table_temp.place());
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
  bool taken = false;
  if (!os_.PublishOutput(output, output_name_, AtTheName::kReplace, &taken, &error))
    return CannotPutInPlaceText(report_.output_path, error);
  return "";
}

// Stops a run whose support file cannot be completed: the part written is
// removed so that it is never sent, unless its name leads to another file
// by now, which is left alone.
Ending Run::Abandon(OutputFile* output, const std::string& failure) {
  std::string error;
  const bool removed = os_.DiscardOutput(output, &error);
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

// The chosen folder, opened once: its full path is told now, and is only
// shown from then on.
Refusal Run::OpenChosen(const std::string& folder) {
  std::string error;
  if (!chosen_.Open(folder, &error)) {
    // Such a path names no folder, or another one, and its words would
    // mislead.
    if (os_.MayHaveLostLetters(folder))
      return Refused(RunOutcome::kFolderNameUnusable, kFolderNameUnusableMessage);
    return Refused(RunOutcome::kFolderUnusable, FolderUnusableText(folder, error));
  }
  if (os_.FullPathOf(chosen_.get()).empty())
    return Refused(RunOutcome::kFolderUnusable, NoFullPathText(folder));
  // Such a path would name no folder, and "no Velmora" would mislead.
  if (!os_.NameFits(chosen_.get()))
    return Refused(RunOutcome::kFolderNameUnusable, kFolderNameUnusableMessage);
  return std::nullopt;
}

RunReport Run::Start(const std::string& folder) {
  Refusal refusal = OpenChosen(folder);
  if (refusal) return End(*refusal);
  const std::string chosen_folder = os_.FullPathOf(chosen_.get());
  refusal = CheckFolderPath(chosen_folder);
  if (!refusal) refusal = FindDatabase();
  if (refusal) return End(*refusal);

  report_.output_path = chosen_folder + os_.Separator() + kSupportFileName;
  output_name_ = InFolder(kSupportFileName);
  part_name_ = InFolder(std::string(kSupportFileName) + kPartSuffix);
  OutputFile* output = nullptr;
  refusal = CreatePart(&output);
  if (refusal) return End(*refusal);

  events_.PackingStarted(chosen_folder);
  std::string failure;
  try {
    if (PackTables(output, &failure)) failure = PutInPlace(output);
  } catch (const std::bad_alloc&) {
    // What the packing held is gone with it; the part file goes too.
    failure = kNoMemoryText;
  }
  const Ending ending = failure.empty() ? Finish() : Abandon(output, failure);
  // Held until it has its name or is removed, and the folder with it, so
  // that no other run makes a part file of its own meanwhile. Once its data
  // is on the disk and the name is given, a failed close loses nothing.
  std::string ignored;
  os_.CloseOutput(output, &ignored);
  return End(ending);
}

}  // namespace

RunReport RunSupportFile(const std::string& folder, const RunSettings& settings,
                         RunEvents& events, Platform& platform) {
  return Run(events, platform, settings).Start(folder);
}

unsigned DefaultJobs() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs);
}

}  // namespace fardel
