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
constexpr const char kFolderNameUnusableMessage[] =
    "The path of the selected folder has characters that this program cannot use (letters "
    "that are not in the system's code page for non-Unicode programs). Move the Velmora "
    "folder, or rename it or the folders above it, so that its path has none of them, and "
    "try again.";
constexpr const char kIniTooLargeMessage[] =
    "The Velmora.Ini in the selected folder is larger than 1 MB, far larger than Velmora "
    "makes it, so it is not read! Check that it is Velmora's own settings file.";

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
  bool changed = false;    // it changed while it was packed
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

struct RunReport {
  RunOutcome outcome = RunOutcome::kNotVelmora;
  std::string output_path;
  uint32_t records = 0;
  uint64_t bytes = 0;
  std::vector<MissingFile> missing;
  std::vector<std::string> changed;  // packed, but changed while they were read
};

// Runs the packer on chosen_folder, which must be the current directory and
// a full path without a trailing separator (except for a root folder). The
// run names its files relative to the current directory, so that they can be
// opened wherever the platform lets a folder's full path grow past its limit;
// the full path is only shown.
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
