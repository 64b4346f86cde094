// fardel-cli: packs a Velmora folder into SupportFile.dat, and reads such
// files back.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "fardel_config.h"

namespace {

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
    "3 (pack) the support file was written but some table files are missing.\n";

constexpr const char kPackHelp[] =
    "Usage: fardel-cli pack [FOLDER]\n"
    "Reads the database folder from FOLDER/Velmora.Ini (section Qor, key Database),\n"
    "packs the files of the sixteen Velmora tables into FOLDER/SupportFile.dat and\n"
    "says where it is. Progress goes to stderr.\n"
    "Exit codes: 0 done; 1 not done; 3 written, but files that could not be read\n"
    "are missing from it (they are listed).\n";

constexpr const char kListHelp[] =
    "Usage: fardel-cli list FILE\n"
    "Prints one line per record of the support file FILE: name, compressed size,\n"
    "inflated size and whether its Adler-32 matches, then the totals.\n"
    "Exit code 1 when any record is damaged.\n";

constexpr const char kVerifyHelp[] =
    "Usage: fardel-cli verify FILE\n"
    "Inflates every record of the support file FILE and checks it. Each problem is\n"
    "reported with the record's index and byte offset. Exit code 0 when the file\n"
    "is good, 1 when it is not.\n";

constexpr const char kExtractHelp[] =
    "Usage: fardel-cli extract [--force] [--max-bytes N] FILE DIR\n"
    "Writes the content of each record of the support file FILE into the existing\n"
    "folder DIR under its stored name. Names that are not plain file names are\n"
    "refused, as are names that appear twice.\n"
    "  --force         replace files that already exist in DIR\n"
    "  --max-bytes N   stop a record whose content grows past N bytes\n"
    "                  (default 4294967296)\n"
    "Exit code 1 when any record was not extracted.\n";

int Usage(const char* problem) {
  std::cerr << "fardel-cli: " << problem << "\n\n" << kUsage;
  return fardel::kExitUsage;
}

bool ParseCount(const char* text, uint64_t* value) {
  if (!*text || *text == '-') return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0';
}

struct Arguments {
  std::vector<std::string> positional;
  fardel::ExtractOptions extract;
  bool help = false;
  bool version = false;
  std::string error;
};

Arguments Parse(int argc, char** argv, bool extract_options) {
  Arguments args;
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
        args.error = "--max-bytes needs a number of bytes";
      ++i;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) args.positional.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      args.error = "unknown option " + arg;
    } else {
      args.positional.push_back(arg);
    }
  }
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command given");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return fardel::kExitOk;
  }
  if (command == "--version") {
    std::cout << kVersion << "\n";
    return fardel::kExitOk;
  }

  struct Command {
    const char* name;
    const char* help;
    size_t min_args, max_args;
  };
  static const Command kCommands[] = {
      {"pack", kPackHelp, 0, 1},
      {"list", kListHelp, 1, 1},
      {"verify", kVerifyHelp, 1, 1},
      {"extract", kExtractHelp, 2, 2},
  };
  const Command* found = nullptr;
  for (const Command& c : kCommands)
    if (command == c.name) found = &c;
  if (!found) return Usage(("unknown command " + command).c_str());

  const Arguments args = Parse(argc, argv, command == "extract");
  if (args.help) {
    std::cout << found->help;
    return fardel::kExitOk;
  }
  if (args.version) {
    std::cout << kVersion << "\n";
    return fardel::kExitOk;
  }
  if (!args.error.empty()) return Usage(args.error.c_str());
  if (args.positional.size() < found->min_args || args.positional.size() > found->max_args) {
    std::cerr << "fardel-cli: wrong number of arguments\n\n" << found->help;
    return fardel::kExitUsage;
  }

  fardel::Platform& os = fardel::NativePlatform();
  const auto& pos = args.positional;
  if (command == "pack")
    return fardel::PackCommand(pos.empty() ? "." : pos[0], os, std::cout, std::cerr, std::cerr);
  if (command == "list") return fardel::ListCommand(pos[0], os, std::cout, std::cerr);
  if (command == "verify") return fardel::VerifyCommand(pos[0], os, std::cout, std::cerr);
  return fardel::ExtractCommand(pos[0], pos[1], args.extract, os, std::cout, std::cerr);
}
