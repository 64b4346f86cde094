// fardel-cli: packs a Velmora folder into SupportFile.dat, and reads such
// files back.
#include <algorithm>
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
  std::cerr << "fardel-cli: " << fardel::Printable(problem) << "\n\n" << kUsage;
  return fardel::kExitUsage;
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
  std::string no_removal;  // from StartProcess
  std::string folder = ".", file, dir;
  fardel::ExtractOptions extract;
  fardel::PackOptions pack;
  fardel::ReadFormat format = fardel::ReadFormat::kText;
};

// The commands that make files are refused where an interrupt could not
// remove them.
bool Refused(const Arguments& args) {
  if (args.no_removal.empty()) return false;
  std::cerr << "fardel-cli: " << args.no_removal << "\n";
  return true;
}

int Pack(const Arguments& args) {
  if (Refused(args)) return fardel::kExitFailed;
  fardel::PackOptions options = args.pack;
  options.terminal = fardel::StandardErrorIsTerminal();
  options.terminal_columns = fardel::StandardErrorColumns;
  return fardel::PackCommand(args.folder, options, fardel::NativePlatform(), std::cout, std::cerr,
                             std::cerr);
}

int List(const Arguments& args) {
  return fardel::ListCommand(args.file, fardel::NativePlatform(), std::cout, std::cerr,
                             args.format);
}

int Verify(const Arguments& args) {
  return fardel::VerifyCommand(args.file, fardel::NativePlatform(), std::cout, std::cerr,
                               args.format);
}

int Extract(const Arguments& args) {
  if (Refused(args)) return fardel::kExitFailed;
  return fardel::ExtractCommand(args.file, args.dir, args.extract, fardel::NativePlatform(),
                                std::cout, std::cerr);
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

void AddReadCommand(CLI::App& app, const std::string& name, const std::string& help,
                    Arguments& args, int (*run)(const Arguments&), int* code) {
  CLI::App* command = AddCommand(app, name, help, kJsonHelp, args, run, code);
  command->add_flag_callback("--json", [&args] { args.format = fardel::ReadFormat::kJson; });
  AddArguments(command, {{"FILE", &args.file}}, 1);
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
  pack->add_option("--jobs", args.pack.jobs)
      ->type_name("N")
      ->transform(Count(1, fardel::kMaxJobs,
                        "--jobs needs a number from 1 to " + std::to_string(fardel::kMaxJobs)));
  pack->add_flag("--quiet,-q", args.pack.quiet);
  AddArguments(pack, {{"FOLDER", &args.folder}}, 0);

  AddReadCommand(app, "list", kListHelp, args, List, code);
  AddReadCommand(app, "verify", kVerifyHelp, args, Verify, code);

  CLI::App* extract = AddCommand(app, "extract", ExtractHelp(), "", args, Extract, code);
  extract->add_flag("--force", args.extract.force);
  extract->add_option("--max-bytes", args.extract.max_content)
      ->type_name("N")
      ->transform(Count(0, UINT64_MAX, "--max-bytes needs a number of bytes, in digits"));
  AddArguments(extract, {{"FILE", &args.file}, {"DIR", &args.dir}}, 2);

  // "fardel-cli help" shows the program's help, whatever follows it.
  CLI::App* help = app.add_subcommand("help");
  help->allow_extras()->fallthrough(false);
  help->callback([code] { *code = Print(kUsage); });
}

// What the command could not place: unknown options, mostly. CLI11 keeps
// the "--" that ends the options among them.
std::vector<std::string> Unplaced(const CLI::App& command) {
  std::vector<std::string> unplaced = command.remaining();
  unplaced.erase(std::remove(unplaced.begin(), unplaced.end(), "--"), unplaced.end());
  return unplaced;
}

// What is wrong, the first of: no command or an unknown one, options the
// command does not have, a wrong value, a wrong number of arguments.
int WrongUsage(const CLI::App& app, const CLI::ParseError& error) {
  // The only options required are a command and its arguments.
  const bool wrong_count = dynamic_cast<const CLI::RequiredError*>(&error) ||
                           dynamic_cast<const SurplusArgument*>(&error);
  const std::vector<std::string> instead_of_command = app.remaining();
  if (!instead_of_command.empty()) return Usage("unknown command " + instead_of_command.front());
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  if (chosen.empty()) return Usage(wrong_count ? "no command given" : error.what());
  const std::vector<std::string> unplaced = Unplaced(*chosen.front());
  if (!unplaced.empty()) return Usage(CLI::ExtrasError(unplaced).what());
  if (!wrong_count) return Usage(error.what());
  std::cerr << "fardel-cli: wrong number of arguments\n\n" << chosen.front()->get_description();
  return fardel::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const fardel::ProcessStart start = fardel::StartProcess();
  if (!start.failure.empty()) {
    std::cerr << "fardel-cli: " << start.failure << "\n";
    return fardel::kExitFailed;
  }
  Arguments args;
  args.no_removal = start.no_removal;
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
