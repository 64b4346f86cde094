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
#include "console_os.h"
#include "help_texts.h"
#include "interrupt_cleanup.h"
#include "made_files.h"
#include "printable.h"
#include "standard_output.h"
#include "usage_hints.h"
#include "fardel_config.h"

namespace {

constexpr const char kVersion[] = "fardel-cli " FARDEL_VERSION;

using fardel::ExtractHelp;
using fardel::kJsonHelp;
using fardel::kListHelp;
using fardel::kUsage;
using fardel::kVerifyHelp;
using fardel::PackHelp;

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

// Arguments more than the command takes.
class SurplusArgument : public CLI::ParseError {
 public:
  explicit SurplusArgument(const std::string& first)
      : ParseError("SurplusArgument", "one argument too many: " + first,
                   CLI::ExitCodes::ExtrasError) {}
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
  std::string folder = ".", file;
  std::vector<std::string> files;  // of list and verify
  std::vector<std::string> rest;   // of extract: DIR and the names, or the names alone
  bool to_stdout = false;
  fardel::ExtractOptions extract;
  fardel::PackOptions pack;
  fardel::ReadOptions read;
};

// The commands that make files are refused where an interrupt could not
// remove them.
bool Refused(const Arguments& args) {
  if (args.no_removal.empty()) return false;
  std::cerr << "fardel-cli: " << args.no_removal << "\n";
  return true;
}

// What an interrupt does before the program ends: the progress line is
// cleared, then the files the commands have made and not yet put in place
// are removed.
void UndoOnInterrupt() {
  fardel::RunInterruptCleanup();
  fardel::ProcessMadeFiles().RemoveAllAndHold();
}

// The platform of every command: the files made through it are those an
// interrupt removes.
fardel::Platform& ToolPlatform() {
  static fardel::MadeFilesPlatform os(fardel::NativePlatform(), fardel::ProcessMadeFiles());
  return os;
}

fardel::StandardStreams* streams = nullptr;  // set by main for as long as it runs

std::ostream& ContentOutput() { return streams->content(); }

int Pack(const Arguments& args) {
  if (Refused(args)) return fardel::kExitFailed;
  fardel::PackOptions options = args.pack;
  options.terminal = fardel::StandardErrorIsTerminal();
  options.terminal_columns = fardel::StandardErrorColumns;
  return fardel::PackCommand(args.folder, options, ToolPlatform(), std::cout, std::cerr,
                             std::cerr);
}

int List(const Arguments& args) {
  fardel::ReadOptions options = args.read;
  options.terminal = fardel::StandardOutputIsTerminal();
  options.columns = options.terminal ? fardel::StandardOutputColumns() : 0;
  return fardel::ListCommand(args.files, ToolPlatform(), std::cout, std::cerr, options);
}

int Verify(const Arguments& args) {
  return fardel::VerifyCommand(args.files, ToolPlatform(), std::cout, std::cerr, args.read);
}

// DIR, then the names; with -O the names alone. A DIR of "-" is standard
// output, as -O.
int Extract(const Arguments& args) {
  if (Refused(args)) return fardel::kExitFailed;
  fardel::ExtractOptions options = args.extract;
  std::string dir;
  if (args.to_stdout) {
    options.content_out = &ContentOutput();
    options.names = args.rest;
  } else {
    if (args.rest.empty()) throw UsageError("extract needs a folder DIR to write into, or -O");
    dir = args.rest.front();
    options.names.assign(args.rest.begin() + 1, args.rest.end());
    if (dir == "-") options.content_out = &ContentOutput();
  }
  return fardel::ExtractCommand(args.file, dir, options, ToolPlatform(), std::cout,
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
  command->set_version_flag("-V,--version", kVersion);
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
          "surplus",
          [](const std::vector<std::string>& more) { throw SurplusArgument(more.front()); })
      ->check(NamesAFileOrFolder());
}

// FILE..., one or more. The options that shape the plain form do not go
// with --json.
CLI::App* AddReadCommand(CLI::App& app, const std::string& name, const std::string& help,
                         Arguments& args, int (*run)(const Arguments&), int* code) {
  CLI::App* command = AddCommand(app, name, help, kJsonHelp, args, run, code);
  command->add_flag_callback("--json", [&args] { args.read.format = fardel::ReadFormat::kJson; });
  command->add_flag("--all-tables", args.read.all_tables);
  // CLI11 reads a whole "[a,b]" as the list of a and b: such a name is
  // given as ./[a,b].
  command->add_option("FILE", args.files)->required()->check(NamesAFileOrFolder());
  return command;
}

// A flag of the plain form, which --json leaves no room for.
void AddPlainFlag(CLI::App* command, const std::string& names, bool* value) {
  command->add_flag(names, *value)->excludes(command->get_option("--json"));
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
  app.set_version_flag("-V,--version", kVersion);
  app.require_subcommand(1);

  CLI::App* pack = AddCommand(app, "pack", PackHelp(), "", args, Pack, code);
  pack->add_option("-j,--jobs", args.pack.jobs)
      ->type_name("N")
      ->transform(Count(1, fardel::kMaxJobs,
                        "--jobs needs a number from 1 to " + std::to_string(fardel::kMaxJobs)));
  pack->add_flag("--quiet,-q", args.pack.quiet);
  AddArguments(pack, {{"FOLDER", &args.folder}}, 0);

  AddPlainFlag(AddReadCommand(app, "list", kListHelp, args, List, code), "--human-readable",
               &args.read.human_readable);
  AddPlainFlag(AddReadCommand(app, "verify", kVerifyHelp, args, Verify, code), "-q,--quiet",
               &args.read.quiet);

  CLI::App* extract = AddCommand(app, "extract", ExtractHelp(), "", args, Extract, code);
  extract->add_flag("--force", args.extract.force);
  extract->add_flag("-q,--quiet", args.extract.quiet);
  extract->add_flag("--keep-partial", args.extract.keep_partial);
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

// An option that the command could not place, and the option it may have
// been meant to be: "--jsn (did you mean --json?)".
std::string NotExpected(const std::vector<std::string>& unplaced, const CLI::App& command) {
  const std::string text = CLI::ExtrasError(unplaced).what();
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options())
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  for (const std::string& given : unplaced) {
    if (given.rfind("--", 0) != 0) continue;
    const std::string meant = fardel::Nearest(given.substr(0, given.find('=')), names);
    if (!meant.empty()) return text + " (did you mean " + meant + "?)";
  }
  return text;
}

// Which of the command's arguments is missing.
std::string Missing(const CLI::App& command) {
  const std::string name = command.get_name();
  if (name == "extract" && !command.get_option("-O")->count())
    return "FILE and DIR are missing: name the support file, then the folder to write into (or "
           "give -O for standard output)";
  return "FILE is missing: name the support file to " + name + " ('-' for standard input)";
}

// The parser's words for an option misused, put in the tool's own.
std::string Misused(const CLI::ParseError& error) {
  const std::string what = error.what();
  const std::string override_words = " was given a disallowed flag override";
  const size_t at = what.find(override_words);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && at != std::string::npos) {
    const std::string name = what.substr(0, at);
    const std::string flag = name.rfind("-", 0) == 0 ? name : "--" + name;
    return flag + " takes no value: give " + flag + " alone, or leave it out";
  }
  const std::string excludes_words = " excludes ";
  const size_t between = what.find(excludes_words);
  if (dynamic_cast<const CLI::ExcludesError*>(&error) && between != std::string::npos)
    return what.substr(0, between) + " and " + what.substr(between + excludes_words.size()) +
           " do not go together: give one of them";
  return what;
}

