// Packing with several threads writes the same support file, byte for byte,
// and shows the user the same things in the same order as one thread does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <mutex>
#include <thread>

#include "forwarding_platform.h"
#include "platform.h"
#include "recording_window.h"
#include "support_file_parser.h"
#include "support_run.h"
#include "test_data.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

struct Packed {
  fardel::RunReport report;
  std::string bytes;
  RecordingWindow window;
};

Packed PackWith(const TestFolder& folder, unsigned jobs) {
  Packed packed;
  InFolder in(folder.root());
  packed.report = fardel::RunSupportFile(folder.Path(), packed.window, fardel::NativePlatform(),
                                         nullptr, jobs);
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

void OneDominantFile(const TestFolder& folder) {
  folder.Write("Data/Cust.DB", TableLikeBytes(1500000, 1));
  for (const char* name : {"Co.DB", "Co.PX", "Cust.PX", "OrdItem.DB", "Sched.DB"})
    folder.Write(std::string("Data/") + name, TableLikeBytes(3000, name[1]));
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

TEST(ParallelPacking, EveryJobCountWritesTheSameFile) {
  const struct {
    const char* what;
    std::function<void(const TestFolder&)> fill;
  } cases[] = {
      {"many small files", ManySmallFiles},
      {"one dominant file", OneDominantFile},
      {"empty files", EmptyFiles},
      {"large and small files among tables with no files", LargeAndSmallAmongEmptyTables},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    folder.WriteIni("Data");
    c.fill(folder);
    const Packed one = PackWith(folder, 1);
    ASSERT_EQ(one.report.outcome, fardel::RunOutcome::kCompleted);
    ASSERT_FALSE(ParseSupportFile(one.bytes).empty());
    for (unsigned jobs : {2u, 8u}) {
      SCOPED_TRACE(std::to_string(jobs) + " jobs");
      const Packed many = PackWith(folder, jobs);
      EXPECT_EQ(many.report.outcome, one.report.outcome);
      EXPECT_EQ(many.report.records, one.report.records);
      EXPECT_EQ(many.report.bytes, one.report.bytes);
      EXPECT_TRUE(many.bytes == one.bytes) << "the support files differ";
      EXPECT_EQ(many.window.calls, one.window.calls);
      EXPECT_EQ(many.window.descriptions, one.window.descriptions);
    }
  }
}

// Counts the temporary files that exist at once, and holds up the first
// write to the support file so that the workers could run far ahead.
class TempCountingPlatform final : public ForwardingPlatform {
 public:
  TempCountingPlatform() : ForwardingPlatform(fardel::NativePlatform()) {}

  bool WriteOutput(fardel::OutputFile* file, const void* data, size_t size,
                   std::string* error) override {
    if (!held_up_) {
      held_up_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return ForwardingPlatform::WriteOutput(file, data, size, error);
  }

  bool MakeTempFile(std::string* name, std::string* error) override {
    if (!ForwardingPlatform::MakeTempFile(name, error)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    ++made;
    most_alive = std::max(most_alive, ++alive_);
    return true;
  }
  bool RemoveFile(const std::string& path, std::string* error) override {
    if (!ForwardingPlatform::RemoveFile(path, error)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (path.find("Qor") != std::string::npos) --alive_;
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
  // Each compresses to more than may wait in memory.
  for (const auto& table : fardel::kTables)
    for (const char* extension : {".DB", ".PX", ".MB"})
      folder.Write(std::string("Data/") + table.base_name + extension,
                   RandomBytes(150000, extension[1]));
  const unsigned jobs = 2;
  TempCountingPlatform platform;
  RecordingWindow window;
  InFolder in(folder.root());
  const fardel::RunReport report =
      fardel::RunSupportFile(folder.Path(), window, platform, nullptr, jobs);
  EXPECT_EQ(report.outcome, fardel::RunOutcome::kCompleted);
  EXPECT_EQ(platform.made, 48);
  // At most four files per thread wait for their turn, besides the one
  // being appended.
  EXPECT_LE(platform.most_alive, 4 * static_cast<int>(jobs) + 1);
  EXPECT_TRUE(folder.TempFiles().empty());
}

}  // namespace
}  // namespace fardel_test
