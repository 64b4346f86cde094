// The sixteen tables of Velmora whose files a support file holds: their
// base names, what the user is told each is, and the order of their records.
// The packer lists a folder's files by it; the desk's reader tells by it
// which tables a support file has files of.
#pragma once

#include <cstddef>
#include <string>

namespace fardel {

constexpr size_t kTableCount = 16;

struct TableEntry {
  const char* base_name;
  const char* description;
};

// The tables in the order their records appear in the support file.
extern const TableEntry kTables[kTableCount];

// What TableOf gives for a name of no table.
constexpr size_t kNoTable = kTableCount;

// The index in kTables of the table whose file name is: the base name, then
// nothing or a dot and more, compared without regard to case; kNoTable when
// it is the file of none.
size_t TableOf(const std::string& name);

}  // namespace fardel
