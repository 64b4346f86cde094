// What a support file run tells its front end as it goes: the graphical
// program and the console tool each show the events in their own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "result.h"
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

// A table file that got no record, and why: the kind of fault and the
// system's words for its cause (zlib's diagnostic, when zlib failed on it:
// compressor.h).
struct MissingFile {
  std::string name;
  Fault fault = Fault::kCannotOpen;
  std::string error;  // may be empty
};

// A file the run made and could not remove, and the system's words for why.
struct LeftFile {
  std::string path;  // its full path
  std::string error;
};

enum class RunOutcome {
  kFolderUnusable,     // the chosen folder cannot be opened, or its full path told
  kFolderPathTooLong,  // the files of a run cannot be named in the chosen folder
  kFolderNameUnusable,  // the chosen folder's path cannot be written in ANSI
  kNotVelmora,      // no Velmora.Ini in the chosen folder
  kIniNotAFile,     // Velmora.Ini is a pipe, a device or the like
  kIniTooLarge,     // Velmora.Ini is larger than kMaxProfileBytes
  kIniUnreadable,   // Velmora.Ini is there, but cannot be opened, examined or read
  kNoDatabase,      // Velmora.Ini names no database folder
  kDatabaseUnreadable,  // the database folder is missing or cannot be listed
  kNoTableFiles,    // the database folder holds no table file at all
  kOutputFailed,    // no complete support file could be written; none is left
  kCompleted,       // every table file is in the support file
  kCompletedWithMissing,  // the support file lacks the files in `missing`
};

// Whether a run that ended so wrote the support file.
inline bool MadeSupportFile(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kCompleted:
    case RunOutcome::kCompletedWithMissing:
      return true;
    case RunOutcome::kFolderUnusable:
    case RunOutcome::kFolderPathTooLong:
    case RunOutcome::kFolderNameUnusable:
    case RunOutcome::kNotVelmora:
    case RunOutcome::kIniNotAFile:
    case RunOutcome::kIniTooLarge:
    case RunOutcome::kIniUnreadable:
    case RunOutcome::kNoDatabase:
    case RunOutcome::kDatabaseUnreadable:
    case RunOutcome::kNoTableFiles:
    case RunOutcome::kOutputFailed:
      return false;
  }
  return false;
}

// What stopped a run that made no support file, in the detail its words
// need; kNone for a completed run.
enum class RunStop {
  kNone,
  // The chosen folder.
  kFolderCannotBeOpened,  // error
  kNoFullPath,
  kFolderNameUnusable,
  kFolderPathTooLong,
  // Velmora.Ini, whose full name is the subject.
  kNotVelmora,
  kIniNotAFile,
  kIniTooLarge,
  kIniNotPermitted,      // error
  kIniCannotBeOpened,    // error, for another cause
  kIniCannotBeExamined,  // error
  kIniCannotBeRead,      // error
  kNoDatabase,
  // The database folder, whose full path is the subject.
  kDatabaseUnreadable,  // error
  kNoTableFiles,
  // The support file, before it is begun.
  kOutputNotAFile,
  kOutputIsAFolder,
  kOutputInUse,
  kRunUnderWay,
  kPartInTheWay,   // error
  kCannotCreate,   // error
  // While it is written; the part file is removed, or told to be left.
  kMakeTemp,       // error
  kWriteTemp,      // error, may be empty
  kReadTempBack,   // error, may be empty
  kWriteOutput,    // error
  kFlushFailed,    // error
  kCannotPutInPlace,  // error
  kNoMemory,
};

// The facts of a run's end, which each front end words in its own way.
struct RunReport {
  RunOutcome outcome = RunOutcome::kNotVelmora;
  RunStop stop = RunStop::kNone;
  std::string folder;       // the chosen folder as the run was given it
  std::string folder_path;  // its full path; empty until it is told
  // The full name of the file or folder the stop concerns (Velmora.Ini,
  // the database folder), and the system's words for its cause.
  std::string subject;
  std::string error;
  // A run stopped while writing: the part file could not be removed, and
  // why; it is not to be sent.
  bool part_left = false;
  std::string part_error;
  // An earlier support file still stands at the name after a failed run.
  bool earlier_left = false;

  std::string output_path;
  uint32_t records = 0;
  uint64_t bytes = 0;       // of the support file
  uint64_t bytes_read = 0;  // of the table files packed
  // Set when the support file is larger than this limit: it may be too
  // large to send by e-mail.
  uint64_t mail_limit_passed = 0;
  std::vector<MissingFile> missing;
  std::vector<std::string> changed;  // packed, but changed while they were read
  std::vector<LeftFile> temps_left;  // temporary files that stayed behind
  // Table files packed whose stream the program's deflate made did not
  // check, or found no memory, and that zlib compressed again: time lost,
  // no data.
  uint32_t remade_by_zlib = 0;
  // Of those, the streams that did not check: a fault of the program's own
  // deflate, where the rest only met a want of memory.
  uint32_t failed_checks = 0;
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

  // In the chosen folder, whose full path is full_path; the table files are
  // listed next, which takes a while in a large database.
  virtual void PackingStarted(const std::string& full_path) { (void)full_path; }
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
  // The facts of the run's end, for the front end to word.
  virtual void RunEnded(const RunReport& report) { (void)report; }
};

}  // namespace fardel
