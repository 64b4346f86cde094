// The events a run tells its front end: their order for each way a run
// ends, and the listing packing starts with.
#include "run_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_log.h"
#include "faulty_platform.h"
#include "forwarding_platform.h"
#include "support_file_parser.h"
#include "support_run.h"
#include "test_data.h"
#include "test_folder.h"
#include "user_texts.h"

namespace fardel_test {
namespace {

using fardel::RunOutcome;
using fardel::RunReport;

// The events of a run that packs the tables from first to last, given the
// events of each table's files.
std::vector<std::string> AllTables(const std::string& folder,
                                   const std::vector<std::vector<std::string>>& files_of) {
  std::vector<std::string> events = {"started in " + folder, "listed"};
  for (size_t t = 0; t < fardel::kTableCount; ++t) {
    events.push_back("table " + std::to_string(t) + " " + kTableTexts[t].description);
    if (t < files_of.size()) events.insert(events.end(), files_of[t].begin(), files_of[t].end());
  }
  return events;
}

// Tells the run that the size of one table file cannot be told.
class UnsizedPlatform final : public fardel::ForwardingPlatform {
 public:
  explicit UnsizedPlatform(const std::string& name)
      : ForwardingPlatform(fardel::NativePlatform()), name_(name) {}
  bool SizeOfFile(const fardel::Place& at, uint64_t* size) override {
    if (at.name == name_) return false;
    return inner().SizeOfFile(at, size);
  }

 private:
  const std::string name_;
};

TEST(RunEvents, EachWayARunEndsHasItsEvents) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", TableLikeBytes(3000, 1));
  folder.Write("Data/Sched.PX", "index");
  const std::string path = folder.Path();
  std::vector<std::vector<std::string>> packed(16);
  packed[0] = {"packed Co.DB"};
  packed[15] = {"packed Sched.PX"};
  std::vector<std::string> completed = AllTables(path, packed);
  completed.push_back("ended");

  const struct {
    const char* what;
    bool ini;
    Call fails;
    int nth;  // 0: no call fails
    RunOutcome outcome;
    std::vector<std::string> events;
  } cases[] = {
      {"refused: no Velmora", false, Call::kCreateOutput, 0, RunOutcome::kNotVelmora,
       {"ended with a message"}},
      {"refused: no support file can be made", true, Call::kCreateOutput, 1,
       RunOutcome::kOutputFailed, {"ended with a message"}},
      // The first write is Co.DB's record: the run stops in the first table.
      {"abandoned", true, Call::kWriteOutput, 1, RunOutcome::kOutputFailed,
       {"started in " + path, "listed", "table 0 Companies DataBase", "ended with a message"}},
      {"completed", true, Call::kCreateOutput, 0, RunOutcome::kCompleted, completed},
  };
  for (const auto& c : cases) {
    for (const unsigned jobs : {1u, 3u}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(jobs) + " jobs");
      if (c.ini) {
        folder.WriteIni("Data");
      } else {
        fs::remove(folder.Path("Velmora.Ini"));
      }
      FaultyPlatform platform(c.fails, c.nth);
      EventLog log;
      const RunReport report = fardel::RunSupportFile(path, {jobs}, log, platform);
      EXPECT_EQ(report.outcome, c.outcome);
      EXPECT_EQ(log.events, c.events);
      // The report told is the one returned.
      EXPECT_EQ(log.ended.outcome, report.outcome);
      EXPECT_EQ(log.ended.records, report.records);
      EXPECT_EQ(log.ended.bytes, report.bytes);
    }
  }
}

TEST(RunEvents, AMissingFileIsToldInItsTurn) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  folder.Write("Data/Cust.PX", "index");
  // With one job the first file opened is the first table file listed.
  FaultyPlatform platform(Call::kOpenFile, 1);
  EventLog log;
  const RunReport report = fardel::RunSupportFile(folder.Path(), {}, log, platform);
  ASSERT_EQ(report.outcome, RunOutcome::kCompletedWithMissing);
  ASSERT_EQ(report.missing.size(), 1u);
  // The listing's order within a table is the platform's.
  const std::vector<fardel::ListedFile>& listed = log.listing.files;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(report.missing[0].name, listed[0].name);
  std::vector<std::vector<std::string>> files(16);
  files[4] = {"missing " + listed[0].name, "packed " + listed[1].name};
  std::vector<std::string> expected = AllTables(folder.Path(), files);
  expected.push_back("ended with a message");
  EXPECT_EQ(log.events, expected);
}

// The listing holds every table file in the order of the records, with its
// size; one whose size cannot be told counts 0. What the compressor read
// when the run ends is every byte of the files packed.
TEST(RunEvents, PackingStartsWithTheListingOfTheTableFilesAndTheirSizes) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.Write("Data/Sched.DB", TableLikeBytes(70000, 1));
  folder.Write("Data/Co.DB", RandomBytes(12345, 2));
  folder.Write("Data/Cust.DB", "");
  folder.Write("Data/Option.PX", "unsized");
  for (const unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    UnsizedPlatform platform("Option.PX");
    EventLog log;
    const RunReport report = fardel::RunSupportFile(folder.Path(), {jobs}, log, platform);
    ASSERT_EQ(report.outcome, RunOutcome::kCompleted);
    const std::vector<fardel::ListedFile>& files = log.listing.files;
    ASSERT_EQ(files.size(), 4u);
    const std::vector<std::pair<std::string, uint64_t>> expected = {
        {"Co.DB", 12345}, {"Cust.DB", 0}, {"Option.PX", 0}, {"Sched.DB", 70000}};
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(files[i].name, expected[i].first);
      EXPECT_EQ(files[i].bytes, expected[i].second) << files[i].name;
    }
    // Co is table 0, Cust 4, Option 8, Sched 15.
    const size_t table_end[16] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 4};
    for (size_t t = 0; t < fardel::kTableCount; ++t)
      EXPECT_EQ(log.listing.table_end[t], table_end[t]) << kTableTexts[t].base_name;
    EXPECT_EQ(log.listing.TotalBytes(), 12345u + 70000u);
    EXPECT_EQ(log.read_at_end, 12345u + 70000u + 7u);
    const std::vector<Record> records = ParseSupportFile(folder.Read("SupportFile.dat"));
    ASSERT_EQ(records.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(records[i].name, files[i].name);
  }
}

}  // namespace
}  // namespace fardel_test
