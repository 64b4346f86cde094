// Odd things where the packer expects plain files and folders: pipes,
// devices and links in place of Velmora.Ini or SupportFile.dat, and database
// folders that are missing, cannot be listed or hold no table file.
#include <gtest/gtest.h>

#include <functional>

#include "event_log.h"
#include "faulty_platform.h"
#include "odd_entries.h"
#include "run_texts.h"
#include "support_file_parser.h"
#include "support_run.h"
#include "test_data.h"
#include "test_folder.h"
#include "user_texts.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fardel_test {
namespace {

using fardel::RunOutcome;
using fardel::RunReport;

// Each case puts something other than a plain file at Velmora.Ini, while Data/Co.DB is always
// there, so only what stands at that name decides the outcome. A pipe opened for reading with no
// writer blocks, and /dev/zero never ends, so the run must judge the kind of entry before it
// reads.
TEST(OddVelmoraIni, IsRefusedWithoutBlockingOrReading) {
  // Every case needs a pipe or a link, so the whole test is skipped where OddEntries cannot make
  // them.
  if (!OddEntries::Available()) GTEST_SKIP() << "pipes and links cannot be made here";
  const struct {
    const char* what;
    std::function<void(const TestFolder&, OddEntries&)> make;
    RunOutcome outcome;
    // A null message marks the one case expected to complete; the loop then checks for one packed
    // record instead of a message.
    const char* message;  // null: none
  } cases[] = {
      {"a pipe", [](const TestFolder& f, OddEntries& odd) { odd.Fifo(f.Path("Velmora.Ini")); },
       RunOutcome::kIniNotAFile, kIniNotAFileText},
      {"a link to a pipe",
       [](const TestFolder& f, OddEntries& odd) {
         // The link leads to a pipe, so following it still gives something that is not a file; the
         // target is given through HostPath, the link's own name as a plain test path.
         odd.Fifo(f.Path("pipe"));
         odd.Link(OddEntries::HostPath(f.Path("pipe")), f.Path("Velmora.Ini"));
       },
       RunOutcome::kIniNotAFile, kIniNotAFileText},
      {"a link to an endless device",
       [](const TestFolder& f, OddEntries& odd) { odd.Link("/dev/zero", f.Path("Velmora.Ini")); },
       RunOutcome::kIniNotAFile, kIniNotAFileText},
      {"a link to the null device",
       [](const TestFolder& f, OddEntries& odd) { odd.Link("/dev/null", f.Path("Velmora.Ini")); },
       RunOutcome::kIniNotAFile, kIniNotAFileText},
      {"a link that leads nowhere",
       [](const TestFolder& f, OddEntries& odd) {
         // A dangling link counts as Velmora.Ini being absent, not as an odd kind: the outcome is
         // kNotVelmora with the no-Velmora text.
         odd.Link(OddEntries::HostPath(f.Path("gone")), f.Path("Velmora.Ini"));
       },
       RunOutcome::kNotVelmora, kNoVelmoraText},
      {"a link to a real Velmora.Ini",
       [](const TestFolder& f, OddEntries& odd) {
         // Settings.ini holds a Qor section naming Data, so following the link reaches usable
         // settings and the one table in Data is packed.
         f.Write("Settings.ini", "[Qor]\r\nDatabase=Data\r\n");
         odd.Link(OddEntries::HostPath(f.Path("Settings.ini")), f.Path("Velmora.Ini"));
       },
       RunOutcome::kCompleted, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    folder.Write("Data/Co.DB", "companies");
    OddEntries odd;
    // A fresh OddEntries is made for each case, and make gets both it and the folder.
    c.make(folder, odd);
    EventLog log;
    Watchdog watchdog;
    const RunReport report = RunIn(folder, log);
    EXPECT_EQ(report.outcome, c.outcome);
    // With no message expected, the run must end silent and leave exactly one record, from the
    // single table file.
    if (!c.message) {
      EXPECT_TRUE(log.messages.empty());
      EXPECT_EQ(ParseSupportFile(folder.Read("SupportFile.dat")).size(), 1u);
      continue;
    }
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], c.message);
    // One message and the single event "ended with a message" show the run was refused, and no
    // SupportFile.dat may be left behind.
    EXPECT_EQ(log.events, std::vector<std::string>{"ended with a message"});
    EXPECT_FALSE(folder.Exists("SupportFile.dat"));
  }
}

