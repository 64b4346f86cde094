// Appends the table files of one database table to the support file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"

namespace fardel {

// What went wrong with a table file or a table. The words for the user are
// the run's; the packer gives only the kind and the platform's detail.
enum class Problem {
  kNone,
  // The file gets no record; the other files are still packed.
  kNameTooLong,
  kCannotOpen,
  kCannotRead,
  kCannotCompress,
  kTooLarge,
  // A file compressed ahead of its turn found no room on the disk to wait;
  // it is packed again in its turn, as one thread would.
  kNoRoomAhead,
  // The support file cannot be completed.
  kMakeTemp,
  kWriteTemp,
  kReadTempBack,
  kWriteOutput,
};

struct Outcome {
  Problem problem = Problem::kNone;
  std::string detail;  // the platform's words for the cause; may be empty

  bool ok() const { return problem == Problem::kNone; }
  bool StopsTheRun() const;
};

// What became of one table file.
struct FileResult {
  std::string name;
  Outcome outcome;         // ok: the file has its record
  uint64_t bytes_in = 0;   // size of the table file
  uint64_t bytes_out = 0;  // size of its record's data
  bool changed = false;    // it changed while it was read: the copy may not match the rest
};

// Told of each table file as soon as it is packed or passed over.
class FileObserver {
 public:
  virtual ~FileObserver() = default;
  virtual void FileDone(const FileResult& file) = 0;
};

struct TableResult {
  Outcome stop;            // not ok: the support file is incomplete
  std::string temp_left;   // a temporary file that could not be deleted
  std::string temp_error;  // and why
};

// The table files of base_name under db_prefix (a folder ending in a
// separator), in the order of the listing.
std::vector<std::string> ListTableFiles(Platform& os, const std::string& db_prefix,
                                        const std::string& base_name);

// Appends one record to output for each file of table base_name, through a
// temporary file in the current directory, telling observer of each file.
TableResult PackTable(Platform& os, OutputFile* output, const std::string& db_prefix,
                      const std::string& base_name, FileObserver& observer);

// The same for the files named, in their order.
TableResult PackFiles(Platform& os, OutputFile* output, const std::string& db_prefix,
                      const std::vector<std::string>& names, FileObserver& observer);

// A table file compressed ahead of its turn, waiting for its record to be
// appended.
struct CompressedFile {
  FileResult file;   // bytes_out is filled in when the record is appended
  std::string data;  // the zlib stream, when it stayed in memory
  std::string temp;  // else the temporary file holding it; empty when none was made
  uint64_t on_disk = 0;  // the bytes written to temp
};

// Compresses db_prefix + name into memory while the zlib stream stays within
// memory_cap bytes, and past that into a temporary file of its own in the
// current directory. Gives up early once stop is set. The caller deletes the
// temporary file, whatever the outcome.
CompressedFile CompressAhead(Platform& os, const std::string& db_prefix,
                             const std::string& name, size_t memory_cap,
                             const std::atomic<bool>& stop);

// Appends the record of a file compressed ahead and sets its bytes_out.
Outcome AppendCompressed(Platform& os, OutputFile* output, CompressedFile& compressed);

}  // namespace fardel
