// fardel-cli: packs a Velmora folder into SupportFile.dat, and reads such
// files back.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "support_run.h"
#include "commands.h"
#include "record_names.h"
#include "std_streams.h"
#include "tool_platform.h"
#include "fardel_config.h"

namespace {

constexpr const char kVersion[] = "fardel-cli " FARDEL_VERSION;

constexpr const char kUsage[] =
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
  const std::string most = std::to_string(fardel::kMaxJobs);
  return "Usage: fardel-cli pack [-j N] [-q] [FOLDER]\n"
         "Reads the database folder from FOLDER/Velmora.Ini (section Qor, key Database),\n"
         "packs the files of the sixteen Velmora tables into FOLDER/SupportFile.dat and\n"
         "says where it is. Progress goes to stderr: on a terminal one line, redrawn\n"
         "(tables done, bytes read of the total, rate, time left); otherwise one line\n"
         "per table and per file.\n"
         "  -j, --jobs N  compress with N threads, 1 to " + most + " (default: the number of\n"
         "                processors, at most " + most + "); the file is the same for every N\n"
         "  -q, --quiet   no progress: only problems and the closing summary\n"
         "A support file larger than " FARDEL_MAIL_LIMIT_MB_TEXT " MB may be too large to send by\n"
         "e-mail; a note on stderr then says so, and the exit code stays 0.\n"
         "Exit codes: 0 done; 1 not done; 3 written, but files that could not be read\n"
         "are missing from it (they are listed), or no table file was found.\n";
}

// Of list and verify.
constexpr const char kJsonHelp[] =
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

constexpr const char kReadExits[] =
    "Exit code 0 when every FILE is good and has files of all sixteen tables; 3 when\n"
    "one is intact but tables have no file in it (they are named); 4 when one is no\n"
    "support file (a folder, an archive, a text: what it is is said); 1 when one is\n"
    "damaged, has a name extract refuses, or cannot be read. The worst counts.\n";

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
         "                  digits (default " + std::to_string(fardel::kDefaultMaxContent) + ")\n"
         "FILE may be '-' (standard input) or a pipe; reading stops after a record\n"
         "whose data is not a zlib stream.\n"
         "Exit code 1 when any record was not extracted or a NAME is in no record; 4\n"
         "when FILE is no support file.\n";
}

// Text for standard output, and the exit code that says whether it got there.
int Print(const std::string& text) {
  std::cout << text;
  return fardel::ExitAfterWriting(std::cout, std::cerr, fardel::kExitOk);
}

// Wrong usage in the tool's own words. Thrown by a validator, it passes
// CLI11 as it is, where a message that the validator returned would get the
// option's name and a colon before it.
class UsageError : public CLI::ParseError {
 public:
  explicit UsageError(const std::string& problem)
      : ParseError("UsageError", problem, CLI::ExitCodes::ValidationError) {}
};

// An argument more than the command takes.
class SurplusArgument : public CLI::ParseError {
 public:
  SurplusArgument()
      : ParseError("SurplusArgument", "wrong number of arguments", CLI::ExitCodes::ExtrasError) {}
};

// Plain decimal digits only: no blank, no sign, nothing after them.
bool ParseCount(const std::string& text, uint64_t* value) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  errno = 0;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return errno == 0;
}

// A count from least to most in plain digits; problem says what is wrong
// otherwise. A transform, not a check: the text goes on as the number's own
// digits, since CLI11 would read a leading 0 as octal. Of an option given
// twice only the last value counts, so only that one is looked at.
CLI::Validator Count(uint64_t least, uint64_t most, const std::string& problem) {
  const auto read = [=](std::string& text) {
    uint64_t value = 0;
    if (!ParseCount(text, &value) || value < least || value > most) throw UsageError(problem);
    text = std::to_string(value);
    return std::string();
  };
  return CLI::Validator(read, "").application_index(0);
}

CLI::Validator NamesAFileOrFolder() {
  const auto check = [](std::string& text) {
    if (text.empty()) throw UsageError("an empty argument names no file or folder");
    return std::string();
  };
  return CLI::Validator(check, "");
}

struct Arguments {
  std::string folder = ".", file;
  std::vector<std::string> files;  // of list and verify
  std::vector<std::string> rest;   // of extract: DIR and the names, or the names alone
  bool to_stdout = false;
  fardel::ExtractOptions extract;
  fardel::PackOptions pack;
  fardel::ReadFormat format = fardel::ReadFormat::kText;
};

int Pack(const Arguments& args) {
  fardel::PackOptions options = args.pack;
  options.terminal = fardel::StandardErrorIsTerminal();
  options.terminal_columns = fardel::StandardErrorColumns;
  return fardel::PackCommand(args.folder, options, fardel::NativePlatform(), std::cout, std::cerr,
                             std::cerr);
}