// Cases either expect a new regular file at SupportFile.dat or a refusal before anything is
// written. Writing through a link would reach the outside folder, so keep.dat must still read
// "outside" and new.dat must not appear.
TEST(OddSupportFile, WhatStandsAtItsNameIsReplacedOrRefusedNeverWrittenThrough) {
  if (!OddEntries::Available()) GTEST_SKIP() << "pipes and links cannot be made here";
  // Each case puts something at SupportFile.dat; outside holds keep.dat.
  const struct {
    const char* what;
    std::function<void(const TestFolder& folder, const TestFolder& outside, OddEntries& odd)> make;
    // Defaults to false, so cases that list only a name and a maker expect the name to be
    // replaced.
    bool refused = false;  // refused with a message before anything is written
  } cases[] = {
      {"an earlier support file",
       [](const TestFolder& f, const TestFolder&, OddEntries&) {
         f.Write("SupportFile.dat", "earlier");
       }},
      {"the part file of an interrupted run",
       [](const TestFolder& f, const TestFolder&, OddEntries&) {
         f.Write("SupportFile.dat.part", "interrupted");
       }},
      {"a link to a file outside the folder",
       [](const TestFolder& f, const TestFolder& o, OddEntries& odd) {
         // Writing through this link would overwrite keep.dat outside the folder.
         odd.Link(OddEntries::HostPath(o.Path("keep.dat")), f.Path("SupportFile.dat"));
       }},
      {"a link that leads nowhere",
       [](const TestFolder& f, const TestFolder& o, OddEntries& odd) {
         // Writing through this dangling link would create new.dat in the outside folder, which
         // the loop checks is absent.
         odd.Link(OddEntries::HostPath(o.Path("new.dat")), f.Path("SupportFile.dat"));
       }},
      {"a pipe",
       [](const TestFolder& f, const TestFolder&, OddEntries& odd) {
         odd.Fifo(f.Path("SupportFile.dat"));
       },
       true},
      {"a link to a full device",
       [](const TestFolder& f, const TestFolder&, OddEntries& odd) {
         // /dev/full fails every write, so this name has to be refused before writing rather than
         // failing partway.
         odd.Link("/dev/full", f.Path("SupportFile.dat"));
       },
       true},
      {"a link to the null device",
       [](const TestFolder& f, const TestFolder&, OddEntries& odd) {
         odd.Link("/dev/null", f.Path("SupportFile.dat"));
       },
       true},
#ifndef _WIN32
      {"a second name of a file outside the folder",
       [](const TestFolder& f, const TestFolder& o, OddEntries&) {
         // A hard link gives keep.dat a second name inside the folder; writing into the file by
         // that name would change keep.dat, so the run must put a new file at the name instead.
         ASSERT_EQ(link(o.Path("keep.dat").c_str(), f.Path("SupportFile.dat").c_str()), 0);
       }},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder, outside;
    folder.WriteIni("Data");
    folder.Write("Data/Cust.DB", "customers");
    outside.Write("keep.dat", "outside");
    OddEntries odd;
    c.make(folder, outside, odd);
    EventLog log;
    Watchdog watchdog;
    const RunReport report = RunIn(folder, log);
    // Refused or not, no part file may stay behind.
    EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
    if (c.refused) {
      EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_EQ(log.messages[0],
                "The upload file " + folder.Path("SupportFile.dat") +
                    " cannot be written: a pipe, a device or a link to one has that name. "
                    "Remove it and try again.");
      EXPECT_EQ(log.events, std::vector<std::string>{"ended with a message"});
      // After a refusal the pipe or link is left as it stood: the name still reads as kOther.
      EXPECT_EQ(fardel::NativePlatform().KindOfFile(folder.Path("SupportFile.dat")),
                fardel::FileKind::kOther);
      continue;
    }
    EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
    EXPECT_TRUE(log.messages.empty());
    // After replacement the name holds a regular file, not a link or a device.
    ASSERT_EQ(fardel::NativePlatform().KindOfFile(folder.Path("SupportFile.dat")),
              fardel::FileKind::kRegular);
    const std::vector<Record> records = ParseSupportFile(folder.Read("SupportFile.dat"));
    ASSERT_EQ(records.size(), 1u);
    // The one record's data, inflated, must equal the bytes of Data/Cust.DB.
    EXPECT_EQ(Inflate(records[0].data), "customers");
    EXPECT_EQ(outside.Read("keep.dat"), "outside");
    EXPECT_FALSE(outside.Exists("new.dat"));
  }
}

