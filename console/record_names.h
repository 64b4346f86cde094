// The rules a stored record name must meet to become a file, and how a name
// is shown on a terminal.
#pragma once

#include <map>
#include <string>

#include "support_reader.h"

namespace fardel {

// A name (or a text that holds one) as it can be shown on a terminal, the
// one way every name the tool writes as text is shown: control characters
// (C0, DEL, and C1 both as bytes 0x80 to 0x9F and in their UTF-8 form,
// which a terminal may take for CSI and the like) and bytes that are not
// well-formed UTF-8 are written as \xNN; UTF-8 letters are kept.
std::string Printable(const std::string& name);

// A text of several lines, each line as Printable shows it.
std::string PrintableLines(const std::string& text);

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