int List(const Arguments& args) {
  const fardel::ReadOptions options{args.format, fardel::StandardOutputIsTerminal()};
  return fardel::ListCommand(args.files, fardel::NativePlatform(), std::cout, std::cerr, options);
}

int Verify(const Arguments& args) {
  return fardel::VerifyCommand(args.files, fardel::NativePlatform(), std::cout, std::cerr,
                               {args.format, false});
}

// DIR, then the names; with -O the names alone.
int Extract(const Arguments& args) {
  fardel::ExtractOptions options = args.extract;
  std::string dir;
  if (args.to_stdout) {
    options.content_out = fardel::BinaryStandardOutput();
    options.names = args.rest;
  } else {
    if (args.rest.empty()) throw UsageError("extract needs a folder DIR to write into, or -O");
    dir = args.rest.front();
    options.names.assign(args.rest.begin() + 1, args.rest.end());
  }
  return fardel::ExtractCommand(args.file, dir, options, fardel::NativePlatform(), std::cout,
                                std::cerr);
}

// CLI11's own help flag is looked at only after the values have been
// checked; this one, the first option of its command, comes before them, so
// that the help is shown even beside a wrong value.
void AddHelpFlag(CLI::App* app) {
  app->add_flag_callback("-h,--help", [] { throw CLI::CallForHelp(); });
}

// A command whose help is its description, with the footer after it; the
// description alone follows "wrong number of arguments". Once its arguments
// have been taken, the command runs and leaves its exit code in *code.
CLI::App* AddCommand(CLI::App& app, const std::string& name, const std::string& description,
                     const std::string& footer, const Arguments& args,
                     int (*run)(const Arguments&), int* code) {
  CLI::App* command = app.add_subcommand(name, description);
  command->footer(footer);
  AddHelpFlag(command);
  command->set_version_flag("--version", kVersion);
  command->callback([&args, run, code] { *code = run(args); });
  return command;
}

// The command's arguments in order, each naming a file or folder, of which
// the first `required` must be given. A last positional takes any more, to
// refuse them as too many. It also keeps a "--" after the last argument
// within the command: CLI11 would end the command there and hand what
// follows to the program, as its options or commands.
void AddArguments(CLI::App* command, const std::vector<std::pair<const char*, std::string*>>& names,
                  size_t required) {
  for (size_t i = 0; i < names.size(); ++i)
    command->add_option(names[i].first, *names[i].second)
        ->required(i < required)
        ->check(NamesAFileOrFolder());
  command
      ->add_option_function<std::vector<std::string>>(
          "surplus", [](const std::vector<std::string>&) { throw SurplusArgument(); })
      ->check(NamesAFileOrFolder());
}

// FILE..., one or more.
void AddReadCommand(CLI::App& app, const std::string& name, const std::string& help,
                    Arguments& args, int (*run)(const Arguments&), int* code) {
  CLI::App* command = AddCommand(app, name, help, kJsonHelp, args, run, code);
  command->add_flag_callback("--json", [&args] { args.format = fardel::ReadFormat::kJson; });
  // CLI11 reads a whole "[a,b]" as the list of a and b: such a name is
  // given as ./[a,b].
  command->add_option("FILE", args.files)->required()->check(NamesAFileOrFolder());
}

// Takes --jobs 2 and --jobs=2, options before and after the arguments, and
// "--" before arguments that start with a dash. A "/name" is a path, on
// Windows too; of an option given twice the last counts; a flag takes no
// value (--json=no would otherwise mean --json). The settings are made
// before the commands are added, which take them over.
void DescribeProgram(CLI::App& app, Arguments& args, int* code) {
  app.allow_windows_style_options(false);
  app.option_defaults()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
      ->disable_flag_override();
  app.formatter_fn([](const CLI::App* command, const std::string&, CLI::AppFormatMode) {
    return command->get_description() + command->get_footer();
  });
  app.set_help_flag();
  AddHelpFlag(&app);
  app.set_version_flag("--version", kVersion);
  app.require_subcommand(1);

  CLI::App* pack = AddCommand(app, "pack", PackHelp(), "", args, Pack, code);
  pack->add_option("-j,--jobs", args.pack.jobs)
      ->type_name("N")
      ->transform(Count(1, fardel::kMaxJobs,
                        "--jobs needs a number from 1 to " + std::to_string(fardel::kMaxJobs)));
  pack->add_flag("--quiet,-q", args.pack.quiet);
  AddArguments(pack, {{"FOLDER", &args.folder}}, 0);

  AddReadCommand(app, "list", kListHelp, args, List, code);
  AddReadCommand(app, "verify", kVerifyHelp, args, Verify, code);

  CLI::App* extract = AddCommand(app, "extract", ExtractHelp(), "", args, Extract, code);
  extract->add_flag("--force", args.extract.force);
  extract->add_flag("-q,--quiet", args.extract.quiet);
  extract->add_flag("-O,-p,--to-stdout", args.to_stdout);
  extract->add_option("--max-bytes", args.extract.max_content)
      ->type_name("N")
      ->transform(Count(0, UINT64_MAX, "--max-bytes needs a number of bytes, in digits"));
  extract->add_option("FILE", args.file)->required()->check(NamesAFileOrFolder());
  extract->add_option("DIR", args.rest)->check(NamesAFileOrFolder());

  // "fardel-cli help" shows the program's help; "help COMMAND" the
  // command's, as "COMMAND --help" does.
  CLI::App* help = app.add_subcommand("help");
  help->allow_extras()->fallthrough(false);
  help->callback([code, &app, help] {
    const std::vector<std::string> asked = help->remaining();
    CLI::App* command = nullptr;
    if (!asked.empty() && asked.front() != "help") {
      try {
        command = app.get_subcommand(asked.front());
      } catch (const CLI::OptionNotFound&) {
        throw UsageError("unknown command " + asked.front());
      }
    }
    *code = Print(command ? command->help() : kUsage);
  });
}

