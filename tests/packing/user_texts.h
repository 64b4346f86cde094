// What the user sees and relies on, written out as the user documents give it. The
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

// After the list of files that could not be packed.
constexpr char kMissingStep[] =
    "Close Velmora, then press \"Create Upload File\" again to pack them too. If they still "
    "cannot be packed, send this upload file as it is and tell support which files are missing.";
// The next step after a failure that names a file of the system's.
constexpr char kCannotCreateStep[] =
    "Check that the folder may be written to and that the disk has room, then try again.";
constexpr char kDatabaseUnreadableStep[] =
    "Check that this folder exists and that you may open it (a network drive must be "
    "connected), then try again.";

// fardel-cli's exit codes.
constexpr int kExitCodeDone = 0;
constexpr int kExitCodeNotDone = 1;
constexpr int kExitCodeUsage = 2;
constexpr int kExitCodeMissing = 3;
constexpr int kExitCodeIncomplete = 3;  // list and verify: intact, tables with no file
constexpr int kExitCodeNotASupportFile = 4;
constexpr int kExitCodeOutputGone = 141;

}  // namespace fardel_test
