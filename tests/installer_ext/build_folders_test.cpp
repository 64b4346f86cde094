// GetShortPath's walk through MainDir, on a recording stand-in for the
// Windows file system.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_os.h"
#include "installer_variables.h"
#include "low_memory.h"

namespace tamsel_test {
namespace {

class BuildFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeOs() = FakeOsState{};
    memory_ = LowMemory(4096);
    ASSERT_NE(memory_, nullptr);
    memset(memory_, 0, 4096);
    table_ = {};
    table_.capacity = 4;
    table_.name_width = 32;
    table_.value_width = 300;
    table_.names = Address(memory_);
    table_.values = Address(memory_ + 256);
  }
  std::string Run(const char* main_dir) {
    strcpy(memory_, "%MainDir%");
    strcpy(memory_ + 256, main_dir);
    table_.count = 1;
    tamsel::GetShortPathOf(&table_);
    EXPECT_STREQ(memory_ + 32, "%ShortDir%");
    return memory_ + 256 + 300;
  }

  char* memory_ = nullptr;
  tamsel::InstallerVariables table_;
};

TEST_F(BuildFolders, MakesEachMissingFolderFromTheTopDown) {
  EXPECT_EQ(Run("C:\\A\\B\\C"), "SHORT:C:\\A\\B\\C");
  EXPECT_EQ(FakeOs().made, (std::vector<std::string>{"C:\\A", "C:\\A\\B", "C:\\A\\B\\C"}));
  EXPECT_EQ(FakeOs().current, "");  // only an existing folder becomes current
}

TEST_F(BuildFolders, ExistingFolderIsEnteredAndNothingIsMade) {
  FakeOs().folders = {"C:\\Program Files\\Velmora"};
  EXPECT_EQ(Run("C:\\Program Files\\Velmora"), "SHORT:C:\\Program Files\\Velmora");
  EXPECT_TRUE(FakeOs().made.empty());
  EXPECT_EQ(FakeOs().current, "C:\\Program Files\\Velmora");
}

TEST_F(BuildFolders, SeparatorRulesOfTheWalk) {
  const struct {
    const char* main_dir;
    std::vector<std::string> made;
  } cases[] = {
      // Runs of separators count as one.
      {"C:\\\\A\\\\\\B", {"C:\\A", "C:\\A\\B"}},
      // A trailing separator adds nothing.
      {"C:\\A\\", {"C:\\A"}},
      // Leading separators are passed over; the first piece is never made.
      {"\\\\server\\share\\dir", {"server\\share", "server\\share\\dir"}},
      {"C:", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.main_dir);
    FakeOs() = FakeOsState{};
    Run(c.main_dir);
    EXPECT_EQ(FakeOs().made, c.made);
  }
}

// MainDir is read into 272 bytes with its terminator, and the short form
// into 269 characters (the stand-in's short form is "SHORT:" and the path).
TEST_F(BuildFolders, PathLengthsAtTheEdgesOfTheBuffers) {
  const struct {
    size_t length;
    bool exists;
    bool made;
    bool short_form;
  } cases[] = {
      {262, true, false, true},    // a short form of 268 characters
      {263, true, false, false},   // and of 269
      {271, false, true, false},   // the longest MainDir taken
      {272, false, false, false},  // not taken: nothing is made
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    FakeOs() = FakeOsState{};
    const std::string main_dir = "C:\\" + std::string(c.length - 3, 'v');
    if (c.exists) FakeOs().folders.insert(main_dir);
    EXPECT_EQ(Run(main_dir.c_str()), c.short_form ? "SHORT:" + main_dir : "");
    EXPECT_EQ(FakeOs().made, c.made ? std::vector<std::string>{main_dir} : std::vector<std::string>{});
  }
}

TEST_F(BuildFolders, FolderThatCannotBeMadeGivesAnEmptyShortDir) {
  FakeOs().can_make = false;
  EXPECT_EQ(Run("C:\\Locked\\Velmora"), "");
  EXPECT_EQ(FakeOs().made, (std::vector<std::string>{"C:\\Locked", "C:\\Locked\\Velmora"}));
}

TEST_F(BuildFolders, EmptyMainDirReplacesShortDirWithNothing) {
  strcpy(memory_, "%MainDir%");
  strcpy(memory_ + 32, "%ShortDir%");
  strcpy(memory_ + 256 + 300, "old");
  table_.count = 2;
  tamsel::GetShortPathOf(&table_);
  EXPECT_STREQ(memory_ + 256 + 300, "");
  EXPECT_EQ(table_.count, 2u);
  EXPECT_TRUE(FakeOs().made.empty());
  EXPECT_EQ(FakeOs().current, "");
}

}  // namespace
}  // namespace tamsel_test
