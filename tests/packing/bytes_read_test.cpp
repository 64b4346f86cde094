// What a run tells its front end it has read: the bytes of its own table
// files, each counted once, whatever else the process packs meanwhile and
// however many threads compress a file.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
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
  void RunEnded(const fardel::RunReport& report, const std::string&) override {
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

// Takes folder for the current directory, which entering leaves as it is:
// the run names every file it opens relative to the current directory, so
// that with one of these each, runs in two folders can work at once in one
// process. The temporary files are made in the real current directory,
// which the runs share: the platform keeps their names apart.
class FolderPlatform final : public fardel::ForwardingPlatform {
 public:
  explicit FolderPlatform(const fs::path& folder)
      : ForwardingPlatform(fardel::NativePlatform()), folder_(folder) {}

  bool EnterFolder(const std::string&, std::string*) override { return true; }
  std::string CurrentFolder() override { return folder_.string(); }
  fardel::FileKind KindOfFile(const std::string& path) override {
    return inner().KindOfFile(In(path));
  }
  bool SizeOfFile(const std::string& path, uint64_t* size) override {
    return inner().SizeOfFile(In(path), size);
  }
  std::string ReadProfileString(const std::string& ini, const std::string& section,
                                const std::string& key, size_t max) override {
    return inner().ReadProfileString(In(ini), section, key, max);
  }
  fardel::OutputFile* CreateOutput(const std::string& path, bool* held_elsewhere,
                                   std::string* error) override {
    return inner().CreateOutput(In(path), held_elsewhere, error);
  }
  bool CanReplace(const std::string& path, std::string* error) override {
    return inner().CanReplace(In(path), error);
  }
  bool MakeTempFile(std::string* name, std::string* error) override {
    if (!inner().MakeTempFile(name, error)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    temp_files_.insert(*name);
    return true;
  }
  bool CanListFolder(const std::string& prefix, std::string* error) override {
    return inner().CanListFolder(In(prefix), error);
  }
  std::vector<fardel::DirEntry> ListTableCandidates(const std::string& prefix,
                                                    const std::string& base) override {
    return inner().ListTableCandidates(In(prefix), base);
  }
  FILE* OpenStream(const std::string& path, const char* mode, std::string* error) override {
    return inner().OpenStream(In(path), mode, error);
  }
  bool RemoveFile(const std::string& path, std::string* error) override {
    return inner().RemoveFile(In(path), error);
  }
  bool RenameOver(const std::string& from, const std::string& to,
                  std::string* error) override {
    return inner().RenameOver(In(from), In(to), error);
  }

 private:
  std::string In(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return temp_files_.count(path) ? path : (folder_ / path).string();
  }

  const fs::path folder_;
  std::mutex mutex_;  // the run's threads make and open temporary files at once
  std::set<std::string> temp_files_;
};

// Two runs that pack at the same time, in one process, on their own
// threads: each counts the bytes of its own files alone.
TEST(RunBytesRead, TwoRunsAtOnceCountTheirOwnFiles) {
  const struct {
    const char* what;
    unsigned jobs;
    uint64_t first, second;  // the sizes of its two table files
  } runs[2] = {{"one job", 1, 300000, 5000}, {"three jobs", 3, 700000, 123457}};
  TestFolder temps;
  InFolder in(temps.root());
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
      FolderPlatform platform(folders[i].root());
      const fardel::ChosenFolder entered(platform, folders[i].Path());
      fardel::RunSupportFile(entered, logs[i], platform, runs[i].jobs);
    });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(runs[i].what);
    EXPECT_EQ(logs[i].outcome, fardel::RunOutcome::kCompleted);
    EXPECT_TRUE(logs[i].met) << "the runs did not overlap";
    EXPECT_EQ(logs[i].listed_bytes, runs[i].first + runs[i].second);
    EXPECT_EQ(logs[i].read_at_end, runs[i].first + runs[i].second);
    EXPECT_TRUE(folders[i].Exists("SupportFile.dat"));
  }
  EXPECT_TRUE(temps.TempFiles().empty());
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
    const fardel::ChosenFolder entered(fardel::NativePlatform(), folder.Path());
    fardel::RunSupportFile(entered, log, fardel::NativePlatform(), jobs);
    EXPECT_EQ(log.outcome, fardel::RunOutcome::kCompleted);
    EXPECT_EQ(log.read_at_end, large + 20000u + 3000u);
  }
}

}  // namespace
}  // namespace fardel_test
