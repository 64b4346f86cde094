// Packing with several threads writes the same support file, byte for byte,
// and shows the user the same things in the same order as one thread does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <mutex>
#include <thread>

#include "compressor_pool.h"
#include "deflate_edges.h"
#include "deflate_reference.h"
#include "event_log.h"
#include "faulty_platform.h"
#include "forwarding_platform.h"
#include "output_watch.h"
#include "platform.h"
#include "support_file_parser.h"
#include "support_run.h"
#include "test_data.h"
#include "test_folder.h"
#include "zlib_records.h"

namespace fardel_test {
namespace {

struct Packed {
  fardel::RunReport report;
  std::string bytes;
  EventLog log;
};

Packed PackWith(const TestFolder& folder, unsigned jobs) {
  Packed packed;
  packed.report =
      fardel::RunSupportFile(folder.Path(), {jobs}, packed.log, fardel::NativePlatform());
  packed.bytes = folder.Read("SupportFile.dat");
  EXPECT_TRUE(folder.TempFiles().empty()) << jobs << " jobs left a temporary file";
  return packed;
}

void ManySmallFiles(const TestFolder& folder) {
  unsigned seed = 0;
  for (const auto& table : fardel::kTables)
    for (const char* extension : {".DB", ".PX", ".MB", ".X01", ".Y01", ".VAL"})
      folder.Write(std::string("Data/") + table.base_name + extension,
                   TableLikeBytes(100 + 997 * (seed % 13), seed)), ++seed;
}

// Its largest file is compressed on several threads.
void OneDominantFile(const TestFolder& folder) {
  folder.Write("Data/Cust.DB", TableLikeBytes(fardel::kSplitFrom + 300000, 1));
  for (const char* name : {"Co.DB", "Co.PX", "Cust.PX", "OrdItem.DB", "Sched.DB"})
    folder.Write(std::string("Data/") + name, TableLikeBytes(3000, name[1]));
}

// A file compressed on several threads, where zlib's window slides at piece
// ends and loses the heads there, in the random stretches between repeats of
// a unit of kMaxDistance bytes.
void LostHeadsPlanted(const TestFolder& folder) {
  EdgeRecipe recipe;
  recipe.seed = 2;
  recipe.size = fardel::kSplitFrom + 400000;
  recipe.period = 32506;
  recipe.switch_every = 200000;
  recipe.plant_lost_heads = true;
  const std::vector<uint8_t> data = Expand(recipe);
  folder.Write("Data/Cust.DB", std::string(data.begin(), data.end()));
  folder.Write("Data/Co.DB", TableLikeBytes(3000, 3));
}

void EmptyFiles(const TestFolder& folder) {
  for (const char* name : {"Co.DB", "Co.PX", "Option.DB", "Sched.DB", "Sched.PX"})
    folder.Write(std::string("Data/") + name, "");
  folder.Write("Data/Party.DB", "x");
}

// Sizes on either side of what may wait in memory, among tables without
// any file at all.
void LargeAndSmallAmongEmptyTables(const TestFolder& folder) {
  folder.Write("Data/Consult.DB", RandomBytes(700000, 2));
  folder.Write("Data/Consult.PX", RandomBytes(40000, 3));
  folder.Write("Data/LoanId.DB", RandomBytes(130000, 4));
  folder.Write("Data/LoanId.PX", TableLikeBytes(20, 5));
  folder.Write("Data/StkQty.DB", RandomBytes(260000, 6));
}

// A database, and how its folder is filled.
struct Database {
  const char* name;
  void (*fill)(const TestFolder& folder);
};

void PrintTo(const Database& database, std::ostream* out) { *out << database.name; }

// One database a case, so that the cases run side by side.
class EveryJobCount : public ::testing::TestWithParam<Database> {};

// Every record holds zlib's own stream of its file, and none was made
// again by zlib.
void ExpectZlibsStreams(const TestFolder& folder, const Packed& packed) {
  EXPECT_EQ(packed.report.remade_by_zlib, 0u) << "streams were made again by zlib";
  ExpectZlibsStreams(folder, packed.bytes);
}

TEST_P(EveryJobCount, WritesZlibsStreamsAndTheSameFile) {
  TestFolder folder;
  folder.WriteIni("Data");
  GetParam().fill(folder);
  const Packed one = PackWith(folder, 1);
  ASSERT_EQ(one.report.outcome, fardel::RunOutcome::kCompleted);
  ASSERT_FALSE(ParseSupportFile(one.bytes).empty());
  ExpectZlibsStreams(folder, one);
  for (unsigned jobs : {2u, 8u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    const Packed many = PackWith(folder, jobs);
    ExpectZlibsStreams(folder, many);
    EXPECT_EQ(many.report.outcome, one.report.outcome);
    EXPECT_EQ(many.report.records, one.report.records);
    EXPECT_EQ(many.report.bytes, one.report.bytes);
    EXPECT_TRUE(many.bytes == one.bytes) << "the support files differ";
    EXPECT_EQ(many.log.events, one.log.events);
    EXPECT_EQ(many.log.descriptions, one.log.descriptions);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ParallelPacking, EveryJobCount,
    ::testing::Values(Database{"ManySmallFiles", ManySmallFiles},
                      Database{"OneDominantFile", OneDominantFile},
                      // files where zlib's window loses heads
                      Database{"LostHeadsPlanted", LostHeadsPlanted},
                      Database{"EmptyFiles", EmptyFiles},
                      Database{"LargeAndSmallAmongEmptyTables", LargeAndSmallAmongEmptyTables}),
    [](const ::testing::TestParamInfo<Database>& info) { return info.param.name; });

#ifdef __linux__
// The threads of this process, as the kernel counts them.
int ThreadsNow() {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  int threads = -1;
  while (status && fgets(line, sizeof line, status))
    if (sscanf(line, "Threads: %d", &threads) == 1) break;
  if (status) fclose(status);
  return threads;
}

// The jobs are the run's compressing threads in all, shared by the pool's
// workers and the large files they split: besides them, one thread for each
// file being split checks and writes its stream.
//
// The kernel's count also holds, for a moment, a helper that has given its
// thread back to the budget and is on its way out while another helper
// starts in its place; on a loaded machine that moment can be caught. So a
// peak counts only when two samples in a row see it, and one thread on its
// way out is allowed for. A budget that is not shared, or not kept, runs
// several threads more than the bound for the whole of a file.
TEST(ParallelPacking, JobsAreTheRunsThreadsInAll) {
  TestFolder folder;
  folder.WriteIni("Data");
  for (const char* name : {"Co.DB", "Cust.DB", "OrdItem.DB", "Sched.DB"})
    folder.Write(std::string("Data/") + name, TableLikeBytes(6 << 20, name[1]));
  std::atomic<bool> done{false};
  std::atomic<int> most{0};
  std::thread sampler([&] {
    for (int last = 0; !done;) {
      const int now = ThreadsNow();
      most = std::max(most.load(), std::min(now, last));
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // Counted once a thread has been started: ThreadSanitizer starts one of
  // its own with the first.
  const int before = ThreadsNow();
  const unsigned jobs = 8;
  const Packed packed = PackWith(folder, jobs);
  done = true;
  sampler.join();
  EXPECT_EQ(packed.report.outcome, fardel::RunOutcome::kCompleted);
  // At most jobs compress, and at most jobs split a file.
  const int leaving = 1;
  EXPECT_LE(most - before, static_cast<int>(2 * jobs) + leaving);
  EXPECT_GE(most - before, static_cast<int>(jobs)) << "the pool's workers";
}
#endif

// Counts the temporary files that exist at once, and holds up the first
// write to the support file so that the workers could run far ahead.
class TempCountingPlatform final : public OutputWatch {
 public:
  TempCountingPlatform() : OutputWatch(fardel::NativePlatform()) {}

  void OutputWritten(const void*, size_t) override {
    if (!held_up_) {
      held_up_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }

  bool MakeTempFile(const fardel::Folder* in, std::string* name, std::string* error) override {
    if (!ForwardingPlatform::MakeTempFile(in, name, error)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    ++made;
    most_alive = std::max(most_alive, ++alive_);
    return true;
  }
  bool RemoveFile(const fardel::Place& at, std::string* error) override {
    if (!ForwardingPlatform::RemoveFile(at, error)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (at.name.find("Qor") != std::string::npos) --alive_;
    return true;
  }

  int made = 0;
  int most_alive = 0;

 private:
  std::mutex mutex_;
  int alive_ = 0;
  bool held_up_ = false;  // the support file is written on one thread only
};

TEST(ParallelPacking, OutputWaitingToBeAppendedIsBounded) {
  TestFolder folder;
  folder.WriteIni("Data");
  // More files than may wait, each compressing to more than may wait in memory.
  for (const auto& table : fardel::kTables)
    for (const char* extension : {".DB", ".PX", ".MB", ".X01", ".Y01"})
      folder.Write(std::string("Data/") + table.base_name + extension,
                   RandomBytes(20000, extension[1]));
  ASSERT_GT(16 * 5, static_cast<int>(fardel::CompressorPool::kMostWaiting));
  TempCountingPlatform platform;
  EventLog log;
  const fardel::RunReport report =
      fardel::RunSupportFile(folder.Path(), {2}, log, platform);
  EXPECT_EQ(report.outcome, fardel::RunOutcome::kCompleted);
  EXPECT_EQ(platform.made, 80);
  // The files started but not taken, besides the one being appended.
  EXPECT_LE(platform.most_alive, static_cast<int>(fardel::CompressorPool::kMostWaiting) + 1);
  EXPECT_TRUE(folder.TempFiles().empty());
}

// Records the order in which table files are opened for compressing.
class OpenOrderPlatform final : public fardel::ForwardingPlatform {
 public:
  OpenOrderPlatform() : ForwardingPlatform(fardel::NativePlatform()) {}
  fardel::File* Open(fardel::OpenFor what, const fardel::Place& at, fardel::OpenFailure* why,
                     std::string* error) override {
    if (what != fardel::OpenFor::kReadListed) return inner().Open(what, at, why, error);
    if (at.name.find(".DB") != std::string::npos) {
      std::lock_guard<std::mutex> lock(mutex);
      opened.push_back(at.name);
    }
    return inner().Open(what, at, why, error);
  }
  std::mutex mutex;
  std::vector<std::string> opened;
};

// The workers start the largest files first, and the file next in turn
// whenever no worker has it; the files are still taken in their order.
TEST(ParallelPacking, LargestFilesAreStartedFirst) {
  TestFolder folder;
  const std::vector<std::string> names = {"A.DB", "B.DB", "C.DB", "D.DB", "E.DB"};
  const size_t sizes[] = {1000, 2000, 400000, 5000, 90000};
  std::vector<fardel::ListedFile> listed;
  for (size_t i = 0; i < names.size(); ++i) {
    folder.Write(names[i], TableLikeBytes(sizes[i], i));
    listed.push_back({names[i], sizes[i]});
  }
  OpenOrderPlatform platform;
  fardel::ReadCounter read;
  {
    const OpenedFolder opened(folder.Path());
    fardel::CompressorPool pool(platform, read, {opened.get(), opened.get()}, listed, 1);
    // Nothing is taken until the worker has started every file.
    const auto started = [&platform] {
      std::lock_guard<std::mutex> lock(platform.mutex);
      return platform.opened.size() == 5;
    };
    for (int i = 0; i < 3000 && !started(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (size_t i = 0; i < names.size(); ++i) {
      fardel::CompressedFile compressed = pool.Take(i);
      EXPECT_EQ(compressed.file.name, names[i]);
      EXPECT_TRUE(compressed.file.result.ok()) << names[i];
      EXPECT_EQ(compressed.file.bytes_in, sizes[i]) << names[i];
    }
  }
  EXPECT_EQ(platform.opened,
            (std::vector<std::string>{"A.DB", "C.DB", "E.DB", "D.DB", "B.DB"}));
  EXPECT_EQ(read.SoFar(), 1000u + 2000u + 400000u + 5000u + 90000u);
}

// What waits on the disk is bounded by bytes too: a worker starts no file
// while the compressed files waiting for their turn hold the budget, and the
// file next in turn is always started.
TEST(ParallelPacking, WhatWaitsOnTheDiskIsBoundedByBytes) {
  TestFolder folder;
  std::vector<fardel::ListedFile> files;
  for (int i = 0; i < 12; ++i) {
    files.push_back({"T" + std::to_string(i) + ".DB", 150000});
    folder.Write(files.back().name, RandomBytes(150000, i));
  }
  const unsigned jobs = 2;
  // Temporary files at once, at most: those being compressed, those the
  // budget lets wait, and the one just taken, until the test removes it.
  const struct {
    uint64_t budget;
    int most_alive;
  } budgets[] = {{1, static_cast<int>(jobs) + 1}, {150000 * 3, static_cast<int>(jobs) + 4}};
  for (const auto& b : budgets) {
    SCOPED_TRACE(b.budget);
    TempCountingPlatform platform;
    const OpenedFolder opened(folder.Path());
    fardel::ReadCounter read;
    {
      fardel::CompressorPool pool(platform, read, {opened.get(), opened.get()}, files, jobs,
                                  b.budget);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the workers run ahead
      for (size_t i = 0; i < files.size(); ++i) {
        fardel::CompressedFile compressed = pool.Take(i);
        EXPECT_TRUE(compressed.file.result.ok()) << compressed.file.result.detail;
        EXPECT_EQ(compressed.on_disk > 0, !compressed.own_temp.path().empty());
        std::string error;
        EXPECT_TRUE(compressed.own_temp.Remove(&error)) << error;
      }
    }
    EXPECT_EQ(platform.made, 12);
    EXPECT_EQ(read.SoFar(), 12u * 150000u);
    EXPECT_LE(platform.most_alive, b.most_alive);
    EXPECT_TRUE(folder.TempFiles().empty());
  }
}

#ifndef _WIN32
// A file compressed ahead that finds the disk full while it waits is packed
// again in its turn, as one thread would have packed it, instead of
// failing the run.
TEST(ParallelPacking, AFileWithNoRoomToWaitIsPackedAgainInItsTurn) {
  TestFolder folder;
  folder.WriteIni("Data");
  for (const char* name : {"Co.DB", "Cust.DB", "Cust.PX", "OrdItem.DB", "Sched.DB"})
    folder.Write(std::string("Data/") + name, RandomBytes(200000, name[1] + name[3]));
  const Packed one = PackWith(folder, 1);
  ASSERT_EQ(one.report.outcome, fardel::RunOutcome::kCompleted);

  for (const int nth : {1, 3}) {
    SCOPED_TRACE("spill write " + std::to_string(nth) + " finds the disk full");
    FaultyPlatform platform(Call::kFileWrite, nth);
    EventLog log;
    const fardel::RunReport report = fardel::RunSupportFile(folder.Path(), {3}, log, platform);
    EXPECT_TRUE(platform.failed());
    EXPECT_EQ(report.outcome, fardel::RunOutcome::kCompleted);
    EXPECT_TRUE(report.missing.empty());
    EXPECT_TRUE(log.messages.empty());
    EXPECT_TRUE(folder.Read("SupportFile.dat") == one.bytes) << "the support files differ";
    EXPECT_TRUE(folder.TempFiles().empty());
  }
}

// Fails every removal of a temporary file, and counts those made.
class TempsStayPlatform final : public fardel::ForwardingPlatform {
 public:
  explicit TempsStayPlatform(fardel::Platform& inner) : ForwardingPlatform(inner) {}
  bool MakeTempFile(const fardel::Folder* in, std::string* name, std::string* error) override {
    if (!ForwardingPlatform::MakeTempFile(in, name, error)) return false;
    ++made;
    return true;
  }
  bool RemoveFile(const fardel::Place& at, std::string* error) override {
    if (at.name.find("Qor") == std::string::npos) return ForwardingPlatform::RemoveFile(at, error);
    *error = "Permission denied";
    return false;
  }
  std::atomic<int> made{0};
};

TEST(ParallelPacking, TheFileOfATryThatFoundNoRoomIsNamedWhenItStays) {
  TestFolder folder;
  folder.WriteIni("Data");
  for (const char* name : {"Co.DB", "Cust.DB", "Cust.PX"})
    folder.Write(std::string("Data/") + name, RandomBytes(200000, name[1] + name[3]));
  FaultyPlatform full_disk(Call::kFileWrite, 1);
  TempsStayPlatform platform(full_disk);
  EventLog log;
  const fardel::RunReport report = fardel::RunSupportFile(folder.Path(), {3}, log, platform);
  EXPECT_TRUE(full_disk.failed());
  EXPECT_EQ(report.outcome, fardel::RunOutcome::kCompleted);
  std::string notes;
  for (const auto& message : log.messages) notes += message;
  int named = 0;
  for (size_t at = 0; (at = notes.find("could not be deleted", at)) != std::string::npos; ++at) ++named;
  EXPECT_EQ(named, platform.made.load()) << notes;
  EXPECT_EQ(folder.TempFiles().size(), static_cast<size_t>(platform.made.load()));
}
#endif

}  // namespace
}  // namespace fardel_test
