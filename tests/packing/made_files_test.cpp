// The files a run has made, which an interrupt removes before the program
// ends.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "faulty_platform.h"
#include "made_files.h"
#include "platform.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

constexpr char kPart[] = "SupportFile.dat.part";

// Makes the part file through os and closes it; false when it cannot.
bool MakePartFile(fardel::Platform& os) {
  bool held_elsewhere = false;
  std::string error;
  fardel::OutputFile* file = os.CreateOutput(kPart, &held_elsewhere, &error);
  return file && os.CloseOutput(file, &error);
}

// A list for one case. RemoveAllAndHold keeps its lock for good, so no list
// is destroyed; they stay where a leak check finds them reachable.
fardel::MadeFiles* HeldForGood() {
  static auto* lists = new std::deque<fardel::MadeFiles>();
  return &lists->emplace_back();
}

// What an interrupt removes of the files made, renamed and removed through
// the platform that keeps the list, when the native platform beneath does
// or fails each call. A name that the list has forgotten is given to a new
// file afterwards, which the interrupt must leave alone.
TEST(MadeFilesPlatform, AnInterruptRemovesWhatTheRunMadeAndStillHas) {
  struct Case {
    const char* what;
    Call failing;  // the first call of this kind fails, with fails set
    bool fails;
    // Acts through os and returns the name whose fate is looked at.
    std::function<std::string(fardel::Platform& os, const TestFolder& folder)> act;
    bool removed;
  };
  std::string error;
  const Case cases[] = {
      {"a temporary file made", Call::kMakeTempFile, false,
       [&](fardel::Platform& os, const TestFolder&) {
         std::string name;
         EXPECT_TRUE(os.MakeTempFile(&name, &error)) << error;
         return name;
       },
       true},
      {"the part file created", Call::kCreateOutput, false,
       [](fardel::Platform& os, const TestFolder&) {
         EXPECT_TRUE(MakePartFile(os));
         return std::string(kPart);
       },
       true},
      {"an earlier file that the create failed on", Call::kCreateOutput, true,
       [](fardel::Platform& os, const TestFolder& folder) {
         folder.Write(kPart, "earlier");
         EXPECT_FALSE(MakePartFile(os));
         return std::string(kPart);
       },
       false},
      {"a file made at the old name of a renamed one", Call::kRenameOver, false,
       [&](fardel::Platform& os, const TestFolder& folder) {
         EXPECT_TRUE(MakePartFile(os));
         EXPECT_TRUE(os.RenameOver(kPart, "SupportFile.dat", &error)) << error;
         EXPECT_TRUE(folder.Exists("SupportFile.dat"));
         folder.Write(kPart, "another run's");
         return std::string(kPart);
       },
       false},
      {"the new name of a renamed file", Call::kRenameOver, false,
       [&](fardel::Platform& os, const TestFolder&) {
         EXPECT_TRUE(MakePartFile(os));
         EXPECT_TRUE(os.RenameOver(kPart, "SupportFile.dat", &error)) << error;
         return std::string("SupportFile.dat");
       },
       false},
      {"a file whose rename failed", Call::kRenameOver, true,
       [&](fardel::Platform& os, const TestFolder&) {
         EXPECT_TRUE(MakePartFile(os));
         EXPECT_FALSE(os.RenameOver(kPart, "SupportFile.dat", &error));
         return std::string(kPart);
       },
       true},
      {"a file made at the name of a removed one", Call::kRemoveFile, false,
       [&](fardel::Platform& os, const TestFolder& folder) {
         EXPECT_TRUE(MakePartFile(os));
         EXPECT_TRUE(os.RemoveFile(kPart, &error)) << error;
         folder.Write(kPart, "another run's");
         return std::string(kPart);
       },
       false},
      {"a file whose removal failed", Call::kRemoveFile, true,
       [&](fardel::Platform& os, const TestFolder&) {
         EXPECT_TRUE(MakePartFile(os));
         EXPECT_FALSE(os.RemoveFile(kPart, &error));
         return std::string(kPart);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    InFolder in(folder.root());
    FaultyPlatform native(c.failing, c.fails ? 1 : 0);
    fardel::MadeFiles* made = HeldForGood();
    fardel::MadeFilesPlatform os(native, *made);
    const std::string name = c.act(os, folder);
    ASSERT_EQ(native.failed(), c.fails);
    ASSERT_TRUE(folder.Exists(name));
    made->RemoveAllAndHold();
    EXPECT_EQ(folder.Exists(name), !c.removed);
  }
}

#ifndef _WIN32
// Makes a temporary file in folder, removes it as an interrupt does, and
// has another thread open it for writing; then ends the process.
[[noreturn]] void RemoveOnAnInterruptAndOpenAgain(const TestFolder& folder) {
  InFolder in(folder.root());
  fardel::Platform& os = fardel::NativePlatform();
  std::string name;
  std::string error;
  if (!os.MakeTempFile(&name, &error)) _exit(2);
  fardel::ProcessMadeFiles().RemoveAllAndHold();
  std::thread([&os, name] {
    std::string ignored;
    if (FILE* again = os.OpenStream(name, "wb", &ignored)) fclose(again);
  }).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  _exit(0);
}

// The interrupt's removal holds the list until the program has ended: a
// thread that opens a removed file for writing after it waits, and does not
// make the file again. Death tests run the body in a process of its own.
TEST(MadeFilesDeathTest, AFileRemovedOnAnInterruptIsNotMadeAgain) {
  TestFolder folder;
  EXPECT_EXIT(RemoveOnAnInterruptAndOpenAgain(folder), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(folder.TempFiles().empty());
}
#endif

}  // namespace
}  // namespace fardel_test