// Each failure is run with and without an earlier SupportFile.dat. The message must contain the
// failure's text, and must end with the kept-file note exactly when an earlier file was there;
// that file must be left unchanged.
TEST(OddSupportFile, AFailedRunSaysWhatBecameOfTheEarlierFile) {
  const struct {
    const char* what;
    Call fail;  // the platform call that fails
    // With 0, FaultyPlatform::CountingOnly is used and the failure comes from the folder standing
    // at the part file's name.
    int nth;    // which of its calls is made to fail; 0: none
    const char* said;  // part of the message
  } failures[] = {
      // A folder of the part file's name keeps the new file from being made.
      {"the new file cannot be made", Call::kCreateOutput, 0, "could not be created:\n\n"},
      {"a write fails", Call::kWriteOutput, 2, "Writing the upload file failed"},
      {"forcing it to the disk fails", Call::kFlushOutput, 1,
       "Writing the upload file to the disk failed: injected failure"},
      {"putting it in place fails", Call::kPublishOutput, 1, "could not be created:\n\n"},
  };
  // The note must be the message's exact tail: the comparison takes the last kept.size()
  // characters, and a message shorter than the note counts as not ending with it.
  const std::string kept = "\n\nAn earlier SupportFile.dat is still in the folder; it is not "
                           "the current one, do not send it.";
  for (const auto& f : failures) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(f.what) + (earlier ? ", earlier file" : ", no earlier file"));
      TestFolder folder;
      folder.WriteIni("Data");
      folder.Write("Data/Co.DB", TableLikeBytes(30000, 1));
      if (earlier) folder.Write("SupportFile.dat", "earlier");
      // A folder holding a subfolder occupies the part file's name, so making the part file fails
      // with no injected failure.
      if (f.nth == 0) folder.MakeFolder("SupportFile.dat.part/held");
      FaultyPlatform platform =
          f.nth == 0 ? FaultyPlatform::CountingOnly() : FaultyPlatform(f.fail, f.nth);
      EventLog log;
      const RunReport report = fardel::RunSupportFile(folder.Path(), {}, log, platform);
      EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
      ASSERT_EQ(log.messages.size(), 1u);
      const std::string& text = log.messages[0];
      EXPECT_NE(text.find(f.said), std::string::npos) << text;
      EXPECT_EQ(text.size() >= kept.size() &&
                    text.compare(text.size() - kept.size(), kept.size(), kept) == 0,
                earlier)
          << text;
      // The ended outcome in the log must not count as a made support file, even though an earlier
      // one may still stand.
      EXPECT_FALSE(fardel::MadeSupportFile(log.ended.outcome));
      if (earlier) {
        EXPECT_EQ(folder.Read("SupportFile.dat"), "earlier");
      } else {
        EXPECT_FALSE(folder.Exists("SupportFile.dat"));
      }
      // With an injected failure the part file was made and must be gone, and the message must say
      // it was removed; with 0 the folder at that name stays, so neither is checked.
      if (f.nth != 0) {
        EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
        EXPECT_NE(text.find("has been removed"), std::string::npos) << text;
      }
      EXPECT_TRUE(folder.TempFiles().empty());
    }
  }
}

#ifdef _WIN32
// _wfopen takes the wide path, so a name with letters outside the code page still reaches the
// file; ASSERT_NE returns from this void function when the open fails.
void WriteWide(const fs::path& path, const std::string& content) {
  FILE* file = _wfopen(path.wstring().c_str(), L"wb");
  ASSERT_NE(file, nullptr) << path.string();
  fwrite(content.data(), 1, content.size(), file);
  fclose(file);
}

