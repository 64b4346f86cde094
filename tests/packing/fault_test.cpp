// Fails each platform call of a run in turn and checks that the run never
// leaves a support file that looks complete but is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "faulty_platform.h"
#include "run_texts.h"
#include "support_run.h"
#include "event_log.h"
#include "support_file_parser.h"
#include "user_texts.h"
#include "test_data.h"
#include "test_folder.h"
#include "user_texts.h"

namespace fardel_test {
namespace {

using fardel::RunOutcome;
using fardel::RunReport;

const std::map<std::string, std::string>& TableFiles() {
  static const std::map<std::string, std::string> files = {
      {"Co.DB", TableLikeBytes(30000, 1)},
      {"Co.PX", "index"},
      {"Cust.DB", RandomBytes(25000, 2)},
      {"Sched.DB", ""},
      // Too large to wait in memory when several threads compress ahead.
      {"Party.DB", RandomBytes(100000, 3)},
  };
  return files;
}

// Runs with one thread and with more threads than this machine's cores.
class FaultInjection : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    folder.WriteIni("Data");
    for (const auto& f : TableFiles()) folder.Write("Data/" + f.first, f.second);
  }

  RunReport RunWith(fardel::Platform& platform, EventLog* log) {
    fs::remove(folder.Path("SupportFile.dat"));
    for (const std::string& temp : folder.TempFiles()) fs::remove(folder.Path(temp));
    return fardel::RunSupportFile(folder.Path(), {GetParam()}, *log, platform);
  }

  // What the user may rely on after any failure.
  void CheckSoundOutcome(const RunReport& report, const EventLog& log,
                         bool temp_removal_failed) {
    EXPECT_TRUE(EndedOnceAndLast(log));
    if (!temp_removal_failed) {
      EXPECT_TRUE(folder.TempFiles().empty());
    }
    EXPECT_FALSE(folder.Exists("SupportFile.dat.part")) << "the part written was left";

    if (report.outcome == RunOutcome::kOutputFailed ||
        report.outcome == RunOutcome::kDatabaseUnreadable) {
      EXPECT_FALSE(folder.Exists("SupportFile.dat")) << "a broken support file was left";
      EXPECT_FALSE(fardel::MadeSupportFile(log.ended.outcome));
      EXPECT_EQ(log.messages.size(), 1u);
      return;
    }
    ASSERT_TRUE(report.outcome == RunOutcome::kCompleted ||
                report.outcome == RunOutcome::kCompletedWithMissing);
    EXPECT_TRUE(EndedWithTheSupportFile(log));
    std::set<std::string> missing;
    for (const auto& m : report.missing) missing.insert(m.name);
    std::set<std::string> stored;
    for (const Record& r : ParseSupportFile(folder.Read("SupportFile.dat"))) {
      stored.insert(r.name);
      EXPECT_TRUE(Inflate(r.data) == TableFiles().at(r.name)) << r.name;
    }
    for (const auto& f : TableFiles())
      EXPECT_TRUE(stored.count(f.first) + missing.count(f.first) == 1) << f.first;
    const bool told = !log.messages.empty();
    EXPECT_EQ(told, !missing.empty() || temp_removal_failed);
  }

  TestFolder folder;
};

TEST_P(FaultInjection, CleanRunIsComplete) {
  FaultyPlatform platform = FaultyPlatform::CountingOnly();
  EventLog log;
  const RunReport report = RunWith(platform, &log);
  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
  CheckSoundOutcome(report, log, false);
}

TEST_P(FaultInjection, EveryFailingCallEndsSoundly) {
  FaultyPlatform counting = FaultyPlatform::CountingOnly();
  EventLog unused;
  RunWith(counting, &unused);
  ASSERT_GT(counting.counts[Call::kWriteOutput], 8);

  for (const auto& [kind, total] : counting.counts) {
    for (int nth = 1; nth <= total; ++nth) {
      SCOPED_TRACE(std::string(CallName(kind)) + " #" + std::to_string(nth));
      FaultyPlatform platform(kind, nth);
      EventLog log;
      const RunReport report = RunWith(platform, &log);
      ASSERT_TRUE(platform.failed());
      // Removing the temporary file is the one failure that leaves it.
      const bool temp_removal_failed =
          (kind == Call::kRemoveFile || kind == Call::kDiscardOutput) &&
          report.outcome != RunOutcome::kOutputFailed;
      CheckSoundOutcome(report, log, temp_removal_failed);
    }
  }
}

// The database folder is listed once, before anything is made, and every
// table's files are taken from that one listing: a listing that fails, even
// part of the way, refuses the run, and the files not listed are never
// taken for files that are not there.
TEST_P(FaultInjection, TheDatabaseFolderIsListedOnceAndAFailedListingRefusesTheRun) {
  FaultyPlatform counting = FaultyPlatform::CountingOnly();
  EventLog unused;
  ASSERT_EQ(RunWith(counting, &unused).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(counting.counts[Call::kListFolder], 1);

  FaultyPlatform platform(Call::kListFolder, 1);
  EventLog log;
  const RunReport report = RunWith(platform, &log);
  ASSERT_TRUE(platform.failed());
  EXPECT_EQ(report.outcome, RunOutcome::kDatabaseUnreadable);
  EXPECT_EQ(log.messages,
            (std::vector<std::string>{"The database folder named in Velmora.Ini cannot be "
                                      "read:\n\n" + folder.Path("Data") +
                                      "\n\ninjected failure. " + kDatabaseUnreadableStep}));
  EXPECT_FALSE(folder.Exists("SupportFile.dat"));
  EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
}

TEST_P(FaultInjection, UnreadableTableFileIsListedAndTheRestIsPacked) {
  // With one thread the second file opened is the first table file, Co.DB
  // or Co.PX; with more, the first opened is a table file.
  FaultyPlatform platform(Call::kOpenFile, GetParam() == 1 ? 2 : 1);
  EventLog log;
  const RunReport report = RunWith(platform, &log);
  EXPECT_EQ(report.outcome, RunOutcome::kCompletedWithMissing);
  ASSERT_EQ(report.missing.size(), 1u);
  EXPECT_EQ(report.records, 4u);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find(report.missing[0].name), std::string::npos);
  EXPECT_NE(log.messages[0].find(kMissingStep),
            std::string::npos);
}

#ifndef _WIN32
// A table file whose read fails is listed with the system's reason.
TEST_P(FaultInjection, AReadErrorIsListedWithTheSystemsReason) {
  // The first read of a stream is one of a table file's, on any thread.
  FaultyPlatform platform(Call::kFileRead, 1);
  EventLog log;
  const RunReport report = RunWith(platform, &log);
  EXPECT_EQ(report.outcome, RunOutcome::kCompletedWithMissing);
  ASSERT_EQ(report.missing.size(), 1u);
  EXPECT_EQ(fardel::MissingReason(report.missing[0]),
            "could not be read to its end: " + std::string(std::strerror(EIO)));
  EXPECT_EQ(report.records, 4u);
}
#endif

INSTANTIATE_TEST_SUITE_P(Jobs, FaultInjection, ::testing::Values(1u, 3u),
                         [](const auto& info) { return std::to_string(info.param) + "Jobs"; });

}  // namespace
}  // namespace fardel_test
