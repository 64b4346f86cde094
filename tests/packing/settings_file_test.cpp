// A Velmora.Ini that is there but cannot be opened, examined or read is
// told as such, with the system's words and a next step: it is never taken
// for a missing file or for one without its database line.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "event_log.h"
#include "faulty_platform.h"
#include "support_run.h"
#include "test_folder.h"
#include "user_texts.h"

namespace fardel_test {
namespace {

using fardel::RunOutcome;
using fardel::RunReport;

constexpr char kPermissionStep[] =
    "Ask whoever looks after this computer to give you the right to read it, then try again.";
constexpr char kOpenStep[] =
    "Close other programs and try again; if it still cannot be opened, restart the computer, "
    "or call support.";
constexpr char kDiskStep[] =
    "Try again; if it fails again, ask whoever looks after this computer to check the disk, or "
    "call support.";

TEST(SettingsFile, EachCauseOfAFailedReadIsToldWithItsOwnStep) {
  const struct {
    const char* what;
    std::map<IniCall, int> faults;
    const char* head;  // after "The settings file Velmora.Ini "
    int error;         // whose words the message gives
    const char* step;
  } cases[] = {
      {"no right to open it", {{IniCall::kOpen, EACCES}}, "may not be read", EACCES,
       kPermissionStep},
      {"too many open files", {{IniCall::kOpen, EMFILE}}, "cannot be opened", EMFILE, kOpenStep},
      {"no memory to open it", {{IniCall::kOpen, ENOMEM}}, "cannot be opened", ENOMEM, kOpenStep},
      {"its size cannot be told", {{IniCall::kStamp, EIO}}, "cannot be examined", EIO, kDiskStep},
      {"a read error", {{IniCall::kRead, EIO}}, "cannot be read", EIO, kDiskStep},
      // What a failed look at it cannot tell, the open does.
      {"a failed look, then a failed open",
       {{IniCall::kKindOf, EIO}, {IniCall::kOpen, EIO}},
       "cannot be opened",
       EIO,
       kOpenStep},
      {"no memory to look at it or open it",
       {{IniCall::kKindOf, ENOMEM}, {IniCall::kOpen, ENOMEM}},
       "cannot be opened",
       ENOMEM,
       kOpenStep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    folder.WriteIni("Data");
    folder.Write("Data/Co.DB", "companies");
    folder.Write("SupportFile.dat", "earlier");
    FaultyPlatform platform = FaultyPlatform::CountingOnly();
    platform.ini_faults = c.faults;
    EventLog log;
    const RunReport report = RunIn(folder, log, platform);
    EXPECT_EQ(report.outcome, RunOutcome::kIniUnreadable);
    EXPECT_EQ(log.events, std::vector<std::string>{"ended with a message"});
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], std::string("The settings file Velmora.Ini ") + c.head + ":\n\n" +
                                   folder.Path("Velmora.Ini") + "\n\n" +
                                   fardel::NativePlatform().ErrnoText(c.error) + ". " + c.step);
    EXPECT_EQ(folder.Read("SupportFile.dat"), "earlier");
    EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
  }
}

// A look at it that fails alone does not stop the run: the file is read.
TEST(SettingsFile, AFailedLookAloneIsNoFailure) {
  for (const int error : {EIO, ENOMEM}) {
    SCOPED_TRACE(error);
    TestFolder folder;
    folder.WriteIni("Data");
    folder.Write("Data/Co.DB", "companies");
    FaultyPlatform platform = FaultyPlatform::CountingOnly();
    platform.ini_faults = {{IniCall::kKindOf, error}};
    EventLog log;
    EXPECT_EQ(RunIn(folder, log, platform).outcome, RunOutcome::kCompleted);
    EXPECT_TRUE(log.messages.empty());
  }
}

// The two messages of their own are for the cases they name: no
// Velmora.Ini, and no database line in it.
TEST(SettingsFile, TheMessagesForNoFileAndNoDatabaseLineKeepTheirCases) {
  TestFolder folder;
  EventLog missing;
  EXPECT_EQ(RunIn(folder, missing).outcome, RunOutcome::kNotVelmora);
  EXPECT_EQ(missing.messages, std::vector<std::string>{kNoVelmoraText});
  folder.Write("Velmora.Ini", "[Qor]\r\nLanguage=EN\r\n");
  EventLog no_line;
  EXPECT_EQ(RunIn(folder, no_line).outcome, RunOutcome::kNoDatabase);
  EXPECT_EQ(no_line.messages, std::vector<std::string>{kNoDatabaseText});
}

}  // namespace
}  // namespace fardel_test
