// The files a run has made, which an interrupt removes before the program
// ends.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "made_files.h"
#include "platform.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

#ifndef _WIN32
// Makes a temporary file in folder, removes it as an interrupt does, and
// has another thread open it for writing; then ends the process.
[[noreturn]] void RemoveOnAnInterruptAndOpenAgain(const TestFolder& folder) {
  InFolder in(folder.root());
  fardel::Platform& os = fardel::NativePlatform();
  std::string name;
  std::string error;
  if (!os.MakeTempFile(&name, &error)) _exit(2);
  fardel::made_files::RemoveAllAndHold();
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
