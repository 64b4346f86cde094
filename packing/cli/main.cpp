// fardel-cli: packs a Velmora folder into SupportFile.dat, and reads such
// files back.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "../support_run.h"
#include "commands.h"
#include "tool_platform.h"
#include "fardel_config.h"

namespace {

// FARDEL_VERSION must expand to a string literal, since it is joined to the text at compile time.
constexpr const char kVersion[] = "fardel-cli " FARDEL_VERSION;

constexpr const char kUsage[] =
    "Usage: fardel-cli COMMAND [OPTIONS] ARGS\n"
    "\n"
    "Commands:\n"
    "  pack [FOLDER]         pack the Velmora folder FOLDER (default: the current\n"
    "                        folder) into FOLDER/SupportFile.dat\n"
    "  list FILE             one line per record: name, compressed size, inflated\n"
    "                        size, Adler-32 check\n"
    "  verify FILE           check every record of a support file\n"
    "  extract FILE DIR      write each record's content into the folder DIR\n"
    "\n"
    "Run 'fardel-cli COMMAND --help' for a command's options.\n"
    "\n"
    "Exit codes: 0 done; 1 not done (message on stderr); 2 wrong usage;\n"
    "3 (pack) the support file was written but some table files are missing,\n"
    "or the database folder holds none.\n";

constexpr const char kPackHelp[] =
    "Usage: fardel-cli pack [--jobs N] [FOLDER]\n"
    "Reads the database folder from FOLDER/Velmora.Ini (section Qor, key Database),\n"
    "packs the files of the sixteen Velmora tables into FOLDER/SupportFile.dat and\n"
    "says where it is. Progress goes to stderr.\n"
    "  --jobs N   compress with N threads, 1 to 8 (default: the number of\n"
    "             processors, at most 8); the file is the same for every N\n"
    "Exit codes: 0 done; 1 not done; 3 written, but files that could not be read\n"
    "are missing from it (they are listed), or no table file was found.\n";

constexpr const char kListHelp[] =
    "Usage: fardel-cli list FILE\n"
    "Prints one line per record of the support file FILE: name, compressed size,\n"
    "inflated size and whether its Adler-32 matches, then the totals. A name that\n"
    "extract would refuse is marked NAME REFUSED. FILE may be a pipe or standard\n"
    "input (/dev/stdin); reading stops after a record whose data is not a zlib\n"
    "stream, as its length cannot be trusted either.\n"
    "Exit code 1 when any record is damaged or its name refused.\n";

constexpr const char kVerifyHelp[] =
    "Usage: fardel-cli verify FILE\n"
    "Inflates every record of the support file FILE and checks it, and checks its\n"
    "name as extract does. Each problem is reported with the record's index and\n"
    "byte offset. FILE may be a pipe or standard input (/dev/stdin); reading stops\n"
    "after a record whose data is not a zlib stream. Exit code 0 when the file is\n"
    "good, 1 when it is not.\n";

constexpr const char kExtractHelp[] =
    "Usage: fardel-cli extract [--force] [--max-bytes N] FILE DIR\n"
    "Writes the content of each record of the support file FILE into the existing\n"
    "folder DIR under its stored name. Names that are not plain file names, or\n"
    "that Windows cannot hold, are refused, as are names that appear twice and\n"
    "names that the file system takes for the file of an earlier record.\n"
    "  --force         replace files that already exist in DIR\n"
    "  --max-bytes N   stop a record whose content grows past N bytes, N in plain\n"
    "                  digits (default 4294967296)\n"
    "FILE may be a pipe or standard input (/dev/stdin); reading stops after a\n"
    "record whose data is not a zlib stream.\n"
    "Exit code 1 when any record was not extracted.\n";

// Prints the problem, then the general usage, for every kind of wrong usage.
int Usage(const char* problem) {
  std::cerr << "fardel-cli: " << problem << "\n\n" << kUsage;
  return fardel::kExitUsage;
}

// Plain decimal digits only: no blank, no sign, nothing after them.
bool ParseCount(const char* text, uint64_t* value) {
  // Digits are checked first because strtoull would accept leading blanks and a sign; errno then
  // catches a number too large for 64 bits, which strtoull reports with ERANGE.
  if (!*text) return false;
  for (const char* c = text; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  errno = 0;
  *value = std::strtoull(text, nullptr, 10);
  return errno == 0;
}

struct Arguments {
  std::vector<std::string> positional;
  fardel::ExtractOptions extract;
  unsigned jobs = fardel::DefaultJobs();
  bool help = false;
  bool version = false;
  // Each faulty argument overwrites it, so only the last error is reported.
  std::string error;
};

Arguments Parse(int argc, char** argv, bool extract_options, bool pack_options) {
  Arguments args;
  // Starts at 2 because argv[1] is the command. Options and file names may come in any order; an
  // option that belongs to another command is reported as unknown.
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      args.help = true;
    } else if (arg == "--version") {
      args.version = true;
    } else if (extract_options && arg == "--force") {
      args.extract.force = true;
    } else if (extract_options && arg == "--max-bytes") {
      if (i + 1 >= argc || !ParseCount(argv[i + 1], &args.extract.max_content))
        args.error = "--max-bytes needs a number of bytes, in digits";
      // The next argument is skipped even when it was missing or not a number, as the error
      // already stands.
      ++i;
    } else if (pack_options && arg == "--jobs") {
      uint64_t jobs = 0;
      if (i + 1 >= argc || !ParseCount(argv[i + 1], &jobs) || jobs < 1 || jobs > fardel::kMaxJobs)
        args.error = "--jobs needs a number from 1 to 8";
      args.jobs = static_cast<unsigned>(jobs);
      ++i;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) args.positional.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      args.error = "unknown option " + arg;
    } else {
      args.positional.push_back(arg);
    }
  }
  // Checked after all arguments, including those after "--".
  for (const std::string& arg : args.positional)
    if (arg.empty()) args.error = "an empty argument names no file or folder";
  return args;
}

