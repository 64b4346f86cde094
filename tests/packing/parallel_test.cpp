// Packing with several threads writes the same support file, byte for byte,
// and shows the user the same things in the same order as one thread does.
#include <gtest/gtest.h>

#include <functional>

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

}  // namespace
}  // namespace fardel_test
