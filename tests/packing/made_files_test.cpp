// The files a run has made, which an interrupt removes before the program
// ends.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "faulty_platform.h"
#include "held_for_good.h"
#include "made_files.h"
#include "platform.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

constexpr char kPart[] = "SupportFile.dat.part";

// What an interrupt removes of the files made, published and removed
// through the platform that keeps the list, when the native platform
// beneath does or fails each call. A name that the list has forgotten is
// given to a new file afterwards, which the interrupt must leave alone. The
// files are named in the folder opened once, which is given another path
// before the interrupt where the platform lets it be moved: the removal finds
// them all the same. Windows holds the open folder in its place. A part file
// is removed through its handle while it is open; once closed, a part file
// that could not be put in place or removed is left, for its name may lead
// to another program's file by then.
TEST(MadeFilesPlatform, AnInterruptRemovesWhatTheRunMadeAndStillHas) {
  struct Case {
    const char* what;
    Call failing;  // the first call of this kind fails, with fails set
    bool fails;
    // Acts through os in the folder v of scratch and returns the name whose
    // fate is looked at.
    std::function<std::string(fardel::Platform& os, const OpenedFolder& v,
                              const TestFolder& scratch)>
        act;
    bool removed;
  };
  std::string error;
  fardel::CreateFailure why;
  fardel::File* still_open = nullptr;  // closed once the case is looked at
  bool taken = false;
  constexpr auto kReplace = fardel::AtTheName::kReplace;
  const Case cases[] = {
      {"a temporary file made", Call::kMakeTempFile, false,
       [&](fardel::Platform& os, const OpenedFolder& v, const TestFolder&) {
         std::string name;
         still_open = os.MakeTempFile(v.get(), &name, &error);
         EXPECT_TRUE(still_open) << error;
         return name;
       },
       true},
      {"the part file, while it is open", Call::kCreateOutput, false,
       [&](fardel::Platform& os, const OpenedFolder& v, const TestFolder&) {
         still_open = os.CreateOutput(v.At(kPart), {}, &why, &error);
         EXPECT_TRUE(still_open) << error;
         return std::string(kPart);
       },
       true},
      {"an earlier file that the create failed on", Call::kCreateOutput, true,
       [&](fardel::Platform& os, const OpenedFolder& v, const TestFolder& scratch) {
         scratch.Write(std::string("v/") + kPart, "earlier");
         EXPECT_EQ(os.CreateOutput(v.At(kPart), {}, &why, &error), nullptr);
         return std::string(kPart);
       },
       false},
      {"a file made at the old name of a published one", Call::kPublishOutput, false,
       [&](fardel::Platform& os, const OpenedFolder& v, const TestFolder& scratch) {
         fardel::File* file = os.CreateOutput(v.At(kPart), {}, &why, &error);
         EXPECT_TRUE(file && os.PublishOutput(file, v.At("SupportFile.dat"), kReplace, &taken, &error)) << error;
         if (file) os.Close(file, &error);
         EXPECT_TRUE(scratch.Exists("v/SupportFile.dat"));
         scratch.Write(std::string("v/") + kPart, "another run's");
         return std::string(kPart);
       },
       false},
      {"the new name of a published file", Call::kPublishOutput, false,
       [&](fardel::Platform& os, const OpenedFolder& v, const TestFolder&) {
         fardel::File* file = os.CreateOutput(v.At(kPart), {}, &why, &error);
         EXPECT_TRUE(file && os.PublishOutput(file, v.At("SupportFile.dat"), kReplace, &taken, &error)) << error;
         if (file) os.Close(file, &error);
         return std::string("SupportFile.dat");
       },
       false},
      {"a file whose publishing failed, still open", Call::kPublishOutput, true,
       [&](fardel::Platform& os, const OpenedFolder& v, const TestFolder&) {
         still_open = os.CreateOutput(v.At(kPart), {}, &why, &error);
         EXPECT_TRUE(still_open && !os.PublishOutput(still_open, v.At("SupportFile.dat"), kReplace, &taken, &error));
         return std::string(kPart);
       },
       true},
      {"a file whose publishing failed, closed", Call::kPublishOutput, true,
       [&](fardel::Platform& os, const OpenedFolder& v, const TestFolder&) {
         fardel::File* file = os.CreateOutput(v.At(kPart), {}, &why, &error);
         EXPECT_TRUE(file && !os.PublishOutput(file, v.At("SupportFile.dat"), kReplace, &taken, &error));
         if (file) os.Close(file, &error);
         return std::string(kPart);
       },
       false},
      {"a file made at the name of a discarded one", Call::kDiscardOutput, false,
       [&](fardel::Platform& os, const OpenedFolder& v, const TestFolder& scratch) {
         fardel::File* file = os.CreateOutput(v.At(kPart), {}, &why, &error);
         EXPECT_TRUE(file && os.DiscardOutput(file, &error)) << error;
         if (file) os.Close(file, &error);
         scratch.Write(std::string("v/") + kPart, "another run's");
         return std::string(kPart);
       },
       false},
      {"a file whose discarding failed, closed", Call::kDiscardOutput, true,
       [&](fardel::Platform& os, const OpenedFolder& v, const TestFolder&) {
         fardel::File* file = os.CreateOutput(v.At(kPart), {}, &why, &error);
         EXPECT_TRUE(file && !os.DiscardOutput(file, &error));
         if (file) os.Close(file, &error);
         return std::string(kPart);
       },
       false},
#ifndef _WIN32
      // Windows shares the part file with nobody: no other program can
      // remove it or put a file at its name.
      {"another program's file put at the part file's name", Call::kDiscardOutput, false,
       [&](fardel::Platform& os, const OpenedFolder& v, const TestFolder& scratch) {
         fardel::File* file = os.CreateOutput(v.At(kPart), {}, &why, &error);
         fs::remove(scratch.Path(std::string("v/") + kPart));
         scratch.Write(std::string("v/") + kPart, "another program's");
         EXPECT_TRUE(file && !os.DiscardOutput(file, &error));
         if (file) os.Close(file, &error);
         return std::string(kPart);
       },
       false},
#endif
      {"a file made at the name of a removed temporary file", Call::kDiscardOutput, false,
       [&](fardel::Platform& os, const OpenedFolder& v, const TestFolder& scratch) {
         std::string name;
         fardel::File* temp = os.MakeTempFile(v.get(), &name, &error);
         EXPECT_TRUE(temp && os.DiscardOutput(temp, &error)) << error;
         if (temp) os.Close(temp, &error);
         scratch.Write("v/" + name, "another run's");
         return name;
       },
       false},
      {"a temporary file whose removal failed", Call::kDiscardOutput, true,
       [&](fardel::Platform& os, const OpenedFolder& v, const TestFolder&) {
         std::string name;
         still_open = os.MakeTempFile(v.get(), &name, &error);
         EXPECT_TRUE(still_open && !os.DiscardOutput(still_open, &error));
         return name;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder scratch;
    scratch.MakeFolder("v");
    OpenedFolder v(scratch.Path("v"));
    FaultyPlatform native(c.failing, c.fails ? 1 : 0);
    fardel::MadeFiles* made = HeldForGood();
    fardel::MadeFilesPlatform os(native, *made);
    const std::string name = c.act(os, v, scratch);
    ASSERT_EQ(native.failed(), c.fails);
    std::error_code not_moved;
    fs::rename(scratch.root() / "v", scratch.root() / "moved", not_moved);
#ifndef _WIN32
    ASSERT_FALSE(not_moved) << not_moved.message();
#endif
    const std::string in = not_moved ? "v/" : "moved/";
    ASSERT_TRUE(scratch.Exists(in + name));
    made->RemoveAllAndHold();
    // Closed beneath the list, which is held for good now; Windows removes
    // a file whose handle is open once the handle is closed.
    if (still_open) native.Close(still_open, &error);
    still_open = nullptr;
    EXPECT_EQ(scratch.Exists(in + name), !c.removed);
  }
}

#ifndef _WIN32
// Makes a temporary file in folder, removes it as an interrupt does, and
// has another thread make one more; then ends the process.
[[noreturn]] void RemoveOnAnInterruptAndMakeAnother(const TestFolder& folder) {
  fardel::MadeFilesPlatform os(fardel::NativePlatform(), fardel::ProcessMadeFiles());
  std::string name;
  std::string error;
  const fardel::Folder* in = os.OpenFolder(folder.Path(), &error);
  if (!in || !os.MakeTempFile(in, &name, &error)) _exit(2);  // left open until the end
  fardel::ProcessMadeFiles().RemoveAllAndHold();
  std::thread([&os, in] {
    std::string another, ignored;
    if (fardel::File* made = os.MakeTempFile(in, &another, &ignored)) os.Close(made, &ignored);
  }).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  _exit(0);
}

// The interrupt's removal holds the list until the program has ended: a
// thread that makes a file after it waits, and no file stays behind. Death
// tests run the body in a process of its own.
TEST(MadeFilesDeathTest, NoFileIsMadeAfterAnInterruptsRemoval) {
  TestFolder folder;
  EXPECT_EXIT(RemoveOnAnInterruptAndMakeAnother(folder), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(folder.TempFiles().empty());
}
#endif

}  // namespace
}  // namespace fardel_test
