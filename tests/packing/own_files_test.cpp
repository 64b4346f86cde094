// The files a run makes are its own, in the folder it opened once, and what
// it reads is what it listed: a left part file is never written through, a
// part file replaced meanwhile is never published, a folder moved under the
// run keeps the run's files, and a table file swapped for a pipe is a note.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "event_log.h"
#include "faulty_platform.h"
#include "forwarding_platform.h"
#include "output_watch.h"
#include "odd_entries.h"
#include "support_file_parser.h"
#include "run_texts.h"
#include "support_run.h"
#include "test_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fardel_test {
namespace {

using fardel::RunOutcome;
using fardel::RunReport;

void MakeVelmoraIn(const TestFolder& folder, const std::string& in = "") {
  folder.Write(in + "Velmora.Ini", "[Qor]\r\nDatabase=Data\r\n");
  folder.Write(in + "Data/Cust.DB", "customers");
}

// Does something once, at the run's first write to its part file.
class AtFirstWrite final : public OutputWatch {
 public:
  explicit AtFirstWrite(std::function<void()> act)
      : OutputWatch(fardel::NativePlatform()), act_(std::move(act)) {}
  void OutputWritten(const void*, size_t) override {
    if (!done_.exchange(true)) act_();
  }

 private:
  const std::function<void()> act_;
  std::atomic<bool> done_{false};
};

#ifndef _WIN32
// The uid of nobody, when this process may give files to it; else -1.
int NobodyWhenRoot() {
  const passwd* nobody = getpwnam("nobody");
  return geteuid() == 0 && nobody ? static_cast<int>(nobody->pw_uid) : -1;
}

// What a run that died, or another user, left at the part name. The user's
// own file or link is removed and made anew, never written through; another
// user's is named and left exactly as it was.
TEST(LeftPartFile, IsRemovedWhenTheUsersOwnAndNeverWrittenThrough) {
  const int nobody = NobodyWhenRoot();
  const struct {
    const char* what;
    bool foreign;  // another user's: made as root, given to nobody
    std::function<void(const TestFolder& folder, const TestFolder& outside)> make;
  } cases[] = {
      {"a second name of a file outside", false,
       [](const TestFolder& f, const TestFolder& o) {
         ASSERT_EQ(link(o.Path("keep.dat").c_str(), f.Path("SupportFile.dat.part").c_str()), 0);
       }},
      {"a link that leads nowhere", false,
       [](const TestFolder& f, const TestFolder& o) {
         ASSERT_EQ(symlink(o.Path("new.dat").c_str(), f.Path("SupportFile.dat.part").c_str()), 0);
       }},
      {"another user's link that leads nowhere", true,
       [nobody](const TestFolder& f, const TestFolder& o) {
         const std::string part = f.Path("SupportFile.dat.part");
         ASSERT_EQ(symlink(o.Path("new.dat").c_str(), part.c_str()), 0);
         ASSERT_EQ(lchown(part.c_str(), nobody, static_cast<gid_t>(-1)), 0);
       }},
      {"another user's file that all may write, in a folder all may write", true,
       [nobody](const TestFolder& f, const TestFolder&) {
         const std::string part = f.Path("SupportFile.dat.part");
         f.Write("SupportFile.dat.part", "another user's");
         ASSERT_EQ(chmod(part.c_str(), 0666), 0);
         ASSERT_EQ(chown(part.c_str(), nobody, static_cast<gid_t>(-1)), 0);
         ASSERT_EQ(chmod(f.Path().c_str(), 01777), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.foreign && nobody < 0) {
      std::cout << "[  SKIPPED ] needs root to leave a file of another user: " << c.what << "\n";
      continue;
    }
    TestFolder folder, outside;
    MakeVelmoraIn(folder);
    outside.Write("keep.dat", "outside");
    c.make(folder, outside);
    EventLog log;
    const RunReport report = RunIn(folder, log);
    EXPECT_EQ(outside.Read("keep.dat"), "outside");
    EXPECT_FALSE(outside.Exists("new.dat"));
    if (!c.foreign) {
      EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
      EXPECT_TRUE(log.messages.empty());
      EXPECT_EQ(ParseSupportFile(folder.Read("SupportFile.dat")).size(), 1u);
      EXPECT_FALSE(fs::exists(fs::symlink_status(folder.Path("SupportFile.dat.part"))));
      continue;
    }
    EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0],
              "The upload file could not be created:\n\n" + folder.Path("SupportFile.dat") +
                  "\n\n" + folder.Path("SupportFile.dat.part") +
                  ", which stands in the folder (a run that did not finish may have left it), "
                  "cannot be replaced: it belongs to another user. Remove SupportFile.dat.part "
                  "from the folder (it may belong to another user), then try again.");
    EXPECT_EQ(log.events, std::vector<std::string>{"ended with a message"});
    EXPECT_FALSE(folder.Exists("SupportFile.dat"));
    struct stat left;
    ASSERT_EQ(lstat(folder.Path("SupportFile.dat.part").c_str(), &left), 0);
    EXPECT_EQ(left.st_uid, static_cast<uid_t>(nobody));
    if (S_ISREG(left.st_mode)) {
      EXPECT_EQ(folder.Read("SupportFile.dat.part"), "another user's");
    }
  }
}

// A part file removed while the run writes, and another file made at its
// name (as a second run would), is not given the support file's name: the
// run publishes only the file it wrote, and leaves the other one alone.
TEST(PartFile, ReplacedWhileTheRunWritesIsNotPublished) {
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "an earlier file" : "no earlier file");
    TestFolder folder;
    MakeVelmoraIn(folder);
    if (earlier) folder.Write("SupportFile.dat", "earlier");
    AtFirstWrite platform([&folder] {
      fs::remove(folder.Path("SupportFile.dat.part"));
      folder.Write("SupportFile.dat.part", "another run's");
    });
    EventLog log;
    const RunReport report = RunIn(folder, log, platform);
    EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
    ASSERT_EQ(log.messages.size(), 1u);
    const std::string replaced = "another program has put a file of its own at its name";
    EXPECT_EQ(log.messages[0],
              "The upload file could not be created:\n\n" + folder.Path("SupportFile.dat") +
                  "\n\n" + replaced +
                  ". Make sure that no other program works in this folder while the upload "
                  "file is made, then try again.\n\nThe incomplete upload file " +
                  folder.Path("SupportFile.dat.part") + " could not be removed (" + replaced +
                  "); do not send it." +
                  (earlier ? "\n\nAn earlier SupportFile.dat is still in the folder; it is not "
                             "the current one, do not send it."
                           : ""));
    EXPECT_EQ(folder.Read("SupportFile.dat.part"), "another run's");
    EXPECT_EQ(folder.Exists("SupportFile.dat"), earlier);
    if (earlier) {
      EXPECT_EQ(folder.Read("SupportFile.dat"), "earlier");
    }
  }
}
#else
// On Windows the part file is shared with nobody while the run writes it:
// another program can neither remove it nor put a file of its own at its
// name, and the file put in place is the one written.
TEST(PartFile, CannotBeReplacedWhileTheRunWritesIt) {
  TestFolder folder;
  MakeVelmoraIn(folder);
  const std::string part = folder.Path("SupportFile.dat.part");
  DWORD removal = 0, opening = 0;
  AtFirstWrite platform([&] {
    if (!DeleteFileA(part.c_str())) removal = GetLastError();
    const HANDLE other = CreateFileA(part.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) opening = GetLastError();
    else CloseHandle(other);
  });
  EventLog log;
  const RunReport report = RunIn(folder, log, platform);
  EXPECT_EQ(removal, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(opening, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
  const std::vector<Record> records = ParseSupportFile(folder.Read("SupportFile.dat"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Inflate(records[0].data), "customers");
  EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
}
#endif

// The run opens its folder once: when the folder is moved while the run
// works and another Velmora folder takes its path, the run's files stay in
// the folder it opened, and the other one gets none. Windows holds the
// folder so that it cannot be moved at all.
TEST(ChosenFolder, MovedWhileTheRunWorksKeepsTheRunsFiles) {
  TestFolder scratch;
  MakeVelmoraIn(scratch, "v/");
  bool moved = false;
  AtFirstWrite platform([&] {
    std::error_code error;
    fs::rename(scratch.root() / "v", scratch.root() / "moved", error);
    moved = !error;
    if (moved) MakeVelmoraIn(scratch, "v/");
  });
  EventLog log;
  const RunReport report =
      fardel::RunSupportFile(scratch.Path("v"), {}, log, platform);
  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
#ifdef _WIN32
  EXPECT_FALSE(moved) << "the folder was moved while the run held it";
#else
  ASSERT_TRUE(moved);
#endif
  const std::string kept = moved ? "moved/" : "v/";
  EXPECT_EQ(ParseSupportFile(scratch.Read(kept + "SupportFile.dat")).size(), 1u);
  EXPECT_FALSE(scratch.Exists(kept + "SupportFile.dat.part"));
  if (moved) {
    EXPECT_FALSE(scratch.Exists("v/SupportFile.dat"));
    EXPECT_FALSE(scratch.Exists("v/SupportFile.dat.part"));
    EXPECT_TRUE(scratch.TempFiles().empty());
  }
}

// A folder where the support file or its part file must go is found before
// anything is packed: no table file is opened, and nothing is made.
TEST(SupportFileName, AFolderInItsPlaceIsRefusedBeforeAnythingIsPacked) {
  const struct {
    const char* folder;
    const char* said;  // the end of the message
  } cases[] = {
      {"SupportFile.dat",
       " cannot be written: a folder has that name. Move it or rename it, and try again."},
      {"SupportFile.dat.part",
       ", which stands in the folder (a run that did not finish may have left it), cannot be "
       "replaced: it is a folder. Remove SupportFile.dat.part from the folder (it may belong to "
       "another user), then try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    TestFolder folder;
    MakeVelmoraIn(folder);
    folder.MakeFolder(std::string(c.folder) + "/inside");
    FaultyPlatform counting = FaultyPlatform::CountingOnly();
    EventLog log;
    const RunReport report = RunIn(folder, log, counting);
    EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
    EXPECT_EQ(counting.counts[Call::kOpenFile], 0);
    EXPECT_EQ(counting.counts[Call::kMakeTempFile], 0);
    EXPECT_EQ(log.events, std::vector<std::string>{"ended with a message"});
    ASSERT_EQ(log.messages.size(), 1u);
    const std::string& text = log.messages[0];
    ASSERT_GE(text.size(), std::string(c.said).size());
    EXPECT_EQ(text.substr(text.size() - std::string(c.said).size()), c.said) << text;
    EXPECT_TRUE(folder.Exists(std::string(c.folder) + "/inside"));
  }
}

// Swaps a table file for something else once it has been listed, just
// before the run opens it.
class SwapBeforeOpen final : public fardel::ForwardingPlatform {
 public:
  SwapBeforeOpen(std::string name, std::function<void()> swap)
      : ForwardingPlatform(fardel::NativePlatform()), name_(std::move(name)), swap_(std::move(swap)) {}
  fardel::File* Open(fardel::OpenFor what, const fardel::Place& at, fardel::OpenFailure* why,
                     std::string* error) override {
    if (what != fardel::OpenFor::kReadListed) return inner().Open(what, at, why, error);
    if (at.name == name_ && !swapped_.exchange(true)) swap_();
    return inner().Open(what, at, why, error);
  }

 private:
  const std::string name_;
  const std::function<void()> swap_;
  std::atomic<bool> swapped_{false};
};

// What is read is what was listed: a table file replaced after the listing
// by a pipe or an endless device is a note naming it, never a wait.
TEST(TableFile, ReplacedByAPipeOrADeviceAfterTheListingIsANote) {
  if (!OddEntries::Available()) GTEST_SKIP() << "pipes and links cannot be made here";
  const struct {
    const char* what;
    std::function<void(OddEntries& odd, const std::string& path)> put;
  } swaps[] = {
      {"a pipe", [](OddEntries& odd, const std::string& path) { odd.Fifo(path); }},
      {"a link to an endless device",
       [](OddEntries& odd, const std::string& path) { odd.Link("/dev/zero", path); }},
  };
  for (const auto& s : swaps) {
    for (const unsigned jobs : {1u, 3u}) {
      SCOPED_TRACE(std::string(s.what) + ", jobs " + std::to_string(jobs));
      TestFolder folder;
      MakeVelmoraIn(folder);
      folder.Write("Data/Co.DB", "companies");
      OddEntries odd;
      const std::string path = folder.Path("Data/Cust.DB");
      SwapBeforeOpen platform("Cust.DB", [&] {
        fs::remove(path);
        s.put(odd, path);
      });
      EventLog log;
      Watchdog watchdog;
      const RunReport report = fardel::RunSupportFile(folder.Path(), {jobs}, log, platform);
      EXPECT_EQ(report.outcome, RunOutcome::kCompletedWithMissing);
      ASSERT_EQ(report.missing.size(), 1u);
      EXPECT_EQ(report.missing[0].name, "Cust.DB");
      EXPECT_EQ(fardel::MissingReason(report.missing[0]),
                "could not be opened: it is not a regular file");
      const std::vector<Record> records = ParseSupportFile(folder.Read("SupportFile.dat"));
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].name, "Co.DB");
    }
  }
}

}  // namespace
}  // namespace fardel_test