int Pack(const Arguments& args) {
  const auto& pos = args.positional;
  // Progress and messages both go to standard error, so standard output holds only the summary.
  return fardel::PackCommand(pos.empty() ? "." : pos[0], args.jobs, fardel::NativePlatform(),
                             std::cout, std::cerr, std::cerr);
}

int List(const Arguments& args) {
  // positional[0] exists here because main checks min_args before running the command.
  return fardel::ListCommand(args.positional[0], fardel::NativePlatform(), std::cout, std::cerr);
}

int Verify(const Arguments& args) {
  return fardel::VerifyCommand(args.positional[0], fardel::NativePlatform(), std::cout,
                               std::cerr);
}

int Extract(const Arguments& args) {
  return fardel::ExtractCommand(args.positional[0], args.positional[1], args.extract,
                                fardel::NativePlatform(), std::cout, std::cerr);
}

struct Command {
  const char* name;
  const char* help;
  size_t min_args, max_args;
  bool extract_options;
  bool pack_options;
  int (*run)(const Arguments& args);
};

// min_args and max_args bound the file and folder arguments: pack takes none or one, extract
// exactly two.
constexpr Command kCommands[] = {
    {"pack", kPackHelp, 0, 1, false, true, Pack},
    {"list", kListHelp, 1, 1, false, false, List},
    {"verify", kVerifyHelp, 1, 1, false, false, Verify},
    {"extract", kExtractHelp, 2, 2, true, false, Extract},
};

// Text for standard output, and the exit code that says whether it got there.
int Print(const std::string& text) {
  std::cout << text;
  // The text counts as printed only if it reached standard output; otherwise ExitAfterWriting
  // reports the failure and gives kExitFailed.
  return fardel::ExitAfterWriting(std::cout, std::cerr, fardel::kExitOk);
}

}  // namespace

int main(int argc, char** argv) {
  // Called before any command runs.
  fardel::RemoveMadeFilesOnInterrupt();
  if (argc < 2) return Usage("no command given");
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") return Print(kUsage);
  if (name == "--version") return Print(std::string(kVersion) + "\n");

  const Command* command = nullptr;
  for (const Command& c : kCommands)
    if (name == c.name) command = &c;
  // A name matching no entry of kCommands, such as "pak", is a usage error.
  if (!command) return Usage(("unknown command " + name).c_str());

  // Help is checked before version, and both before errors and argument counts, so "--help" after
  // a faulty option still prints the command's help.
  const Arguments args = Parse(argc, argv, command->extract_options, command->pack_options);
  if (args.help) return Print(command->help);
  if (args.version) return Print(std::string(kVersion) + "\n");
  if (!args.error.empty()) return Usage(args.error.c_str());
  if (args.positional.size() < command->min_args || args.positional.size() > command->max_args) {
    std::cerr << "fardel-cli: wrong number of arguments\n\n" << command->help;
    return fardel::kExitUsage;
  }
  return command->run(args);
}
