// The support file run: what pressing "Create Upload File" does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fardel_config.h"
#include "platform.h"
#include "support_window.h"

namespace fardel {

constexpr const char kMessageCaption[] = "Support File Create";
constexpr const char kNoVelmoraMessage[] =
    "The selected folder does not contain Velmora!";
constexpr const char kNoDatabaseMessage[] =
    "The Velmora.Ini is invalid - it does not contain a database directory!";
constexpr const char kIniNotAFileMessage[] =
    "The Velmora.Ini in the selected folder is not a regular file, so it cannot be read!";

// Many mail services refuse attachments larger than this; a larger support
// file gets a note on the completion face.
constexpr uint64_t kMailLimitBytes = uint64_t{FARDEL_MAIL_LIMIT_MB} << 20;

struct TableEntry {
  const char* base_name;
  const char* description;
};

// The tables in the order their records appear in the support file.
extern const TableEntry kTables[16];

struct PackedFile {
  std::string name;
  uint64_t bytes_in = 0;   // size of the table file
  uint64_t bytes_out = 0;  // size of its record's data
};

// A table file that got no record, and why, in words for the user.
struct MissingFile {
  std::string name;
  std::string reason;
};

// Told about every table file as it is packed or passed over.
class PackListener {
 public:
  virtual ~PackListener() = default;
  // Before the first table, with the database folder (ending in a separator).
  virtual void DatabaseFound(const std::string& db_prefix) { (void)db_prefix; }
  virtual void FilePacked(const PackedFile& file) = 0;
  virtual void FileMissing(const MissingFile& file) = 0;
};

enum class RunOutcome {
  kNotVelmora,      // no Velmora.Ini in the chosen folder
  kIniNotAFile,     // Velmora.Ini is a pipe, a device or the like
  kNoDatabase,      // Velmora.Ini names no database folder
  kDatabaseUnreadable,  // the database folder is missing or cannot be listed
  kOutputFailed,    // no complete support file could be written; none is left
  kCompleted,       // every table file is in the support file
  kCompletedWithMissing,  // the support file lacks the files in `missing`
  kCompletedNoTableFiles,  // the database folder holds no table file at all
};

struct RunReport {
  RunOutcome outcome = RunOutcome::kNotVelmora;
  std::string output_path;
  uint32_t records = 0;
  uint64_t bytes = 0;
  std::vector<MissingFile> missing;
};

// Runs the packer on chosen_folder, which must be the current directory and
// a full path without a trailing separator (except for a root folder).
// With jobs above 1, that many threads compress the table files ahead of
// their turn; the support file is the same byte for byte. The window and the
// listener are called on the calling thread only. A support file larger
// than mail_limit bytes gets a note that it may be too large for e-mail.
RunReport RunSupportFile(const std::string& chosen_folder, SupportWindow& window,
                         Platform& platform, PackListener* listener = nullptr,
                         unsigned jobs = 1, uint64_t mail_limit = kMailLimitBytes);

constexpr unsigned kMaxJobs = 8;

// The number of processors, at most kMaxJobs.
unsigned DefaultJobs();

}  // namespace fardel
