/*
 * Maps a file name to the index of its table in the fixed table list, matching the part before the
 * first dot without regard to case.
 */
#include "table_catalogue.h"

#include "case_fold.h"

namespace fardel {

// Several tables share one description, so the description cannot stand in for the index.
const TableEntry kTables[kTableCount] = {
    {"Co", "Companies DataBase"},
    {"CoLink", "Companies DataBase"},
    {"Consult", "Distributor DataBase"},
    {"ConsHst", "Distributor DataBase"},
    {"Cust", "Customer DataBase"},
    {"DevItem", "Delivered Items DataBase"},
    {"LoanId", "Loans DataBase"},
    {"LoanStk", "Loans DataBase"},
    {"Option", "Options DataBase"},
    {"OnHand", "Stock Quantities DataBase"},
    {"StkQty", "Stock Quantities DataBase"},
    {"OrdItem", "Sales Orders DataBase"},
    {"OrdMisc", "Sales Orders DataBase"},
    {"Party", "Sales Orders DataBase"},
    {"OrdSent", "Companies Orders DataBase"},
    {"Sched", "Schedules DataBase"},
};

size_t TableOf(const std::string& name) {
  // With no dot, find gives npos and the whole name is kept: "Cust.DB" gives "Cust", "Cust" stays
  // "Cust".
  const std::string base = name.substr(0, name.find('.'));
  // The first match in list order is returned.
  for (size_t t = 0; t < kTableCount; ++t)
    if (SameFolded(base, kTables[t].base_name)) return t;
  return kNoTable;
}

}  // namespace fardel
