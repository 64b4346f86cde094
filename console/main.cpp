// fardel-cli: packs a Velmora folder into SupportFile.dat, and reads such
// files back.
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "support_run.h"
#include "commands.h"
#include "tool_platform.h"
#include "fardel_config.h"

namespace {

constexpr const char kVersion[] = "fardel-cli " FARDEL_VERSION;

constexpr const char kUsage[] =
    "Usage: fardel-cli COMMAND [OPTIONS] ARGS\n"
    "\n"
    "Commands:\n"
    "  pack [--jobs N] [--quiet] [FOLDER]\n"
    "                        pack the Velmora folder FOLDER (default: the current\n"
    "                        folder) into FOLDER/SupportFile.dat\n"
    "  list [--json] FILE    one line per record: name, compressed size, inflated\n"
    "                        size, Adler-32 check\n"
    "  verify [--json] FILE  check every record of a support file\n"
    "  extract [--force] [--max-bytes N] FILE DIR\n"
    "                        write each record's content into the folder DIR\n"
    "\n"
    "Run 'fardel-cli COMMAND --help' for a command's options. An option's value\n"
    "may follow it as the next argument or after '=' (--jobs=2); options may come\n"
    "before or after the arguments; '--' ends the options, so that the arguments\n"
    "after it may start with a dash.\n"
    "\n"
    "Exit codes: 0 done; 1 not done (message on stderr); 2 wrong usage;\n"
    "3 (pack) the support file was written but some table files are missing,\n"
    "or the database folder holds none; 129, 130, 131, 143 ended by SIGHUP,\n"
    "Ctrl+C, SIGQUIT, SIGTERM (what the run had made is removed).\n";

// The counts in the help come from the constants the tool goes by.
std::string PackHelp() {
  const std::string most = std::to_string(fardel::kMaxJobs);
  return "Usage: fardel-cli pack [--jobs N] [--quiet] [FOLDER]\n"
         "Reads the database folder from FOLDER/Velmora.Ini (section Qor, key Database),\n"
         "packs the files of the sixteen Velmora tables into FOLDER/SupportFile.dat and\n"
         "says where it is. Progress goes to stderr: on a terminal one line, redrawn\n"
         "(tables done, bytes read of the total, rate, time left); otherwise one line\n"
         "per table and per file.\n"
         "  --jobs N    compress with N threads, 1 to " + most + " (default: the number of\n"
         "              processors, at most " + most + "); the file is the same for every N\n"
         "  --quiet, -q no progress: only problems and the closing summary\n"
         "A support file larger than " FARDEL_MAIL_LIMIT_MB_TEXT " MB may be too large to send by\n"
         "e-mail; a note on stderr then says so, and the exit code stays 0.\n"
         "Exit codes: 0 done; 1 not done; 3 written, but files that could not be read\n"
         "are missing from it (they are listed), or no table file was found.\n";
}

// Of list and verify.
constexpr const char kJsonHelp[] =
    "\n"
    "With --json, standard output holds one JSON object, written as the records\n"
    "are read: \"records\", an array of objects with \"index\", \"offset\", \"name\",\n"
    "\"compressed_bytes\", \"inflated_bytes\" and \"adler32\" (the content's, eight\n"
    "lowercase hex digits; both null where the data cannot be inflated) and\n"
    "\"problem\" (null, or the text the plain form reports), then \"good\" (true or\n"
    "false). A record whose header cannot be read has a null \"compressed_bytes\"\n"
    "too. The problems are not written to stderr then. Names, and the problems\n"
    "that repeat them, are bytes in the ANSI code page of the Windows that made\n"
    "the file, not UTF-8: each byte is written as the code point of its value,\n"
    "U+0000 to U+00FF (ISO 8859-1), and the document is ASCII. So the byte\n"
    "0xC9 appears as \\u00c9, the letter it stands for in Windows-1252, and the\n"
    "name's bytes come back by encoding the name in ISO 8859-1.\n";

constexpr const char kListHelp[] =
    "Usage: fardel-cli list [--json] FILE\n"
    "Prints one line per record of the support file FILE: name, compressed size,\n"
    "inflated size and whether its Adler-32 matches, then the totals. A name that\n"
    "extract would refuse is marked NAME REFUSED. FILE may be a pipe or standard\n"
    "input (/dev/stdin); reading stops after a record whose data is not a zlib\n"
    "stream, as its length cannot be trusted either.\n"
    "  --json   print one JSON document instead (see below)\n"
    "Exit code 1 when any record is damaged or its name refused.\n";

constexpr const char kVerifyHelp[] =
    "Usage: fardel-cli verify [--json] FILE\n"
    "Inflates every record of the support file FILE and checks it, and checks its\n"
    "name as extract does. Each problem is reported with the record's index and\n"
    "byte offset. FILE may be a pipe or standard input (/dev/stdin); reading stops\n"
    "after a record whose data is not a zlib stream.\n"
    "  --json   print one JSON document instead (see below)\n"
    "Exit code 0 when the file is good, 1 when it is not.\n";

std::string ExtractHelp() {
  return "Usage: fardel-cli extract [--force] [--max-bytes N] FILE DIR\n"
         "Writes the content of each record of the support file FILE into the existing\n"
         "folder DIR under its stored name. Names that are not plain file names, or\n"
         "that Windows cannot hold, are refused, as are names that appear twice and\n"
         "names that the file system takes for the file of an earlier record.\n"
         "  --force         replace files that already exist in DIR\n"
         "  --max-bytes N   stop a record whose content grows past N bytes, N in plain\n"
         "                  digits (default " + std::to_string(fardel::kDefaultMaxContent) + ")\n"
         "FILE may be a pipe or standard input (/dev/stdin); reading stops after a\n"
         "record whose data is not a zlib stream.\n"
         "Exit code 1 when any record was not extracted.\n";
}

int Usage(const std::string& problem) {
  std::cerr << "fardel-cli: " << problem << "\n\n" << kUsage;
  return fardel::kExitUsage;
}

// Plain decimal digits only: no blank, no sign, nothing after them.
bool ParseCount(const std::string& text, uint64_t* value) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  errno = 0;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return errno == 0;
}