// What the command could not place: unknown options, mostly. CLI11 keeps
// the "--" that ends the options among them.
std::vector<std::string> Unplaced(const CLI::App& command) {
  std::vector<std::string> unplaced = command.remaining();
  unplaced.erase(std::remove(unplaced.begin(), unplaced.end(), "--"), unplaced.end());
  return unplaced;
}

// The usage lines at the head of a command's help.
std::string UsageLines(const std::string& help) {
  std::string lines;
  for (size_t at = 0; at < help.size();) {
    const size_t end = help.find('\n', at);
    const std::string line = help.substr(at, end - at);
    if (line.rfind("Usage:", 0) != 0 && line.rfind("       ", 0) != 0) break;
    lines += line + "\n";
    at = end == std::string::npos ? help.size() : end + 1;
  }
  return lines;
}

// The problem, in the tool's lower case, then the usage lines of the
// command (or of the program) and where its help is.
int Usage(const std::string& problem, const CLI::App* command) {
  std::string text = problem;
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      std::islower(static_cast<unsigned char>(text[1])))
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  std::cerr << "fardel-cli: " << fardel::Printable(text) << "\n";
  if (command)
    std::cerr << UsageLines(command->get_description()) << "Run 'fardel-cli help "
              << command->get_name() << "' for more.\n";
  else
    std::cerr << UsageLines(kUsage) << "Run 'fardel-cli help' for more.\n";
  return fardel::kExitUsage;
}

// What is wrong, the first of: no command or an unknown one, options the
// command does not have, a wrong value, a wrong number of arguments.
int WrongUsage(const CLI::App& app, const CLI::ParseError& error) {
  // The only options required are a command and its arguments.
  const bool wrong_count = dynamic_cast<const CLI::RequiredError*>(&error) ||
                           dynamic_cast<const SurplusArgument*>(&error);
  const std::vector<std::string> instead_of_command = app.remaining();
  if (!instead_of_command.empty())
    return Usage("unknown command " + instead_of_command.front(), nullptr);
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  if (chosen.empty()) return Usage(wrong_count ? "no command given" : error.what(), nullptr);
  const CLI::App* command = chosen.front()->get_name() == "help" ? nullptr : chosen.front();
  const std::vector<std::string> unplaced = Unplaced(*chosen.front());
  if (!unplaced.empty()) return Usage(CLI::ExtrasError(unplaced).what(), command);
  return Usage(wrong_count ? "wrong number of arguments" : error.what(), command);
}

}  // namespace

int main(int argc, char** argv) {
  fardel::RemoveMadeFilesOnInterrupt();
  Arguments args;
  args.pack.jobs = fardel::DefaultJobs();
  int code = fardel::kExitFailed;
  CLI::App app(kUsage, "fardel-cli");
  DescribeProgram(app, args, &code);
  try {
    app.parse(argc, argv);
    return code;
  } catch (const CLI::CallForHelp&) {
    // Before a command, --help is the program's, as "help" is.
    return Print(app.get_option("--help")->count() ? kUsage : app.help());
  } catch (const CLI::CallForVersion&) {
    return Print(std::string(kVersion) + "\n");
  } catch (const CLI::ParseError& error) {
    return WrongUsage(app, error);
  } catch (const std::bad_alloc&) {
    std::cerr << "fardel-cli: there is not enough memory to go on\n";
    return fardel::kExitFailed;
  }
}
