// The support file run: what pressing "Create Upload File" does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"
#include "support_window.h"
#include "table_packer.h"

namespace fardel {

constexpr const char kMessageCaption[] = "Support File Create";
constexpr const char kNoVelmoraMessage[] =
    "The selected folder does not contain Velmora!";
constexpr const char kNoDatabaseMessage[] =
    "The Velmora.Ini is invalid - it does not contain a database directory!";
constexpr const char kIniNotAFileMessage[] =
    "The Velmora.Ini in the selected folder is not a regular file, so it cannot be read!";

struct TableEntry {
  const char* base_name;
  const char* description;
};

// The tables in the order their records appear in the support file.
extern const TableEntry kTables[16];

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
RunReport RunSupportFile(const std::string& chosen_folder, SupportWindow& window,
                         Platform& platform, PackListener* listener = nullptr);

}  // namespace fardel