struct Arguments {
  std::vector<std::string> positional;
  fardel::ExtractOptions extract;
  fardel::PackOptions pack;
  fardel::ReadFormat format = fardel::ReadFormat::kText;
  bool version = false;
};

enum OptionSet : unsigned { kPackOptions = 1, kReadOptions = 2, kExtractOptions = 4 };

// The options of one command. A count is taken as given and checked after
// parsing, since it must be plain digits.
struct Parser {
  Parser(unsigned options, Arguments* args);

  CLI::App app;
  CLI::Option* jobs = nullptr;
  CLI::Option* max_bytes = nullptr;
  std::string jobs_text, max_bytes_text;
};

// Takes --jobs 2 and --jobs=2, options before and after the arguments, and
// "--" before arguments that start with a dash. A "/name" is a path, on
// Windows too; of an option given twice the last counts; a flag takes no
// value (--json=no would otherwise mean --json).
Parser::Parser(unsigned options, Arguments* args) {
  app.allow_windows_style_options(false);
  std::vector<CLI::Option*> flags = {app.add_flag("--version", args->version)};
  app.add_option("ARGS", args->positional);
  if (options & kPackOptions) {
    jobs = app.add_option("--jobs", jobs_text);
    flags.push_back(app.add_flag("--quiet,-q", args->pack.quiet));
  }
  if (options & kReadOptions)
    flags.push_back(app.add_flag_callback(
        "--json", [args] { args->format = fardel::ReadFormat::kJson; }));
  if (options & kExtractOptions) {
    flags.push_back(app.add_flag("--force", args->extract.force));
    max_bytes = app.add_option("--max-bytes", max_bytes_text);
  }
  for (CLI::Option* flag : flags) flag->disable_flag_override();
  for (CLI::Option* count : {jobs, max_bytes})
    if (count) count->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Takes the counts from what was parsed; what is wrong with the arguments,
// empty when nothing is.
std::string Check(const Parser& parser, Arguments* args) {
  args->pack.jobs = fardel::DefaultJobs();
  if (parser.jobs && parser.jobs->count()) {
    uint64_t jobs = 0;
    if (!ParseCount(parser.jobs_text, &jobs) || jobs < 1 || jobs > fardel::kMaxJobs)
      return "--jobs needs a number from 1 to " + std::to_string(fardel::kMaxJobs);
    args->pack.jobs = static_cast<unsigned>(jobs);
  }
  if (parser.max_bytes && parser.max_bytes->count() &&
      !ParseCount(parser.max_bytes_text, &args->extract.max_content))
    return "--max-bytes needs a number of bytes, in digits";
  for (const std::string& arg : args->positional)
    if (arg.empty()) return "an empty argument names no file or folder";
  return "";
}

int Pack(const Arguments& args) {
  fardel::PackOptions options = args.pack;
  options.terminal = fardel::StandardErrorIsTerminal();
  options.terminal_columns = fardel::StandardErrorColumns;
  const auto& pos = args.positional;
  return fardel::PackCommand(pos.empty() ? "." : pos[0], options, fardel::NativePlatform(),
                             std::cout, std::cerr, std::cerr);
}

int List(const Arguments& args) {
  return fardel::ListCommand(args.positional[0], fardel::NativePlatform(), std::cout, std::cerr,
                             args.format);
}

int Verify(const Arguments& args) {
  return fardel::VerifyCommand(args.positional[0], fardel::NativePlatform(), std::cout,
                               std::cerr, args.format);
}

int Extract(const Arguments& args) {
  return fardel::ExtractCommand(args.positional[0], args.positional[1], args.extract,
                                fardel::NativePlatform(), std::cout, std::cerr);
}

struct Command {
  const char* name;
  std::string (*help)();
  size_t min_args, max_args;
  unsigned options;
  int (*run)(const Arguments& args);
};

constexpr Command kCommands[] = {
    {"pack", PackHelp, 0, 1, kPackOptions, Pack},
    {"list", [] { return std::string(kListHelp); }, 1, 1, kReadOptions, List},
    {"verify", [] { return std::string(kVerifyHelp); }, 1, 1, kReadOptions, Verify},
    {"extract", ExtractHelp, 2, 2, kExtractOptions, Extract},
};

// Text for standard output, and the exit code that says whether it got there.
int Print(const std::string& text) {
  std::cout << text;
  return fardel::ExitAfterWriting(std::cout, std::cerr, fardel::kExitOk);
}

}  // namespace