// A folder named with letters that the ANSI code page lacks reads back with
// "?" (or a look-alike letter) in their place, a path that names nothing:
// the run names that as the reason rather than a missing Velmora.
TEST(FolderName, LettersOutsideTheCodePageAreNamedAsTheReason) {
  // The expected outcomes hold only for code page 1252, which has the accented Latin letters of
  // the third case but not the Greek letters or the A with macron.
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are for code page 1252";
  const struct {
    const wchar_t* name;
    RunOutcome outcome;
  } cases[] = {
      {L"\u0394\u03BF\u03BA\u03B9\u03BC\u03AE", RunOutcome::kFolderNameUnusable},  // Greek
      {L"\u0100rne", RunOutcome::kFolderNameUnusable},  // read back as "Arne"
      {L"\u00C9t\u00E9 caf\u00E9", RunOutcome::kCompleted},  // all in the code page
  };
  TestFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(fs::path(c.name).string());
    const fs::path velmora = folder.root() / c.name;
    fs::create_directories(velmora / "Data");
    WriteWide(velmora / "Velmora.Ini", "[Qor]\r\nDatabase=Data\r\n");
    WriteWide(velmora / "Data" / "Co.DB", "companies");
    EventLog log;
    RunReport report;
    {
      // Entered by its wide name: its narrow one may lead nowhere.
      InFolder in(velmora);
      // The run is given "." after the folder is entered by its wide name, so the run itself must
      // find the folder's name and meet any letters the code page replaces.
      report = fardel::RunSupportFile(".", {}, log, fardel::NativePlatform());
    }
    EXPECT_EQ(report.outcome, c.outcome);
    // SupportFile.dat exists exactly when the run completed.
    EXPECT_EQ(fs::exists(velmora / "SupportFile.dat"), c.outcome == RunOutcome::kCompleted);
    if (c.outcome == RunOutcome::kCompleted) continue;
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], fardel::kFolderNameUnusableMessage);
    EXPECT_EQ(log.events, std::vector<std::string>{"ended with a message"});
  }
}
#endif

