// What a support file run tells its front end as it goes: the graphical
// program and the console tool each show the events in their own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "table_catalogue.h"

namespace fardel {

// A table file as the run listed it before packing.
struct ListedFile {
  std::string name;
  uint64_t bytes = 0;  // its size then; 0 when it could not be told
};

// Every table's files, in the order of their records: those of table t end
// at table_end[t].
struct TableListing {
  std::vector<ListedFile> files;
  size_t table_end[kTableCount] = {};

  uint64_t TotalBytes() const;
};

class ReadCounter;

// What the compressor has read of the table files since packing began, on
// all the run's threads, and of that run alone. A value that any thread may
// ask while the run works and after it: a progress display polls it. It
// shares the run's counter, so a copy kept past the run's end stays good.
// One made empty counts nothing.
class BytesRead {
 public:
  BytesRead() = default;
  explicit BytesRead(std::shared_ptr<const ReadCounter> counter) : counter_(std::move(counter)) {}
  uint64_t SoFar() const;

 private:
  std::shared_ptr<const ReadCounter> counter_;
};

struct PackedFile {
  std::string name;
  uint64_t bytes_in = 0;   // size of the table file
  uint64_t bytes_out = 0;  // size of its record's data
  bool changed = false;    // it changed while it was packed
};

// A table file that got no record, and why, in words for the user.
struct MissingFile {
  std::string name;
  std::string reason;
  std::string zlib_diagnostic;  // when zlib failed on it (compressor.h); else empty
};

enum class RunOutcome {
  kFolderUnusable,     // the chosen folder cannot be opened, or its full path told
  kFolderPathTooLong,  // the files of a run cannot be named in the chosen folder
  kFolderNameUnusable,  // the chosen folder's path cannot be written in ANSI
  kNotVelmora,      // no Velmora.Ini in the chosen folder
  kIniNotAFile,     // Velmora.Ini is a pipe, a device or the like
  kIniTooLarge,     // Velmora.Ini is larger than kMaxProfileBytes
  kNoDatabase,      // Velmora.Ini names no database folder
  kDatabaseUnreadable,  // the database folder is missing or cannot be listed
  kOutputFailed,    // no complete support file could be written; none is left
  kCompleted,       // every table file is in the support file
  kCompletedWithMissing,  // the support file lacks the files in `missing`
  kCompletedNoTableFiles,  // the database folder holds no table file at all
};

// Whether a run that ended so wrote the support file.
inline bool MadeSupportFile(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kCompleted:
    case RunOutcome::kCompletedWithMissing:
    case RunOutcome::kCompletedNoTableFiles:
      return true;
    case RunOutcome::kFolderUnusable:
    case RunOutcome::kFolderPathTooLong:
    case RunOutcome::kFolderNameUnusable:
    case RunOutcome::kNotVelmora:
    case RunOutcome::kIniNotAFile:
    case RunOutcome::kIniTooLarge:
    case RunOutcome::kNoDatabase:
    case RunOutcome::kDatabaseUnreadable:
    case RunOutcome::kOutputFailed:
      return false;
  }
  return false;
}

struct RunReport {
  RunOutcome outcome = RunOutcome::kNotVelmora;
  std::string output_path;
  uint32_t records = 0;
  uint64_t bytes = 0;
  std::vector<MissingFile> missing;
  std::vector<std::string> changed;  // packed, but changed while they were read
  // Table files packed whose stream the program's deflate made did not
  // check, or found no memory, and that zlib compressed again: time lost,
  // no data.
  uint32_t remade_by_zlib = 0;
};

// The events of one run, all on the thread that called the run, in this
// order: PackingStarted once the support file has been begun (a run refused
// before that has none), TablesListed when its table files have been found;
// for each table in turn TableStarted, then
// FilePacked or FileMissing for each of its files; RunEnded last, always.
// A run abandoned while packing ends at once, without the tables left.
// Each event does nothing unless a front end makes it do something.
class RunEvents {
 public:
  virtual ~RunEvents() = default;

  // In chosen_folder, as the run was given it; the table files are listed
  // next, which takes a while in a large database.
  virtual void PackingStarted(const std::string& chosen_folder) { (void)chosen_folder; }
  // The table files about to be packed; read counts what the compressor
  // reads of them from now on.
  virtual void TablesListed(const TableListing& tables, const BytesRead& read) {
    (void)tables, (void)read;
  }
  // Table index (below kTableCount) is about to be packed.
  virtual void TableStarted(size_t index, const char* description) {
    (void)index, (void)description;
  }
  virtual void FilePacked(const PackedFile& file) { (void)file; }
  virtual void FileMissing(const MissingFile& file) { (void)file; }
  // The report, and the message the user is to be shown: empty when there
  // is nothing to tell.
  virtual void RunEnded(const RunReport& report, const std::string& message) {
    (void)report, (void)message;
  }
};

}  // namespace fardel
