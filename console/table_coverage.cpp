/*
 * Sorts file names by the table their base name matches and lists the tables that no added file
 * matched; names that match no table are kept apart.
 */
#include "table_coverage.h"

#include "case_fold.h"
#include "support_run.h"

namespace fardel {
namespace {

// Below kTableCount, or kTableCount for a name of no table.
size_t TableIndex(const std::string& name) {
  // Everything from the first dot is dropped, and without a dot find gives npos so the whole name
  // is kept; both sides are folded by FoldedCopy before comparing.
  const std::string base = FoldedCopy(name.substr(0, name.find('.')));
  for (size_t t = 0; t < kTableCount; ++t)
    if (base == FoldedCopy(kTables[t].base_name)) return t;
  return kTableCount;
}

}  // namespace

const char* TableOfName(const std::string& name) {
  const size_t table = TableIndex(name);
  return table < kTableCount ? kTables[table].base_name : nullptr;
}

void TableCoverage::Add(const std::string& name) {
  // Duplicates are kept as added; MissingTables only asks whether a table has any file.
  const size_t table = TableIndex(name);
  (table < kTableCount ? files_[table] : others_).push_back(name);
}

std::vector<std::string> TableCoverage::MissingTables() const {
  std::vector<std::string> missing;
  for (size_t t = 0; t < kTableCount; ++t)
    if (files_[t].empty()) missing.push_back(kTables[t].base_name);
  return missing;
}

}  // namespace fardel
