// Chosen folders whose full paths reach the platform's limit: the run names
// its files in the folder it opened once, and says so plainly when a path is
// still too long.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "event_log.h"
#include "support_file_parser.h"
#include "support_run.h"
#include "test_folder.h"

#ifndef _WIN32
#include <climits>
#include <unistd.h>
#endif

namespace fardel_test {
namespace {

using fardel::RunOutcome;
using fardel::RunReport;

// Velmora.Ini naming Data, and one table file, in the current directory.
void MakeVelmoraHere() {
  fs::create_directory("Data");
  std::ofstream("Velmora.Ini", std::ios::binary) << "[Qor]\r\nDatabase=Data\r\n";
  std::ofstream("Data/Cust.DB", std::ios::binary) << "customers";
}

std::string ReadHere(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

#ifdef _WIN32
TEST(LongFolderPath, UpToTheLimitIsPackedAndPastItIsNamedAsTheReason) {
  // MAX_PATH less its terminator: the part file, the longest name a run
  // makes, must fit.
  const size_t longest = 259, part = std::string("\\SupportFile.dat.part").size();
  const struct {
    size_t length;
    bool packed;
  } rows[] = {{longest - part - 1, true}, {longest - part, true}, {longest - part + 1, false}};
  TestFolder base;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.length);
    std::string folder = base.Path();
    folder += "\\" + std::string(row.length - folder.size() - 1, 'v');
    ASSERT_EQ(folder.size(), row.length);
    ASSERT_TRUE(fs::create_directory(folder));
    InFolder in(folder);
    MakeVelmoraHere();
    EventLog log;
    const RunReport report = fardel::RunSupportFile(folder, {}, log, fardel::NativePlatform());
    if (row.packed) {
      EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
      EXPECT_TRUE(log.messages.empty());
      ASSERT_EQ(ParseSupportFile(ReadHere("SupportFile.dat")).size(), 1u);
      continue;
    }
    EXPECT_EQ(report.outcome, RunOutcome::kFolderPathTooLong);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0],
              "The path of the selected folder " + folder +
                  " is too long: the upload file cannot be made in it. Move Velmora to a folder "
                  "with a shorter path, or rename the folders on its way, then try again.");
    EXPECT_EQ(log.events, std::vector<std::string>{"ended with a message"});
    EXPECT_FALSE(fs::exists("SupportFile.dat.part"));
  }
}
#else
// Folders are made and taken down one level at a time: their full path is
// longer than any one call takes. The chosen folder is opened by its full
// path all the same, and the current directory is left alone.
TEST(LongFolderPath, DeeperThanAPathMayBeIsPacked) {
  TestFolder base;
  InFolder in(base.root());
  std::string chosen = base.Path();
  const std::string level(200, 'v');
  int depth = 0;
  for (; chosen.size() <= PATH_MAX; ++depth) {
    ASSERT_EQ(mkdir(level.c_str(), 0700), 0);
    ASSERT_EQ(chdir(level.c_str()), 0);
    chosen += "/" + level;
  }
  MakeVelmoraHere();
  ASSERT_EQ(chdir(base.Path().c_str()), 0);
  EventLog log;
  RunReport report;
  report = fardel::RunSupportFile(chosen, {}, log, fardel::NativePlatform());
  EXPECT_EQ(fs::current_path(), base.root()) << "the current directory was changed";
  for (int i = 0; i < depth; ++i) ASSERT_EQ(chdir(level.c_str()), 0);
  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(report.output_path, chosen + "/SupportFile.dat");
  const std::vector<Record> records = ParseSupportFile(ReadHere("SupportFile.dat"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Inflate(records[0].data), "customers");
  EXPECT_FALSE(fs::exists("SupportFile.dat.part"));

  // Taken down the same way, since no call can name the bottom.
  for (const char* name : {"SupportFile.dat", "Velmora.Ini", "Data/Cust.DB", "Data"}) remove(name);
  for (; depth > 0; --depth) {
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir(level.c_str()), 0);
  }
}
#endif

}  // namespace
}  // namespace fardel_test
