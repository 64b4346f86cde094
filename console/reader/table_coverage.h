// Which of the sixteen tables a support file holds files of: the desk's
// way to tell an intact but incomplete file from a complete one.
#pragma once

#include <string>
#include <vector>

#include "table_catalogue.h"

namespace fardel {

class TableCoverage {
 public:
  void Add(const std::string& name);

  bool Complete() const { return MissingTables().empty(); }
  // The tables, in the order of the records, with no file in the file.
  std::vector<std::string> MissingTables() const;
  // The names of table's files, in the order of their records.
  const std::vector<std::string>& FilesOf(size_t table) const { return files_[table]; }
  // The names that are of no table.
  const std::vector<std::string>& Others() const { return others_; }

 private:
  std::vector<std::string> files_[kTableCount];
  std::vector<std::string> others_;
};

}  // namespace fardel
