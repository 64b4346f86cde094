// The rules a stored record name must meet to become a file.
#pragma once

#include <map>
#include <string>

#include "support_reader.h"

namespace fardel {

// Why a stored name cannot be used as a file name in the target folder, or
// null when it can. The rules are those of Windows, where support files are
// made, on every platform: a name Windows could not have stored is not
// taken anywhere.
const char* UnsafeNameReason(const std::string& name);

// The names of the records so far, as the file system compares them.
class RecordNames {
 public:
  // Why extract refuses the record's name; empty when it takes it.
  std::string Problem(const RecordHeader& header);

 private:
  std::map<std::string, RecordHeader> first_;  // by name key
};

}  // namespace fardel
