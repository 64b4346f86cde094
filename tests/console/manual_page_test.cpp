// The manual page is written by hand; the limits it names are the ones the
// tool goes by, which its --help takes from the same constants.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "support_run.h"

namespace fardel_test {
namespace {

TEST(ManualPage, NamesTheLimitsTheToolGoesBy) {
  std::ifstream file(FARDEL_MANUAL);
  std::ostringstream page;
  page << file.rdbuf();
  ASSERT_FALSE(page.str().empty()) << FARDEL_MANUAL;
  const std::string most = std::to_string(fardel::kMaxJobs);
  for (const std::string& text :
       {"threads, 1 to " + most + " (default: the processors, at most " + most + ")",
        "(default " + std::to_string(fardel::kDefaultMaxContent) + ")"}) {
    EXPECT_NE(page.str().find(text), std::string::npos) << text;
  }
}

std::string Read(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The first column of the rows of the first table after heading whose
// first column starts with a digit: rows start with start and the column
// ends at end.
std::vector<std::string> TableCodes(const std::string& text, const std::string& heading,
                                    const std::string& start, const std::string& end) {
  std::vector<std::string> codes;
  const size_t from = text.find(heading);
  if (from == std::string::npos) return codes;
  std::istringstream lines(text.substr(from));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(start, 0) != 0 || line.size() == start.size() ||
        !std::isdigit(static_cast<unsigned char>(line[start.size()])))
      continue;
    const size_t stop = line.find(end, start.size());
    std::string code = line.substr(start.size(), stop - start.size());
    code.erase(code.find_last_not_of(' ') + 1);
    codes.push_back(code);
  }
  return codes;
}

// Every exit code the tool gives, in one table, the same in the manual
// page and in the support desk's guide.
TEST(ManualPage, HasEveryExitCodeInOneTableAsTheDeskGuideDoes) {
  const std::vector<std::string> expected = {
      std::to_string(fardel::kExitOk),
      std::to_string(fardel::kExitFailed),
      std::to_string(fardel::kExitUsage),
      std::to_string(fardel::kExitIncomplete),
      std::to_string(fardel::kExitNotASupportFile),
      std::to_string(fardel::kExitNoTableFiles),
      "129, 130, 131, 143",
      std::to_string(fardel::kExitOutputGone)};
  EXPECT_EQ(fardel::kExitIncomplete, fardel::kExitMissing);
  const std::string page = Read(FARDEL_MANUAL);
  EXPECT_EQ(TableCodes(page.substr(0, page.find(".TE")), ".SH \"EXIT STATUS\"", "", "\t"), expected);
  const std::string guide = Read(FARDEL_DESK_GUIDE);
  const size_t table = guide.find("## Exit codes of fardel-cli");
  ASSERT_NE(table, std::string::npos);
  EXPECT_EQ(TableCodes(guide.substr(table, guide.find("\n\n", guide.find("\n|", table)) - table),
                       "Exit codes", "| ", " |"),
            expected);
}

// What the tool prints on standard output for the command line.
std::string Printed(const std::string& arguments) {
  std::string text;
  FILE* pipe = popen(("'" FARDEL_CLI "' " + arguments).c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  pclose(pipe);
  return text;
}

// Every long option that a command's help names is in the manual page (as
// roff writes it) and in the desk's guide.
TEST(ManualPage, NamesEveryOptionOfTheCommandsAsTheDeskGuideDoes) {
  const std::string page = Read(FARDEL_MANUAL);
  const std::string guide = Read(FARDEL_DESK_GUIDE);
  std::set<std::string> options;
  for (const char* command : {"pack", "list", "verify", "extract"}) {
    const std::string help = Printed(std::string("help ") + command);
    ASSERT_FALSE(help.empty()) << command;
    const std::regex option("--[a-z][a-z-]*");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
      options.insert(it->str());
  }
  EXPECT_TRUE(options.count("--all-tables") && options.count("--keep-partial"));
  for (const std::string& option : options) {
    std::string roff;
    for (const char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(roff), std::string::npos) << option;
    EXPECT_NE(guide.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace fardel_test
