/*
 * Files each record name under the table TableOf finds for it, or among the others, so
 * MissingTables can name every table left without a file.
 */
#include "table_coverage.h"

namespace fardel {

void TableCoverage::Add(const std::string& name) {
  const size_t table = TableOf(name);
  (table != kNoTable ? files_[table] : others_).push_back(name);
}

std::vector<std::string> TableCoverage::MissingTables() const {
  std::vector<std::string> missing;
  for (size_t t = 0; t < kTableCount; ++t)
    if (files_[t].empty()) missing.push_back(kTables[t].base_name);
  return missing;
}

}  // namespace fardel
