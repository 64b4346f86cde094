#include "help_texts.h"

#include "commands.h"
#include "fardel_config.h"
#include "support_run.h"

namespace fardel {

const char kUsage[] =
    "Usage: fardel-cli COMMAND [OPTIONS] ARGS\n"
    "\n"
    "Commands:\n"
    "  pack [-j N] [-q] [FOLDER]\n"
    "                        pack the Velmora folder FOLDER (default: the current\n"
    "                        folder) into FOLDER/SupportFile.dat\n"
    "  list [--json] FILE... a line per record (inflated size, compressed size,\n"
    "                        check, name), the totals, and the files of each table\n"
    "  verify [--json] FILE... check every record of each support file\n"
    "  extract [--force] [-q] [--max-bytes N] FILE DIR [NAME...]\n"
    "                        write the records (those named, or all) into DIR\n"
    "  extract -O [--max-bytes N] FILE [NAME...]\n"
    "                        write their content to standard output\n"
    "  help [COMMAND]        this help, or the command's\n"
    "\n"
    "  -h, --help            this help (after a command: the command's)\n"
    "  --version             the version\n"
    "\n"
    "A FILE of '-' is standard input. Run 'fardel-cli help COMMAND' for a command's\n"
    "options. An option's value may follow it as the next argument or after '='\n"
    "(--jobs=2); options may come before or after the arguments; '--' ends the\n"
    "options, so that the arguments after it may start with a dash.\n"
    "\n"
    "Exit codes: 0 done, the file good and complete; 1 not done, or a support file\n"
    "damaged (message on stderr); 2 wrong usage; 3 (pack) the support file was\n"
    "written but table files are missing from it, or the database folder holds\n"
    "none, (list, verify) the support file is intact but tables have no file in it;\n"
    "4 (list, verify, extract) the file is no support file (a folder, an archive,\n"
    "a text); 141 standard output's reader went away (list | head), nothing said;\n"
    "129, 130, 131, 143 ended by SIGHUP, Ctrl+C, SIGQUIT, SIGTERM (what the run had\n"
    "made is removed). Of several files, the worst code counts: 1, then 4, then 3.\n";

// The counts in the help come from the constants the tool goes by.
std::string PackHelp() {
  const std::string most = std::to_string(kMaxJobs);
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
    "With --json, standard output holds one JSON object per FILE (an array of them\n"
    "for several), written as the records are read: \"file\", then \"records\", an\n"
    "array of objects with \"index\", \"offset\", \"name\", \"table\" (null for a\n"
    "name of no table), \"length\" (what the record's length field claims),\n"
    "\"compressed_bytes\" (the bytes of it the file holds, as the plain form counts\n"
    "them), \"inflated_bytes\" and \"adler32\" (the content's, eight lowercase hex\n"
    "digits; both null where the data cannot be inflated) and \"problem\" (null, or\n"
    "the text the plain form reports); then the file's figures: \"record_count\",\n"
    "\"inflated_bytes\", \"compressed_bytes\", \"size_bytes\" (null when reading\n"
    "stopped early), \"read_bytes\", \"problem_count\", \"tables\" (each table with\n"
    "its \"files\"), \"others\" (names of no table), \"missing_tables\", \"complete\"\n"
    "and \"good\". A record whose header cannot be read has a null\n"
    "\"compressed_bytes\" too. The problems are not written to stderr then; a FILE\n"
    "that cannot be read or is no support file has no object, and its message is\n"
    "on stderr. Names, and the problems that repeat them, are bytes in the ANSI\n"
    "code page of the Windows that made the file, not UTF-8: each byte is written\n"
    "as the code point of its value, U+0000 to U+00FF (ISO 8859-1), and the\n"
    "document is ASCII. So the byte 0xC9 appears as \\u00c9, the letter it stands\n"
    "for in Windows-1252, and the name's bytes come back by encoding the name in\n"
    "ISO 8859-1.\n";

namespace {

constexpr char kReadExits[] =
    "Exit code 0 when every FILE is good and has files of all sixteen tables; 3 when\n"
    "one is intact but tables have no file in it (they are named); 4 when one is no\n"
    "support file (a folder, an archive, a text: what it is is said); 1 when one is\n"
    "damaged, has a name extract refuses, or cannot be read. The worst counts.\n";

}  // namespace

const std::string kListHelp = std::string(
    "Usage: fardel-cli list [--json] FILE...\n"
    "Prints a line per record of each support file FILE: inflated size, compressed\n"
    "size, the check (good; BAD, data damaged; NAME REFUSED, a name extract would\n"
    "refuse) and the name; then the totals, and per table the files it has and the\n"
    "tables with none. On a terminal with a header row and aligned columns,\n"
    "otherwise split by tabs. Each problem is told once, on stderr, with the\n"
    "record's index and byte offset. FILE may be '-' (standard input) or a pipe;\n"
    "reading stops after a record whose data is not a zlib stream, as its length\n"
    "cannot be trusted either. Several files are each headed by their name.\n"
    "  --json   print JSON instead (see below)\n") + kReadExits;

const std::string kVerifyHelp = std::string(
    "Usage: fardel-cli verify [--json] FILE...\n"
    "Inflates every record of each support file FILE and checks it, and checks its\n"
    "name as extract does; then says whether the file is good, and names the\n"
    "tables that have no file in it. Each problem is reported with the record's\n"
    "index and byte offset. FILE may be '-' (standard input) or a pipe; reading\n"
    "stops after a record whose data is not a zlib stream.\n"
    "  --json   print JSON instead (see below)\n") + kReadExits;

std::string ExtractHelp() {
  return "Usage: fardel-cli extract [--force] [-q] [--max-bytes N] FILE DIR [NAME...]\n"
         "       fardel-cli extract -O [--max-bytes N] FILE [NAME...]\n"
         "Writes the content of each record of the support file FILE (of the records\n"
         "named NAME, without regard to case, when names are given) into the existing\n"
         "folder DIR under its stored name, and lists the names written. Names that are\n"
         "not plain file names, or that Windows cannot hold, are refused, as are names\n"
         "that appear twice and names that the file system takes for the file of an\n"
         "earlier record.\n"
         "  --force         replace files that already exist in DIR\n"
         "  -q, --quiet     no list of the names written, no summary\n"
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
