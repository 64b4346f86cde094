/*
 * Holds the text fardel-cli prints for help: the program's usage and each command's, which
 * main.cpp hands to CLI11 as each command's description, with a footer after it. Counts the tool
 * enforces are written in from its constants, kMaxJobs, kDefaultMaxContent and the mail limit, so
 * the help follows them. List and verify end with the shared exit-code paragraph kReadExits, and
 * kJsonHelp serves as their footer. The leading Usage: lines of each text are also what a
 * wrong-usage message repeats.
 */
#include "help_texts.h"

#include "commands.h"
#include "fardel_config.h"
#include "support_run.h"

namespace fardel {

// The program's help, also the description of main.cpp's CLI::App and the usage lines shown after
// a problem before any command; the worst-code order given at its end, 1, then 4, then 3, is the
// rank WorseExit goes by.
const char kUsage[] =
    "Usage: fardel-cli COMMAND [OPTIONS] ARGS\n"
    "\n"
    "Commands:\n"
    "  pack [-j N] [-q] [FOLDER]\n"
    "                        pack the Velmora folder FOLDER (default: the current\n"
    "                        folder) into FOLDER/SupportFile.dat\n"
    "  list [--json] [--all-tables] [--human-readable] FILE...\n"
    "                        a line per record (inflated size, compressed size,\n"
    "                        check, name), the totals, and the files of each table\n"
    "  verify [--json | -q] [--all-tables] FILE...\n"
    "                        check every record of each support file\n"
    "  extract [--force] [-q] [--keep-partial] [--max-bytes N] FILE DIR [NAME...]\n"
    "                        write the records (those named, or all) into DIR\n"
    "  extract -O [--max-bytes N] FILE [NAME...]\n"
    "                        write their content to standard output\n"
    "  help [COMMAND]        this help, or the command's\n"
    "\n"
    "  -h, --help            this help (after a command: the command's)\n"
    "  -V, --version         the version\n"
    "\n"
    "A FILE of '-' is standard input. Run 'fardel-cli help COMMAND' for a command's\n"
    "options. An option's value may follow it as the next argument or after '='\n"
    "(--jobs=2); options may come before or after the arguments; '--' ends the\n"
    "options, so that the arguments after it may start with a dash.\n"
    "\n"
    "Exit codes: 0 done, the support file intact; 1 not done, or a support file\n"
    "damaged (message on stderr); 2 wrong usage; 3 (pack) the support file was\n"
    "written but table files are missing from it, (list, verify) the support file\n"
    "holds no table file, or with --all-tables it is intact but tables have no\n"
    "file in it; 4 (list, verify, extract) the file is no support file (a folder,\n"
    "an archive, a text); 5 (pack) the database folder holds no table file, so no\n"
    "support file was made; 141 standard output's reader went away (list | head),\n"
    "nothing said;\n"
    "129, 130, 131, 143 ended by SIGHUP, Ctrl+C, SIGQUIT, SIGTERM (what the run had\n"
    "made is removed). Of several files, the worst code counts: 1, then 4, then 3.\n";

// The counts in the help come from the constants the tool goes by.
std::string PackHelp() {
  // kMaxJobs appears twice, as the top of the range and as the cap on the default; the same
  // constant bounds --jobs through main.cpp's Count transform, so the text and the check agree.
  const std::string most = std::to_string(kMaxJobs);
  // FARDEL_MAIL_LIMIT_MB_TEXT sits between two literals with no plus, so it must expand to a
  // string literal that the compiler joins to them; the pieces around kMaxJobs are joined at run
  // time, at each call.
  return "Usage: fardel-cli pack [-j N] [-q] [FOLDER]\n"
         "Reads the database folder from FOLDER/Velmora.Ini (section Qor, key Database),\n"
         "packs the files of the sixteen Velmora tables into FOLDER/SupportFile.dat and\n"
         "says where it is. Progress goes to stderr: on a terminal one line, redrawn\n"
         "(tables done, bytes read of the total, rate, time left); otherwise one line\n"
         "per table and per file. On a narrow terminal the rate goes first, then the\n"
         "bytes; the tables done and the time left stay. The closing line on stdout\n"
         "gives the records, the size, the ratio and the time taken.\n"
         "  -j, --jobs N  compress with N threads, 1 to " + most + " (default: the number of\n"
         "                processors, at most " + most + "); the file is the same for every N\n"
         "  -q, --quiet   no progress: only problems and the closing summary\n"
         "A support file larger than " FARDEL_MAIL_LIMIT_MB_TEXT " MB may be too large to send by\n"
         "e-mail; a note on stderr then says so, and the exit code stays 0.\n"
         "Exit codes: 0 done; 1 not done; 3 written, but files that could not be read\n"
         "are missing from it (they are listed); 5 no table file was found, so none\n"
         "was made.\n";
}

// Of list and verify.
const char kJsonHelp[] =
    "\n"
    "With --json, standard output holds one JSON object per FILE (an array of them,\n"
    "one a FILE, for several), the problems in it rather than on stderr. Its fields\n"
    "are in the manual page: man fardel-cli, section JSON.\n";

namespace {

// Appended to both kListHelp and kVerifyHelp; as a constexpr array it is ready before those
// strings are built during static initialization.
constexpr char kReadExits[] =
    "Exit code 0 when every FILE is intact; 3 when one holds no table file at all,\n"
    "or with --all-tables when tables have no file in it; 4 when one is no support\n"
    "file (a folder, an archive, a text: what it is is said); 1 when one is damaged,\n"
    "has a name extract refuses, or cannot be read. The worst counts.\n";

}  // namespace

// The first literal is wrapped in std::string so that + kReadExits joins strings; two plain
// character arrays cannot be added.
const std::string kListHelp = std::string(
    "Usage: fardel-cli list [--json] [--all-tables] [--human-readable] FILE...\n"
    "Prints a line per record of each support file FILE: inflated size, compressed\n"
    "size, the check (good; BAD, data damaged; NAME REFUSED, a name extract would\n"
    "refuse) and the name; then the totals, and per table the files it has and the\n"
    "tables with none. On a terminal with a header row and aligned columns,\n"
    "otherwise split by tabs. Each problem is told once, on stderr, with the\n"
    "record's index and byte offset. FILE may be '-' (standard input) or a pipe;\n"
    "reading stops after a record whose data is not a zlib stream, as its length\n"
    "cannot be trusted either. Several files are each headed by their name.\n"
    "  --json            print JSON instead (see below)\n"
    "  --all-tables      exit code 3 when tables have no file in a FILE\n"
    "  --human-readable  sizes as ls -h gives them (1.5K, 12M), not in bytes\n") + kReadExits;

// Built as kListHelp is; its -q is the flag main.cpp makes exclusive with --json, as the usage
// line's [--json | -q] says.
const std::string kVerifyHelp = std::string(
    "Usage: fardel-cli verify [--json | -q] [--all-tables] FILE...\n"
    "Inflates every record of each support file FILE and checks it, and checks its\n"
    "name as extract does; then says whether the file is good, and names the\n"
    "tables that have no file in it. Each problem is reported with the record's\n"
    "index and byte offset. FILE may be '-' (standard input) or a pipe; reading\n"
    "stops after a record whose data is not a zlib stream.\n"
    "  --json        print JSON instead (see below)\n"
    "  -q, --quiet   print nothing on stdout: the exit code tells, problems on stderr\n"
    "  --all-tables  exit code 3 when tables have no file in a FILE\n") + kReadExits;

// Built at each call, since kDefaultMaxContent goes through std::to_string; main.cpp calls it
// once, when it adds the extract command.
std::string ExtractHelp() {
  // UsageLines keeps every leading line that starts with Usage: or with seven spaces, so both the
  // indented [NAME...] line and the -O form are repeated after a wrong extract; a line indented
  // less would end the usage there.
  return "Usage: fardel-cli extract [--force] [-q] [--keep-partial] [--max-bytes N] FILE DIR\n"
         "                          [NAME...]\n"
         "       fardel-cli extract -O [--max-bytes N] FILE [NAME...]\n"
         "Writes the content of each record of the support file FILE (of the records\n"
         "named NAME, without regard to case, when names are given) into the existing\n"
         "folder DIR under its stored name, and lists the names written. Names that are\n"
         "not plain file names, or that Windows cannot hold, are refused, as are names\n"
         "that appear twice and names that the file system takes for the file of an\n"
         "earlier record.\n"
         "  --force         replace files that already exist in DIR\n"
         "  -q, --quiet     no list of the names written, no summary\n"
         "  --keep-partial  keep what inflated of a damaged record, as NAME.partial\n"
         "  -O, -p, --to-stdout\n"
         "                  write the records' content to standard output, one after\n"
         "                  the other, instead of files; nothing else goes there\n"
         "  --max-bytes N   stop a record whose content grows past N bytes, N in plain\n"
         "                  digits (default " + std::to_string(kDefaultMaxContent) + ")\n"
         "FILE may be '-' (standard input) or a pipe; reading stops after a record\n"
         "whose data is not a zlib stream. A DIR of '-' is standard output, as -O.\n"
         "Exit code 1 when any record was not extracted or a NAME is in no record; 4\n"
         "when FILE is no support file.\n";
}

}  // namespace fardel
