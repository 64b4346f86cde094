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
    "The Velmora.Ini in the selected folder is not a regular file, so it cannot be read! Velmora keeps its settings in a plain file "
    "of that name: ask whoever looks after this computer, or call support.";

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

// After the list of files that could not be packed, in the window: a step
// for each cause that has one, then the last word.
constexpr char kInUseStep[] =
    "Files in use by another program: close Velmora, press \"Close\", start this program again "
    "and create the upload file once more to pack them too.";
constexpr char kNotPermittedStep[] =
    "Files you may not read: ask whoever looks after this computer to give you the right to "
    "read them, then create the upload file again.";
constexpr char kMissingStep[] =
    "Otherwise, send this upload file as it is and tell support which files are missing.";
// The same on the console.
constexpr char kConsoleInUseStep[] =
    "Files in use by another program: close Velmora, then run this command again to pack them too.";
constexpr char kConsoleNotPermittedStep[] =
    "Files you may not read: ask whoever looks after this computer to give you the right to "
    "read them, then run this command again.";
constexpr char kConsoleMissingStep[] =
    "Otherwise, send the upload file as it is and tell support which files are missing.";
// The next step after a failure that names a file of the system's.
constexpr char kCannotCreateStep[] =
    "If the disk is full, make room on it; else ask whoever looks after this computer to let "
    "you write to this folder. Then try again.";
constexpr char kDatabaseUnreadableStep[] =
    "Start Velmora and see that it opens its data (a network drive must be connected), then "
    "try again; if Velmora cannot open it either, ask whoever looks after this computer.";
// A database folder with no table file: the head, the folder's full path on
// a line of its own, then this.
constexpr char kNoTableFilesHead[] =
    "No table files were found in the database folder named in Velmora.Ini:";
constexpr char kNoTableFilesStep[] =
    "No upload file was made. Start Velmora and see that it shows its data; if it does, call "
    "support and tell them the name of this folder.";
constexpr char kIniTooLargeText[] =
    "The Velmora.Ini in the selected folder is larger than 1 MB, far larger than Velmora makes "
    "it, so it is not read! Check that it is Velmora's own settings file.";

// fardel-cli's exit codes.
constexpr int kExitCodeDone = 0;
constexpr int kExitCodeNotDone = 1;
constexpr int kExitCodeUsage = 2;
constexpr int kExitCodeMissing = 3;
constexpr int kExitCodeIncomplete = 3;  // list and verify: intact, tables with no file
constexpr int kExitCodeNotASupportFile = 4;
constexpr int kExitCodeNoTableFiles = 5;  // pack: the database folder holds no table file
constexpr int kExitCodeOutputGone = 141;

}  // namespace fardel_test
