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
#include "support_format.h"
#include "table_catalogue.h"
#include "table_packer.h"

namespace fardel {
namespace {

// The profile reader's buffer holds 150 characters with its terminator.
constexpr size_t kDatabaseValueMax = 149;

// How a run ends; the facts its words need are in the run's report.
struct Ending {
  RunOutcome outcome;
  RunStop stop;
};

// What ends a run before anything is written, when a check finds it.
using Refusal = std::optional<Ending>;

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
  // Records the cause of a stop: the system's words, and the full name of
  // the file or folder it concerns.
  Ending Stopped(RunOutcome outcome, RunStop stop, const std::string& error = std::string(),
                 const std::string& subject = std::string());
  Refusal OpenChosen(const std::string& folder);
  Refusal CheckFolderPath();
  Refusal FindDatabase();
  Refusal ReadIni();
  Refusal ListDatabase();
  // A file of the chosen folder, and its full name.
  Place InFolder(const std::string& name) const { return Place(chosen_.get(), name); }
  std::string FullName(const std::string& name) const;
  std::string DatabasePath() const;
  Access SupportFileAccess(const TableListing& listing);
  Refusal CreatePart(const Access& access, File** output);
  TableListing ListTables();
  bool PackTables(File* output, const TableListing& listing, Result* failure);
  void FileDone(const FileResult& file);
  void RemoveTemp(TempFile& temp);
  Refusal PutInPlace(File* output);
  Ending Abandon(File* output, const Ending& failure);
  bool EarlierLeft() { return os_.KindOfFile(output_name_) == FileKind::kRegular; }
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
};

// A folder written in a Velmora.Ini, whose separators are backslashes, with
// the platform's own separators.
std::string NativeFolder(std::string ini_value, char separator) {
  std::replace(ini_value.begin(), ini_value.end(), '\\', separator);
  return ini_value;
}

// Whether a folder so written stands on its own, or is found below the
// chosen one: a root, or on Windows a drive, opens it.
bool IsFullPath(const std::string& folder, char separator) {
  return !folder.empty() &&
         (folder[0] == separator || (separator == '\\' && folder.size() > 1 && folder[1] == ':'));
}

Ending Run::Stopped(RunOutcome outcome, RunStop stop, const std::string& error,
                    const std::string& subject) {
  report_.error = error;
  report_.subject = subject;
  return {outcome, stop};
}

// A temporary file's name in the folder starts with "." and a separator.
std::string Run::FullName(const std::string& name) const {
  const bool dotted = name.size() > 2 && name[0] == '.' && name[1] == os_.Separator();
  return report_.folder_path + os_.Separator() + (dotted ? name.substr(2) : name);
}

// The database folder in full, as it was opened, or as Velmora.Ini names it
// when it was not.
std::string Run::DatabasePath() const {
  const std::string opened = db_.get() ? os_.FullPathOf(db_.get()) : std::string();
  if (!opened.empty()) return opened;
  return IsFullPath(db_folder_, os_.Separator()) ? db_folder_ : FullName(db_folder_);
}

// The settings file, read as a file of the chosen folder: a file that is
// not there is no Velmora folder, a file that is there but cannot be read
// says so, with the system's words.
Refusal Run::ReadIni() {
  const Place ini_path = InFolder("Velmora.Ini");
  switch (os_.KindOfFile(ini_path)) {
    case FileKind::kFolder:
      return Stopped(RunOutcome::kNotVelmora, RunStop::kNotVelmora);
    case FileKind::kOther:
      return Stopped(RunOutcome::kIniNotAFile, RunStop::kIniNotAFile);
    case FileKind::kNone:  // nothing, or what it is could not be told: opening it tells
    case FileKind::kRegular:
      break;
  }
  const ProfileValue read = ReadProfileString(os_, ini_path, "Qor", "Database", kDatabaseValueMax);
  const std::string ini = FullName("Velmora.Ini");
  switch (read.fault) {
    case ProfileFault::kNone: break;
    case ProfileFault::kNotFound: return Stopped(RunOutcome::kNotVelmora, RunStop::kNotVelmora);
    case ProfileFault::kTooLarge: return Stopped(RunOutcome::kIniTooLarge, RunStop::kIniTooLarge);
    case ProfileFault::kNotPermitted:
      return Stopped(RunOutcome::kIniUnreadable, RunStop::kIniNotPermitted, read.error, ini);
    case ProfileFault::kCannotOpen:
      return Stopped(RunOutcome::kIniUnreadable, RunStop::kIniCannotBeOpened, read.error, ini);
    case ProfileFault::kCannotExamine:
      return Stopped(RunOutcome::kIniUnreadable, RunStop::kIniCannotBeExamined, read.error, ini);
    case ProfileFault::kCannotRead:
      return Stopped(RunOutcome::kIniUnreadable, RunStop::kIniCannotBeRead, read.error, ini);
  }
  db_folder_ = NativeFolder(read.value, os_.Separator());
  if (db_folder_.empty()) return Stopped(RunOutcome::kNoDatabase, RunStop::kNoDatabase);
  return std::nullopt;
}

// The support file holds the tables' data: it grants nobody an access that
// the file it replaces, or else the table files it holds, did not grant.
Access Run::SupportFileAccess(const TableListing& listing) {
  Access access;
  if (os_.AccessOf(output_name_, &access)) return Access().Within(access);
  for (const ListedFile& file : listing.files) {
    Access table;
    if (os_.AccessOf(Place(db_.get(), file.name), &table)) access = access.Within(table);
  }
  return access;
}

// The database folder, listed now, so that a folder that cannot be listed
// is refused before the part file is made. A relative folder is found below
// the chosen one.
Refusal Run::ListDatabase() {
  std::string error;
  if (!db_.Open(InFolder(db_folder_), &error) || !os_.ListFolder(db_.get(), &db_entries_, &error)) {
    return Stopped(RunOutcome::kDatabaseUnreadable, RunStop::kDatabaseUnreadable, error,
                   DatabasePath());
  }
  return std::nullopt;
}

// The settings file and the database folder it names, which must be there
// to be listed: an empty support file must never pass for a packed
// database.
Refusal Run::FindDatabase() {
  Refusal refusal = ReadIni();
  if (!refusal) refusal = ListDatabase();
  return refusal;
}

// Creates the support file under its part name.
Refusal Run::CreatePart(const Access& access, File** output) {
  const FileKind earlier = os_.KindOfFile(output_name_);
  report_.earlier_left = earlier == FileKind::kRegular;
  // A pipe or a device is left alone: Windows cannot always put a file in
  // its place, and it is nothing an earlier run made.
  if (earlier == FileKind::kOther) return Stopped(RunOutcome::kOutputFailed, RunStop::kOutputNotAFile);
  // No file can take a folder's name.
  if (earlier == FileKind::kFolder)
    return Stopped(RunOutcome::kOutputFailed, RunStop::kOutputIsAFolder);
  std::string error;
  // Found out now rather than after the whole database is packed.
  if (earlier == FileKind::kRegular && !os_.CanReplace(output_name_, &error))
    return Stopped(RunOutcome::kOutputFailed, RunStop::kOutputInUse, error);
  CreateFailure why = CreateFailure::kOther;
  *output = os_.CreateOutput(part_name_, access, &why, &error);
  if (*output) return std::nullopt;
  const RunStop stop = why == CreateFailure::kHeldElsewhere ? RunStop::kRunUnderWay
                       : why == CreateFailure::kNameTaken   ? RunStop::kPartInTheWay
                                                            : RunStop::kCannotCreate;
  return Stopped(RunOutcome::kOutputFailed, stop, error);
}

void Run::FileDone(const FileResult& file) {
  if (file.result.ok()) {
    if (file.remade != Remade::kNo) ++report_.remade_by_zlib;
    if (file.remade == Remade::kFailedCheck) ++report_.failed_checks;
    ++report_.records;
    report_.bytes += RecordSize(file.name.size(), file.bytes_out);
    report_.bytes_read += file.bytes_in;
    if (file.changed) report_.changed.push_back(file.name);
    events_.FilePacked({file.name, file.bytes_in, file.bytes_out, file.changed});
    return;
  }
  report_.missing.push_back({file.name, file.result.code, file.result.detail});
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
// pool's workers when there are several jobs; false, with the fault, when
// the support file cannot be completed.
bool Run::PackTables(File* output, const TableListing& listing, Result* failure) {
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
      *failure = made;
      return false;
    }
    for (; index < listing.table_end[t]; ++index) {
      CompressedFile compressed = pool.Take(index, table_temp.place());
      Result& result = compressed.file.result;
      if (result.ok()) result = AppendCompressed(os_, output, compressed);
      RemoveTemp(compressed.own_temp);
      if (!compressed.stale_temp.empty())
        report_.temps_left.push_back({FullName(compressed.stale_temp), compressed.stale_temp_error});
      if (result.StopsTheRun()) {
        *failure = result;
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
  if (!temp.Remove(&error)) report_.temps_left.push_back({FullName(path), error});
}

// Forces the complete support file to the disk before it takes the name of
// the earlier one, so that a power cut cannot leave an empty file in its
// place; the stop when that fails, else none.
Refusal Run::PutInPlace(File* output) {
  std::string error;
  if (!os_.Sync(output, &error))
    return Stopped(RunOutcome::kOutputFailed, RunStop::kFlushFailed, error);
  bool taken = false;
  if (!os_.PublishOutput(output, output_name_, AtTheName::kReplace, &taken, &error))
    return Stopped(RunOutcome::kOutputFailed, RunStop::kCannotPutInPlace, error);
  return std::nullopt;
}

// The stop of a run whose support file cannot be completed, for the fault
// that stopped it.
RunStop StopOf(Fault fault) {
  switch (fault) {
    case Fault::kMakeTemp: return RunStop::kMakeTemp;
    case Fault::kWriteTemp: return RunStop::kWriteTemp;
    case Fault::kReadTempBack: return RunStop::kReadTempBack;
    default: return RunStop::kWriteOutput;
  }
}

// Stops a run whose support file cannot be completed: the part written is
// removed so that it is never sent, unless its name leads to another file
// by now, which is left alone.
Ending Run::Abandon(File* output, const Ending& failure) {
  report_.part_left = !os_.DiscardOutput(output, &report_.part_error);
  report_.earlier_left = EarlierLeft();
  return failure;
}

// A completed run, with what its notes tell.
Ending Run::Finish() {
  if (report_.bytes > mail_limit_) report_.mail_limit_passed = mail_limit_;
  return {report_.missing.empty() ? RunOutcome::kCompleted : RunOutcome::kCompletedWithMissing,
          RunStop::kNone};
}

// The one place where a run's end is told and recorded.
RunReport Run::End(const Ending& ending) {
  report_.outcome = ending.outcome;
  report_.stop = ending.stop;
  events_.RunEnded(report_);
  return report_;
}

// The part file has the longest name a run makes in the chosen folder. A
// folder whose path leaves no room for it is named as the reason, rather
// than said to hold no Velmora.
Refusal Run::CheckFolderPath() {
  const size_t longest = report_.folder_path.size() + 1 + std::string(kSupportFileName).size() +
                         std::string(kPartSuffix).size();
  if (longest <= os_.LongestPath()) return std::nullopt;
  return Stopped(RunOutcome::kFolderPathTooLong, RunStop::kFolderPathTooLong);
}

// The chosen folder, opened once: its full path is told now, and is only
// shown from then on.
Refusal Run::OpenChosen(const std::string& folder) {
  std::string error;
  if (!chosen_.Open(folder, &error)) {
    // Such a path names no folder, or another one, and its words would
    // mislead.
    if (os_.MayHaveLostLetters(folder))
      return Stopped(RunOutcome::kFolderNameUnusable, RunStop::kFolderNameUnusable);
    return Stopped(RunOutcome::kFolderUnusable, RunStop::kFolderCannotBeOpened, error);
  }
  report_.folder_path = os_.FullPathOf(chosen_.get());
  if (report_.folder_path.empty()) return Stopped(RunOutcome::kFolderUnusable, RunStop::kNoFullPath);
  // Such a path would name no folder, and "no Velmora" would mislead.
  if (!os_.NameFits(chosen_.get()))
    return Stopped(RunOutcome::kFolderNameUnusable, RunStop::kFolderNameUnusable);
  return std::nullopt;
}

RunReport Run::Start(const std::string& folder) {
  report_.folder = folder;
  Refusal refusal = OpenChosen(folder);
  if (!refusal) refusal = CheckFolderPath();
  if (!refusal) refusal = FindDatabase();
  if (refusal) return End(*refusal);

  report_.output_path = FullName(kSupportFileName);
  output_name_ = InFolder(kSupportFileName);
  part_name_ = InFolder(std::string(kSupportFileName) + kPartSuffix);
  // A database folder without a table file is no database: nothing is made.
  const TableListing listing = ListTables();
  if (listing.files.empty()) {
    report_.earlier_left = EarlierLeft();
    return End(Stopped(RunOutcome::kNoTableFiles, RunStop::kNoTableFiles, "", DatabasePath()));
  }
  File* output = nullptr;
  refusal = CreatePart(SupportFileAccess(listing), &output);
  if (refusal) return End(*refusal);

  events_.PackingStarted(report_.folder_path);
  std::optional<Ending> failure;
  try {
    Result failed;
    if (!PackTables(output, listing, &failed))
      failure = Stopped(RunOutcome::kOutputFailed, StopOf(failed.code), failed.detail);
    else
      failure = PutInPlace(output);
  } catch (const std::bad_alloc&) {
    // What the packing held is gone with it; the part file goes too.
    failure = Stopped(RunOutcome::kOutputFailed, RunStop::kNoMemory);
  }
  const Ending ending = failure ? Abandon(output, *failure) : Finish();
  // Held until it has its name or is removed, and the folder with it, so
  // that no other run makes a part file of its own meanwhile. Once its data
  // is on the disk and the name is given, a failed close loses nothing.
  std::string ignored;
  os_.Close(output, &ignored);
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