// Each case names a Database folder the run cannot list. The run must refuse with
// kDatabaseUnreadable before packing, leaving the earlier SupportFile.dat unchanged and no
// temporary files.
TEST(DatabaseFolder, MissingOrUnlistableIsRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* what;
    // The value uses a backslash as a Velmora.Ini does; make_preferred turns the shown form into
    // the native separator, so "Data\\Sub" is looked for as Data/Sub below the chosen folder on
    // POSIX.
    const char* value;  // Database in Velmora.Ini
    const char* shown;  // the folder as the message names it, below the chosen one
    bool needs_odd;      // pipes or links
    std::function<void(const TestFolder&, OddEntries&)> make;
  } cases[] = {
      {"missing", "Nowhere", "Nowhere", false, [](const TestFolder&, OddEntries&) {}},
      {"a file", "Data", "Data", false,
       [](const TestFolder& f, OddEntries&) { f.Write("Data", "not a folder"); }},
      {"below a file", "Data\\Sub", "Data/Sub", false,
       [](const TestFolder& f, OddEntries&) { f.Write("Data", "x"); }},
      {"a link that leads nowhere", "Data", "Data", true,
       [](const TestFolder& f, OddEntries& odd) {
         odd.Link(OddEntries::HostPath(f.Path("gone")), f.Path("Data"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the link case needs OddEntries; where it is unavailable that case alone is skipped and
    // the others still run.
    if (c.needs_odd && !OddEntries::Available()) continue;
    TestFolder folder;
    folder.WriteIni(c.value);
    folder.Write("SupportFile.dat", "earlier");
    OddEntries odd;
    c.make(folder, odd);
    EventLog log;
    const RunReport report = RunIn(folder, log);
    EXPECT_EQ(report.outcome, RunOutcome::kDatabaseUnreadable);
    ASSERT_EQ(log.messages.size(), 1u);
    // The path on a line of its own, kept whole; then the reason and what to do.
    EXPECT_NE(log.messages[0].find(
                  std::string("The database folder named in Velmora.Ini cannot be read:\n\n") +
                  folder.Path(fs::path(c.shown).make_preferred().string()) + "\n\n"),
              std::string::npos)
        << log.messages[0];
    // The reason ends with a period and a space before kDatabaseUnreadableStep, as in "Permission
    // denied. " in the POSIX test.
    EXPECT_NE(log.messages[0].find(std::string(". ") + kDatabaseUnreadableStep),
              std::string::npos)
        << log.messages[0];
    EXPECT_EQ(log.events, std::vector<std::string>{"ended with a message"});  // refused before packing
    EXPECT_EQ(folder.Read("SupportFile.dat"), "earlier");
    EXPECT_TRUE(folder.TempFiles().empty());
  }
}

#ifndef _WIN32
// A folder that may be entered but not listed. Root may list anything, so
// a root test run makes the run in a child process of an ordinary user.
TEST(DatabaseFolder, PosixFolderThatCannotBeListedIsRefused) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", "companies");
  // The chosen folder is opened to all so the child, as another user, can reach Velmora.Ini; mode
  // 0333 on Data grants write and search but not read, so it can be entered but not listed.
  ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.Path("Data").c_str(), 0333), 0);
  // The child reports by exit code: 0 when refused as expected, 1 otherwise, 10 when it could not
  // change user, 11 when chdir failed, 12 when the test folder cannot be reached.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The ordinary user may not enter the folder the tests run in.
    if (chdir("/") != 0) _exit(11);
    // The group is set before the user, since after setuid gives up root the process can no longer
    // change its group.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    // A test folder in a folder nobody may search (a checkout in a folder of
    // mode 700) cannot be reached at all.
    if (access(folder.Path().c_str(), X_OK) != 0) _exit(12);
    EventLog log;
    const RunReport report = RunIn(folder, log);
    const bool refused = report.outcome == RunOutcome::kDatabaseUnreadable &&
                         log.messages.size() == 1 &&
                         log.messages[0] ==
                             std::string("The database folder named in Velmora.Ini cannot be "
                                         "read:\n\n") +
                                 folder.Path("Data") + "\n\nPermission denied. " +
                                 kDatabaseUnreadableStep &&
                         !folder.Exists("SupportFile.dat") && !folder.Exists("SupportFile.dat.part");
    // _exit ends the child without running the parent's exit handlers or test teardown a second
    // time.
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Data's mode is restored before any assertion can return, so the test folder can be listed and
  // removed afterwards.
  chmod(folder.Path("Data").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit code 12 becomes a skip, not a failure, since the run could not even be tried.
  if (WEXITSTATUS(status) == 12) GTEST_SKIP() << "an ordinary user cannot reach the test folder";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not become an ordinary user";
}
#endif

// A database folder that holds no table file is no database: no support
// file is made, and an earlier one stays as it was.
TEST(DatabaseFolder, WithNoTableFilesIsAFailure) {
  const struct {
    const char* what;
    // In "other files only" the names end in .DB and .PX, yet the run must still find no table
    // file among them.
    std::vector<std::string> files;
    bool earlier;  // a SupportFile.dat stands in the folder before the run
  } cases[] = {
      {"empty", {}, false},
      {"other files only", {"Readme.txt", "CoLinkX.DB", "Custom.PX"}, false},
      {"empty, after an earlier run", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    folder.WriteIni("Empty");
    folder.MakeFolder("Empty");
    for (const std::string& name : c.files) folder.Write("Empty/" + name, name);
    if (c.earlier) folder.Write("SupportFile.dat", "earlier");
    EventLog log;
    const RunReport report = RunIn(folder, log);
    // kNoTableFiles must not count as a made support file.
    EXPECT_EQ(report.outcome, RunOutcome::kNoTableFiles);
    EXPECT_FALSE(fardel::MadeSupportFile(report.outcome));
    EXPECT_EQ(folder.Exists("SupportFile.dat"), c.earlier);
    if (c.earlier) EXPECT_EQ(folder.Read("SupportFile.dat"), "earlier");
    EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
    EXPECT_TRUE(folder.TempFiles().empty());
    EXPECT_EQ(log.events, std::vector<std::string>{"ended with a message"});
    ASSERT_EQ(log.messages.size(), 1u);
    // The message is the head, the folder path on a line of its own, the step, and the kept-file
    // note only when an earlier file stood before the run.
    EXPECT_EQ(log.messages[0],
              std::string(kNoTableFilesHead) + "\n\n" + folder.Path("Empty") + "\n\n" +
                  kNoTableFilesStep +
                  (c.earlier ? "\n\nAn earlier SupportFile.dat is still in the folder; it is "
                               "not the current one, do not send it."
                             : ""));
  }
}

}  // namespace
}  // namespace fardel_test