// What is wrong, the first of: no command or an unknown one, options the
// command does not have, a wrong value, a missing argument or one too many.
int WrongUsage(const CLI::App& app, const CLI::ParseError& error) {
  // The only options required are a command and its arguments.
  const bool missing = dynamic_cast<const CLI::RequiredError*>(&error);
  const std::vector<std::string> instead_of_command = app.remaining();
  if (!instead_of_command.empty())
    return Usage("unknown command " + instead_of_command.front(), nullptr);
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  if (chosen.empty()) return Usage(missing ? "no command given" : Misused(error), nullptr);
  const CLI::App* command = chosen.front()->get_name() == "help" ? nullptr : chosen.front();
  const std::vector<std::string> unplaced = Unplaced(*chosen.front());
  if (!unplaced.empty()) return Usage(NotExpected(unplaced, *chosen.front()), command);
  if (missing && command) return Usage(Missing(*command), command);
  return Usage(Misused(error), command);
}

}  // namespace

int main(int argc, char** argv) {
  const fardel::ProcessStart start = fardel::StartProcess(UndoOnInterrupt);
  if (!start.failure.empty()) {
    std::cerr << "fardel-cli: " << start.failure << "\n";
    return fardel::kExitFailed;
  }
  fardel::StandardStreams standard_streams(ToolPlatform());
  if (!standard_streams.error().empty()) {
    std::cerr << "fardel-cli: cannot write to standard output: " << standard_streams.error()
              << "\n";
    return fardel::kExitFailed;
  }
  streams = &standard_streams;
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
