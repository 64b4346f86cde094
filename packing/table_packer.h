// Appends the table files of one database table to the support file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"
#include "support_window.h"

namespace fardel {

struct PackedFile {
  std::string name;
  uint64_t bytes_in = 0;   // size of the table file
  uint64_t bytes_out = 0;  // size of its record's data
};

// A table file that got no record, and why.
struct MissingFile {
  std::string name;
  std::string reason;
};

// Told about every table file as it is packed or passed over.
class PackListener {
 public:
  virtual ~PackListener() = default;
  virtual void FilePacked(const PackedFile& file) = 0;
  virtual void FileMissing(const MissingFile& file) = 0;
};

// What one run of the packer shares between its tables.
struct PackSession {
  Platform& platform;
  SupportWindow& window;
  PackListener* listener;  // may be null
  OutputFile* output;
  uint32_t records = 0;
  uint64_t bytes_written = 0;
  std::vector<MissingFile> missing;
  std::vector<std::string> warnings;
  std::string failure;  // set when PackTable returns false
};

// True when name belongs to table base_name: it is the base name, or the base
// name followed by a dot, compared without regard to case.
bool IsTableFile(const std::string& name, const std::string& base_name);

// Shows description on the compressing face and appends one record per file
// of table base_name found under db_prefix (a folder ending in a separator).
// A file that cannot be read or compressed is recorded in session.missing
// and the others are still packed. Returns false, with session.failure set,
// when the support file or the temporary file cannot be written; the support
// file is then incomplete.
bool PackTable(PackSession& session, const std::string& db_prefix,
               const char* description, const std::string& base_name);

}  // namespace fardel
