// What the user sees and relies on, written out as the README gives it. The
// tests compare with these and never with the program's own constants, so a
// change to one of the program's texts, tables or codes fails a test.
#pragma once

namespace fardel_test {

constexpr char kCaptionText[] = "Support File Create";
constexpr char kNoVelmoraText[] = "The selected folder does not contain Velmora!";
constexpr char kNoDatabaseText[] =
    "The Velmora.Ini is invalid - it does not contain a database directory!";
constexpr char kIniNotAFileText[] =
    "The Velmora.Ini in the selected folder is not a regular file, so it cannot be read!";

// The sixteen tables in the order of their records, each with the
// description shown while it is packed.
struct TableText {
  const char* base_name;
  const char* description;
};
constexpr TableText kTableTexts[16] = {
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

// fardel-cli's exit codes.
constexpr int kExitCodeDone = 0;
constexpr int kExitCodeNotDone = 1;
constexpr int kExitCodeUsage = 2;
constexpr int kExitCodeMissing = 3;
constexpr int kExitCodeIncomplete = 3;  // list and verify: intact, tables with no file
constexpr int kExitCodeNotASupportFile = 4;
constexpr int kExitCodeOutputGone = 141;

}  // namespace fardel_test
