// What a file handed to list, verify or extract is, when it is plainly no
// support file: told from its first bytes, so that a zip or a text is named
// as what it is rather than read as records.
#pragma once

#include <cstddef>
#include <string>

namespace fardel {

// The first bytes looked at: enough for a record's length and the longest
// name with its 0x00, and for the magic numbers of the usual archives.
constexpr size_t kKindBytes = 512;

// Given a file's first bytes (all of them when it is shorter), what it is
// and what to do instead, such as "a zip archive, not a support file: unzip
// it and give the SupportFile.dat inside"; empty when it may be a support
// file.
std::string NotASupportFile(const std::string& start);

}  // namespace fardel