int main(int argc, char** argv) {
  fardel::RemoveMadeFilesOnInterrupt();
  if (argc < 2) return Usage("no command given");
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") return Print(kUsage);
  if (name == "--version") return Print(std::string(kVersion) + "\n");

  const Command* command = nullptr;
  for (const Command& c : kCommands)
    if (name == c.name) command = &c;
  if (!command) return Usage("unknown command " + name);

  Arguments args;
  Parser parser(command->options, &args);
  std::string error;
  try {
    // The command's name stands where the parser expects the program's.
    parser.app.parse(argc - 1, argv + 1);
  } catch (const CLI::CallForHelp&) {
    return Print(command->help() + (command->options & kReadOptions ? kJsonHelp : ""));
  } catch (const CLI::ParseError& e) {
    error = e.what();
  }
  if (args.version) return Print(std::string(kVersion) + "\n");
  if (error.empty()) error = Check(parser, &args);
  if (!error.empty()) return Usage(error);
  if (args.positional.size() < command->min_args || args.positional.size() > command->max_args) {
    std::cerr << "fardel-cli: wrong number of arguments\n\n" << command->help();
    return fardel::kExitUsage;
  }
  try {
    return command->run(args);
  } catch (const std::bad_alloc&) {
    std::cerr << "fardel-cli: there is not enough memory to go on\n";
    return fardel::kExitFailed;
  }
}
