// The console tool's pack command on a folder of its own.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "support_run.h"
#include "support_file_parser.h"
#include "test_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fardel_test {
namespace {

// The exit code of one pack command, with the text it wrote to standard output, to progress and to
// standard error.
struct Outcome {
  int code;
  std::string out, progress, err;
};

// Runs the pack command on folder with the native platform, catching its three output streams in
// strings instead of the console.
Outcome Pack(const std::string& folder) {
  std::ostringstream out, progress, err;
  const int code = fardel::PackCommand(folder, 1, fardel::NativePlatform(), out, progress, err);
  return {code, out.str(), progress.str(), err.str()};
}

// The current directory is a different test folder, so the support file must appear only in the
// named folder, and the current directory must be unchanged afterwards.
TEST(PackCommand, PacksTheFolderGivenNotTheCurrentOne) {
  TestFolder folder, elsewhere;
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  InFolder in(elsewhere.root());
  const Outcome outcome = Pack(folder.Path());
  EXPECT_EQ(outcome.code, fardel::kExitOk) << outcome.err;
  EXPECT_EQ(fs::current_path(), elsewhere.root());
  const std::vector<Record> records = ParseSupportFile(folder.Read("SupportFile.dat"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Inflate(records[0].data), "customers");
  EXPECT_FALSE(elsewhere.Exists("SupportFile.dat"));
  EXPECT_TRUE(elsewhere.TempFiles().empty() && folder.TempFiles().empty());
  EXPECT_NE(outcome.out.find(folder.Path("SupportFile.dat")), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("1 records"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.progress.find("Compressing Customer DataBase"), std::string::npos);
  // "customers" is 9 bytes, so the progress line for Cust.DB starts with 9 as its size before
  // compression.
  EXPECT_NE(outcome.progress.find("Cust.DB: 9 -> "), std::string::npos) << outcome.progress;
}

// An empty folder fails the first check; once Velmora.Ini exists with only a [Qor] section, the
// next check fails on the database. Each message must appear exactly as defined, plus a newline.
TEST(PackCommand, FailedChecksPrintTheMessageVerbatim) {
  TestFolder folder;
  Outcome outcome = Pack(folder.Path());
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_EQ(outcome.err, std::string(fardel::kNoVelmoraMessage) + "\n");
  folder.Write("Velmora.Ini", "[Qor]\r\n");
  outcome = Pack(folder.Path());
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_EQ(outcome.err, std::string(fardel::kNoDatabaseMessage) + "\n");
  EXPECT_FALSE(folder.Exists("SupportFile.dat"));
}

#ifdef _WIN32
// A folder named in Greek on a Western system, given as the folder or made
// the current one: its ANSI path holds "?" where the letters were.
TEST(PackCommand, AFolderNameOutsideTheCodePageIsNamedAsTheReason) {
  // Code page 1252 has no Greek letters, so the ANSI form of this path cannot hold them.
  if (GetACP() != 1252) GTEST_SKIP() << "the folder name is for code page 1252";
  TestFolder folder;
  const fs::path greek = folder.root() / L"\u0394\u03BF\u03BA\u03B9\u03BC\u03AE";
  fs::create_directories(greek);
  char ansi[MAX_PATH] = "";
  {
    InFolder in(greek);
    // Takes the ANSI form of the Greek folder while it is current, for use after leaving it.
    GetCurrentDirectoryA(sizeof ansi, ansi);
    const Outcome outcome = Pack(".");
    EXPECT_EQ(outcome.code, fardel::kExitFailed);
    EXPECT_EQ(outcome.err, std::string(fardel::kFolderNameUnusableMessage) + "\n");
  }
  // The ANSI path, with "?" in place of the letters, must also be refused by name rather than by
  // some other failure.
  ASSERT_NE(std::string(ansi).find('?'), std::string::npos) << ansi;
  const Outcome outcome = Pack(ansi);
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_EQ(outcome.err, std::string(fardel::kFolderNameUnusableMessage) + "\n");
  EXPECT_FALSE(fs::exists(greek / "SupportFile.dat"));
}
#endif

TEST(PackCommand, MissingFolderIsAnError) {
  TestFolder folder;
  // The error text must name the folder that could not be entered.
  const Outcome outcome = Pack(folder.Path("nowhere"));
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_NE(outcome.err.find("nowhere"), std::string::npos);
}

TEST(PackCommand, ASummaryThatCannotBeWrittenIsAFailure) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  // Every write to this buffer fails, so the summary cannot reach standard output, and that alone
  // must turn the command into a failure.
  struct Refusing : std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
  } refusing;
  std::ostream out(&refusing);
  std::ostringstream progress, err;
  EXPECT_EQ(fardel::PackCommand(folder.Path(), 1, fardel::NativePlatform(), out, progress, err),
            fardel::kExitFailed);
  EXPECT_NE(err.str().find("cannot write to standard output"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace fardel_test
