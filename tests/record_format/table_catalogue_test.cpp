// Which table a file name belongs to, as the packer lists a folder and the
// desk's reader counts a support file's tables.
#include "table_catalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

size_t IndexOf(const std::string& base_name) {
  for (size_t t = 0; t < fardel::kTableCount; ++t)
    if (base_name == fardel::kTables[t].base_name) return t;
  return fardel::kNoTable;
}

TEST(TableCatalogue, ANameIsATablesFileByItsBaseNameBeforeTheFirstDot) {
  const struct {
    const char* name;
    const char* table;  // null: the file of no table
  } kCases[] = {
      {"Cust", "Cust"},
      {"Cust.DB", "Cust"},
      {"cust.db", "Cust"},
      {"CUST.PX", "Cust"},
      {"Cust.X.Y", "Cust"},
      {"Cust.", "Cust"},
      {"Co.DB", "Co"},
      {"CoLink.DB", "CoLink"},  // Co is a prefix of it, not its base name
      {"COLINK", "CoLink"},
      {"Customer.DB", nullptr},
      {"Cus.DB", nullptr},
      {"Cust DB", nullptr},
      {".Cust", nullptr},
      {"", nullptr},
      {"Velmora.Ini", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fardel::TableOf(c.name), c.table ? IndexOf(c.table) : fardel::kNoTable);
  }
}

TEST(TableCatalogue, EveryTableHasABaseNameOfItsOwnAndADescription) {
  std::set<std::string> folded;
  for (const fardel::TableEntry& table : fardel::kTables) {
    SCOPED_TRACE(table.base_name);
    EXPECT_EQ(fardel::TableOf(table.base_name), IndexOf(table.base_name));
    EXPECT_NE(std::string(table.description), "");
    std::string name = table.base_name;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(folded.insert(name).second) << "two tables share a name";
  }
}

}  // namespace
