// What a run tells its front end it has read: the bytes of its own table
// files, each counted once, whatever else the process packs meanwhile and
// however many threads compress a file.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compressor.h"
#include "forwarding_platform.h"
#include "run_events.h"
#include "support_run.h"
#include "test_data.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

// Holds each of two runs at one point until the other has come to it too;
// false when the other did not come within a long while, so that a run
// that never comes fails the test instead of hanging it.
class MeetingPoint {
 public:
  bool Meet() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    met_.notify_all();
    return met_.wait_for(lock, std::chrono::seconds(60), [this] { return arrived_ >= 2; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable met_;
  int arrived_ = 0;
};

// What the run said it had read when it ended. With meeting points, the run
// waits once it has listed its tables (before it reads any table file)
// and again once it has ended (when it has read them all), so that all the
// reading of the other run falls between its two.
class ReadAtTheEnd final : public fardel::RunEvents {
 public:
  ReadAtTheEnd() = default;
  ReadAtTheEnd(MeetingPoint* listed, MeetingPoint* ended) : listed_(listed), ended_(ended) {}

  void TablesListed(const fardel::TableListing& tables, const fardel::BytesRead& read) override {
    listed_bytes = tables.TotalBytes();
    read_ = read;
    if (listed_ && !listed_->Meet()) met = false;
  }
  void RunEnded(const fardel::RunReport& report) override {
    outcome = report.outcome;
    if (ended_ && !ended_->Meet()) met = false;
    read_at_end = read_.SoFar();
  }

  uint64_t listed_bytes = 0;
  uint64_t read_at_end = 0;
  fardel::RunOutcome outcome = fardel::RunOutcome::kNotVelmora;
  bool met = true;  // the other run came to each meeting point

 private:
  MeetingPoint* const listed_ = nullptr;
  MeetingPoint* const ended_ = nullptr;
  fardel::BytesRead read_;
};

// Two runs that pack at the same time, in one process, on their own
// threads: each counts the bytes of its own files alone.
TEST(RunBytesRead, TwoRunsAtOnceCountTheirOwnFiles) {
  const struct {
    const char* what;
    unsigned jobs;
    uint64_t first, second;  // the sizes of its two table files
  } runs[2] = {{"one job", 1, 300000, 5000}, {"three jobs", 3, 700000, 123457}};
  TestFolder folders[2];
  for (int i = 0; i < 2; ++i) {
    folders[i].WriteIni("Data");
    folders[i].Write("Data/Co.DB", TableLikeBytes(runs[i].first, i + 1));
    folders[i].Write("Data/Cust.DB", RandomBytes(runs[i].second, i + 3));
  }
  MeetingPoint listed, ended;
  ReadAtTheEnd logs[2] = {{&listed, &ended}, {&listed, &ended}};
  std::thread threads[2];
  for (int i = 0; i < 2; ++i)
    threads[i] = std::thread([&, i] {
      fardel::RunSupportFile(folders[i].Path(), {runs[i].jobs}, logs[i], fardel::NativePlatform());
    });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(runs[i].what);
    EXPECT_EQ(logs[i].outcome, fardel::RunOutcome::kCompleted);
    EXPECT_TRUE(logs[i].met) << "the runs did not overlap";
    EXPECT_EQ(logs[i].listed_bytes, runs[i].first + runs[i].second);
    EXPECT_EQ(logs[i].read_at_end, runs[i].first + runs[i].second);
    EXPECT_TRUE(folders[i].Exists("SupportFile.dat"));
    EXPECT_TRUE(folders[i].TempFiles().empty());
  }
}

// A file large enough to be compressed on several threads counts its bytes
// once, as do the small files packed beside it.
TEST(RunBytesRead, AFileCompressedOnSeveralThreadsCountsOnce) {
  TestFolder folder;
  folder.WriteIni("Data");
  const uint64_t large = fardel::kSplitFrom + 300000;
  folder.Write("Data/Cust.DB", TableLikeBytes(large, 1));
  folder.Write("Data/Co.DB", RandomBytes(20000, 2));
  folder.Write("Data/Sched.PX", TableLikeBytes(3000, 3));
  for (const unsigned jobs : {2u, 4u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    ReadAtTheEnd log;
    fardel::RunSupportFile(folder.Path(), {jobs}, log, fardel::NativePlatform());
    EXPECT_EQ(log.outcome, fardel::RunOutcome::kCompleted);
    EXPECT_EQ(log.read_at_end, large + 20000u + 3000u);
  }
}

}  // namespace
}  // namespace fardel_test
