// The note on a support file that may be too large to send by e-mail.
#include <gtest/gtest.h>

#include <sstream>

#include "commands.h"
#include "event_log.h"
#include "faulty_platform.h"
#include "support_run.h"
#include "test_data.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

constexpr uint64_t kLimit = uint64_t{1} << 20;  // 1 MB
constexpr char kTooLarge[] = "may be too large to send by e-mail";

class MailLimit : public ::testing::Test {
 protected:
  // A database whose support file is about content_bytes large: random
  // bytes do not compress.
  void MakeDatabase(size_t content_bytes) {
    folder.WriteIni("Data");
    folder.Write("Data/Cust.DB", RandomBytes(content_bytes, 9));
  }
  fardel::RunReport Run(uint64_t limit, fardel::Platform& os = fardel::NativePlatform()) {
    return fardel::RunSupportFile(folder.Path(), {1, limit}, log, os);
  }

  TestFolder folder;
  EventLog log;
};

TEST_F(MailLimit, AFileOverTheLimitGetsANoteAtTheEnd) {
  MakeDatabase(1200000);
  const fardel::RunReport report = Run(kLimit);
  EXPECT_EQ(report.outcome, fardel::RunOutcome::kCompleted);
  ASSERT_EQ(log.messages.size(), 1u);
  const std::string& text = log.messages[0];
  EXPECT_NE(text.find("is 1.2 MB (" + std::to_string(report.bytes) + " bytes)"), std::string::npos)
      << text;
  EXPECT_NE(text.find(kTooLarge), std::string::npos) << text;
  EXPECT_NE(text.find("larger than 1 MB"), std::string::npos) << text;
  EXPECT_NE(text.find("ask support for another way"), std::string::npos) << text;
  // With the end of a run that made the support file, as the note on
  // missing files: the window shows it on the completion face.
  EXPECT_TRUE(EndedWithTheSupportFile(log));
}

// Up to the limit itself nothing is said.
TEST_F(MailLimit, AFileUpToTheLimitGetsNone) {
  MakeDatabase(1200000);
  const uint64_t size = Run(kLimit).bytes;
  log = EventLog();
  EXPECT_EQ(Run(size).outcome, fardel::RunOutcome::kCompleted);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(Run(size - 1).outcome, fardel::RunOutcome::kCompleted);
  ASSERT_EQ(log.messages.size(), 1u);
  // The size rounded up, the limit down: never the same figure.
  const std::string& text = log.messages[0];
  EXPECT_NE(text.find("is 1.2 MB"), std::string::npos) << text;
  EXPECT_NE(text.find("larger than 1.1 MB"), std::string::npos) << text;
}

// The note follows the one on missing files, in the same message.
TEST_F(MailLimit, TheNoteFollowsTheMissingFiles) {
  MakeDatabase(1200000);
  folder.Write("Data/Co.DB", "companies");
  FaultyPlatform co_db_fails(Call::kOpenFile, 1);  // the first table file opened
  EXPECT_EQ(Run(kLimit, co_db_fails).outcome, fardel::RunOutcome::kCompletedWithMissing);
  ASSERT_EQ(log.messages.size(), 1u);
  const std::string& text = log.messages[0];
  EXPECT_NE(text.find("Co.DB"), std::string::npos) << text;
  EXPECT_LT(text.find("Co.DB"), text.find(kTooLarge)) << text;
}

TEST_F(MailLimit, TheConsoleToolSaysSoAndStillSucceeds) {
  MakeDatabase(1200000);
  fardel::PackOptions options;
  options.mail_limit = kLimit;
  std::ostringstream out, progress, err;
  EXPECT_EQ(fardel::PackCommand(folder.Path(), options, fardel::NativePlatform(), out, progress, err),
            fardel::kExitOk);
  EXPECT_NE(err.str().find(kTooLarge), std::string::npos) << err.str();
  EXPECT_NE(out.str().find("The upload file is"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace fardel_test
