// The console tool's pack command on a folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sstream>

#include "commands.h"
#include "faulty_platform.h"
#include "forwarding_platform.h"
#include "no_full_path.h"
#include "odd_entries.h"
#include "printable.h"
#include "run_texts.h"
#include "support_file_parser.h"
#include "support_run.h"
#include "test_folder.h"
#include "user_texts.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fardel_test {
namespace {

struct PackOutcome {
  int code;
  std::string out, progress, err;
};

PackOutcome Pack(const std::string& folder, fardel::Platform& os = fardel::NativePlatform()) {
  std::ostringstream out, progress, err;
  const int code = fardel::PackCommand(folder, fardel::PackOptions(), os, out, progress, err);
  return {code, out.str(), progress.str(), err.str()};
}

TEST(PackCommand, PacksTheFolderGivenNotTheCurrentOne) {
  TestFolder folder, elsewhere;
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  // Passed over in silence: a file of no table, and a folder.
  folder.Write("Data/Custom.DB", "other");
  folder.MakeFolder("Data/Cust.OLD");
  InFolder in(elsewhere.root());
  const PackOutcome outcome = Pack(folder.Path());
  EXPECT_EQ(outcome.code, kExitCodeDone) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(fs::current_path(), elsewhere.root());
  const std::vector<Record> records = ParseSupportFile(folder.Read("SupportFile.dat"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Inflate(records[0].data), "customers");
  EXPECT_FALSE(elsewhere.Exists("SupportFile.dat"));
  EXPECT_TRUE(elsewhere.TempFiles().empty() && folder.TempFiles().empty());
  EXPECT_NE(outcome.out.find(folder.Path("SupportFile.dat")), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("1 record,"), std::string::npos) << outcome.out;
  // The ratio is of the bytes the report says were read.
  EXPECT_NE(outcome.out.find("% of 9 bytes), made in "), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.progress.find("Compressing Customer DataBase"), std::string::npos);
  EXPECT_NE(outcome.progress.find("Cust.DB: 9 -> "), std::string::npos) << outcome.progress;
}

// The window's words, after the tool's name and with the folder named as
// the command line gave it: there is no selected folder on a command line.
TEST(PackCommand, FailedChecksSayTheWindowsWordsForTheFolderGiven) {
  TestFolder folder;
  PackOutcome outcome = Pack(folder.Path());
  EXPECT_EQ(outcome.code, kExitCodeNotDone);
  EXPECT_EQ(outcome.err, "fardel-cli: The folder " + folder.Path() + " does not contain Velmora!\n");
  {
    InFolder in(folder.root());
    EXPECT_EQ(Pack(".").err, "fardel-cli: The current folder does not contain Velmora!\n");
  }
  folder.Write("Velmora.Ini", "[Qor]\r\n");
  outcome = Pack(folder.Path());
  EXPECT_EQ(outcome.code, kExitCodeNotDone);
  EXPECT_EQ(outcome.err, "fardel-cli: " + std::string(kNoDatabaseText) + "\n");
  EXPECT_FALSE(folder.Exists("SupportFile.dat"));
}

// Cannot open the table files of the names given, as when Velmora holds
// them, for the cause given.
class HeldFilesPlatform final : public fardel::ForwardingPlatform {
 public:
  HeldFilesPlatform(std::vector<std::string> held,
                    fardel::OpenFailure why = fardel::OpenFailure::kOther)
      : ForwardingPlatform(fardel::NativePlatform()), held_(std::move(held)), why_(why) {}
  fardel::File* Open(fardel::OpenFor what, const fardel::Place& at, fardel::OpenFailure* why,
                     std::string* error) override {
    if (what != fardel::OpenFor::kReadListed) return inner().Open(what, at, why, error);
    const std::string name = at.name.substr(at.name.find_last_of("/\\") + 1);
    if (std::find(held_.begin(), held_.end(), name) != held_.end()) {
      *why = why_;
      *error = "held by Velmora";
      return nullptr;
    }
    return inner().Open(what, at, why, error);
  }

 private:
  const std::vector<std::string> held_;
  const fardel::OpenFailure why_;
};

TEST(PackCommand, TableFilesThatCannotBeReadAreEachListedAndTheExitCodeIs3) {
  // The console lists every one, a line each, however many there are.
  for (const size_t held : {1u, 11u}) {
    SCOPED_TRACE(std::to_string(held) + " held");
    TestFolder folder;
    folder.WriteIni("Data");
    folder.Write("Data/Sched.DB", "schedules");
    std::vector<std::string> names;
    std::string listed;
    for (size_t i = 0; i < held; ++i) {
      names.push_back(std::string(kTableTexts[i].base_name) + ".DB");
      folder.Write("Data/" + names.back(), "held");
      listed += "\n" + names.back() + " could not be opened: held by Velmora";
    }
    HeldFilesPlatform platform(names);
    const PackOutcome outcome = Pack(folder.Path(), platform);
    EXPECT_EQ(outcome.code, kExitCodeMissing);
    EXPECT_EQ(outcome.err,
              "fardel-cli: These files could not be packed and are missing from the upload "
              "file:\n" + listed +
                  "\n\n" + kConsoleMissingStep + "\n");
    const std::vector<Record> records = ParseSupportFile(folder.Read("SupportFile.dat"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Sched.DB");
  }
}

// Each cause has its own step, in the console's words: there is no button
// to press on a command line.
TEST(PackCommand, EachCauseOfMissingFilesHasItsOwnStep) {
  const struct {
    const char* what;
    fardel::OpenFailure why;
    std::string step;
  } cases[] = {
      {"in use", fardel::OpenFailure::kInUse,
       std::string(kConsoleInUseStep) + "\n\n" + kConsoleMissingStep},
      {"not permitted", fardel::OpenFailure::kDenied,
       std::string(kConsoleNotPermittedStep) + "\n\n" + kConsoleMissingStep},
      {"another cause", fardel::OpenFailure::kOther, kConsoleMissingStep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    folder.WriteIni("Data");
    folder.Write("Data/Co.DB", "held");
    folder.Write("Data/Sched.DB", "schedules");
    HeldFilesPlatform platform({"Co.DB"}, c.why);
    const PackOutcome outcome = Pack(folder.Path(), platform);
    EXPECT_EQ(outcome.code, kExitCodeMissing);
    EXPECT_EQ(outcome.err,
              "fardel-cli: These files could not be packed and are missing from the upload "
              "file:\n\nCo.DB could not be opened: held by Velmora\n\n" + c.step + "\n");
    EXPECT_EQ(outcome.err.find("Create Upload File"), std::string::npos);
  }
}

#ifdef _WIN32
// A folder named in Greek on a Western system, given as the folder or made
// the current one: its ANSI path holds "?" where the letters were.
TEST(PackCommand, AFolderNameOutsideTheCodePageIsNamedAsTheReason) {
  if (GetACP() != 1252) GTEST_SKIP() << "the folder name is for code page 1252";
  // The window's text, in the console's words for the folder.
  const auto kUnusable = [](const std::string& start) {
    return "fardel-cli: " + start +
           " that this program cannot use (letters that are not in the system's code page for "
           "non-Unicode programs). Move the Velmora folder, or rename it or the folders above "
           "it, so that its path has none of them, and try again.\n";
  };
  TestFolder folder;
  const fs::path greek = folder.root() / L"\u0394\u03BF\u03BA\u03B9\u03BC\u03AE";
  fs::create_directories(greek);
  char ansi[MAX_PATH] = "";
  {
    InFolder in(greek);
    GetCurrentDirectoryA(sizeof ansi, ansi);
    const PackOutcome outcome = Pack(".");
    EXPECT_EQ(outcome.code, fardel::kExitFailed);
    EXPECT_EQ(outcome.err, kUnusable("The path of the current folder has characters"));
  }
  ASSERT_NE(std::string(ansi).find('?'), std::string::npos) << ansi;
  const PackOutcome outcome = Pack(ansi);
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_EQ(outcome.err,
            kUnusable("The path of the folder " + fardel::Printable(ansi) + " has characters"));
  EXPECT_FALSE(fs::exists(greek / "SupportFile.dat"));
}
#endif

// The platform's words for why the folder at path cannot be opened.
std::string WhyNotOpened(const std::string& path) {
  std::string words;
  EXPECT_EQ(fardel::NativePlatform().OpenFolder(path, &words), nullptr);
  return words;
}

std::string CannotOpen(const std::string& path) {
  return "fardel-cli: The folder " + path + " cannot be opened (" + WhyNotOpened(path) +
         ") - choose the folder containing Velmora!\n";
}

// A folder that cannot be packed is named with the reason, in the run's
// words, and the current directory is left as it was.
TEST(PackCommand, FolderThatCannotBeOpenedIsAnError) {
  TestFolder folder, elsewhere;
  folder.WriteIni("Data");
  folder.MakeFolder("Data");
  const std::string missing = folder.Path("nowhere"), file = folder.Path("Velmora.Ini");
  NoFullPath path_lost;
  const struct {
    const char* what;
    std::string folder;
    fardel::Platform& os;
    std::string err;
  } cases[] = {
      {"missing", missing, fardel::NativePlatform(), CannotOpen(missing)},
      {"a file", file, fardel::NativePlatform(), CannotOpen(file)},
      {"no full path", folder.Path(), path_lost,
       "fardel-cli: The full path of the folder " + folder.Path() +
           " cannot be told, so the upload file could not be named - choose the folder by its "
           "full path!\n"},
  };
  InFolder in(elsewhere.root());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PackOutcome outcome = Pack(c.folder, c.os);
    EXPECT_EQ(outcome.code, kExitCodeNotDone);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(fs::current_path(), elsewhere.root());
    EXPECT_FALSE(folder.Exists("SupportFile.dat.part") || elsewhere.Exists("SupportFile.dat.part"));
  }
}

// A folder given relative to the current one is named once, as it was
// given, and so is a plain file given as the folder.
TEST(PackCommand, ARelativeFolderIsNamedOnceAsItWasGiven) {
  TestFolder folder;
  folder.Write("velm-file", "not a folder");
  InFolder in(folder.root());
  for (const std::string given : {"velm-typo", "velm-file", "sub/velm-typo"}) {
    SCOPED_TRACE(given);
    const PackOutcome outcome = Pack(given);
    EXPECT_EQ(outcome.code, kExitCodeNotDone);
    EXPECT_EQ(outcome.err, "fardel-cli: The folder " + given + " cannot be opened (" +
                               WhyNotOpened(given) + ") - choose the folder containing Velmora!\n");
    EXPECT_EQ(outcome.out, "");
  }
}

// A Velmora.Ini that cannot be read is told by its cause, with its full
// name, on the console too: neither "no Velmora" nor "no database line".
TEST(PackCommand, ASettingsFileThatCannotBeReadIsToldByItsCause) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", "companies");
  FaultyPlatform platform = FaultyPlatform::CountingOnly();
  platform.ini_faults = {{IniCall::kRead, EIO}};
  InFolder in(folder.root());
  const PackOutcome outcome = Pack(".", platform);
  EXPECT_EQ(outcome.code, kExitCodeNotDone);
  EXPECT_EQ(outcome.err, "fardel-cli: The settings file Velmora.Ini cannot be read:\n\n" +
                             folder.Path("Velmora.Ini") + "\n\n" +
                             fardel::NativePlatform().ErrnoText(EIO) +
                             ". Try again; if it fails again, ask whoever looks after this "
                             "computer to check the disk, or call support.\n");
  EXPECT_FALSE(folder.Exists("SupportFile.dat"));
}

TEST(PackCommand, ASummaryThatCannotBeWrittenIsAFailure) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  struct Refusing : std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
  } refusing;
  std::ostream out(&refusing);
  std::ostringstream progress, err;
  EXPECT_EQ(fardel::PackCommand(folder.Path(), fardel::PackOptions(), fardel::NativePlatform(), out,
                                progress, err),
            kExitCodeNotDone);
  EXPECT_NE(err.str().find("cannot write to standard output"), std::string::npos) << err.str();
}

TEST(PackCommand, ExitCodesOfOddFolders) {
  const struct {
    const char* what;
    bool needs_odd;  // pipes or links
    std::function<void(const TestFolder&, OddEntries&)> make;
    int code;
    const char* err;  // part of what goes to stderr
    const char* shown;  // the folder it names in full after that, if any
  } cases[] = {
      {"database folder missing", false, [](const TestFolder& f, OddEntries&) { f.WriteIni("Nowhere"); },
       kExitCodeNotDone, "The database folder named in Velmora.Ini cannot be read:\n\n", "Nowhere"},
      {"database folder without table files", false,
       [](const TestFolder& f, OddEntries&) {
         f.WriteIni("Empty");
         f.MakeFolder("Empty");
       },
       kExitCodeNoTableFiles,
       "No table files were found in the database folder named in Velmora.Ini:\n\n", "Empty"},
      {"Velmora.Ini is a link to a device", true,
       [](const TestFolder& f, OddEntries& odd) { odd.Link("/dev/zero", f.Path("Velmora.Ini")); },
       kExitCodeNotDone, "The Velmora.Ini in the folder ", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_odd && !OddEntries::Available()) continue;
    TestFolder folder;
    OddEntries odd;
    c.make(folder, odd);
    std::ostringstream out, progress, err;
    Watchdog watchdog;
    EXPECT_EQ(fardel::PackCommand(folder.Path(), fardel::PackOptions(), fardel::NativePlatform(),
                                  out, progress, err),
              c.code);
    const std::string told = c.err + (c.shown ? folder.Path(c.shown) + "\n\n" : "");
    EXPECT_NE(err.str().find(told), std::string::npos) << err.str();
    EXPECT_FALSE(folder.Exists("SupportFile.dat"));
  }
}

}  // namespace
}  // namespace fardel_test
