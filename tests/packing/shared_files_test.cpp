// Files that others use while a run works: the part file, held against a
// second run, taken over when its run died, forced to the disk before it
// takes its name; files other programs hold open; table files that change
// while they are packed.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "event_log.h"
#include "forwarding_platform.h"
#include "output_watch.h"
#include "run_texts.h"
#include "support_file_parser.h"
#include "support_run.h"
#include "test_folder.h"
#include "user_texts.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fardel_test {
namespace {

using fardel::RunOutcome;
using fardel::RunReport;

// Appended to a refusal message whenever a SupportFile.dat from before the run is still in the
// folder. The second-run test expects it only when it wrote an earlier file; the in-use test
// always expects it, since it always writes one.
const char kEarlierKept[] =
    "\n\nAn earlier SupportFile.dat is still in the folder; it is not the current one, do not "
    "send it.";

// A Velmora folder whose database holds one table file, Cust.DB.
void MakeVelmora(const TestFolder& folder) {
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
}

// Fits only folders built by MakeVelmora: a clean run there must leave exactly one record, whose
// inflated data is "customers", the one table file. Parsing the whole file also shows that nothing
// from a leftover part file trails the record.
void ExpectCleanRun(const TestFolder& folder, const RunReport& report,
                    const EventLog& log) {
  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
  EXPECT_TRUE(report.missing.empty());
  EXPECT_TRUE(log.messages.empty());
  const std::vector<Record> records = ParseSupportFile(folder.Read("SupportFile.dat"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Inflate(records[0].data), "customers");
  EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
}

// The part file as a run holds it while it writes.
class HeldPart {
 public:
  // Makes the part file through the native platform, as a run would, and keeps it open for the
  // object's life. The marker text written into it lets a test check later that a refused run
  // neither emptied nor removed it. If creation fails, the expectation reports the system's error
  // and the write is skipped.
  explicit HeldPart(const std::string& path) {
    fardel::CreateFailure why = fardel::CreateFailure::kHeldElsewhere;
    std::string error;
    file_ = fardel::NativePlatform().CreateOutput(path, {}, &why, &error);
    EXPECT_NE(file_, nullptr) << error;
    const std::string half = "half of another run's file";
    fardel::WriteFailure ignored;
    if (file_) fardel::NativePlatform().Write(file_, half.data(), half.size(), &ignored, &error);
  }
  ~HeldPart() { Release(); }
  // Can be called more than once: file_ is nulled after the close, so the destructor does nothing
  // after an explicit Release.
  void Release() {
    std::string error;
    if (file_) fardel::NativePlatform().Close(file_, &error);
    file_ = nullptr;
  }

 private:
  fardel::File* file_ = nullptr;
};

TEST(PartFile, ASecondRunIsRefusedWhileTheFirstHoldsIt) {
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "an earlier file" : "no earlier file");
    TestFolder folder;
    MakeVelmora(folder);
    if (earlier) folder.Write("SupportFile.dat", "earlier");
    // Stands in for a first run that is still writing; it holds the part file for the whole of the
    // refused run below.
    HeldPart first(folder.Path("SupportFile.dat.part"));

    EventLog log;
    const RunReport report = RunIn(folder, log);
    EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0],
              std::string("Another run is already making the upload file in this folder. Wait "
                          "until it has finished, then try again.") +
                  (earlier ? kEarlierKept : ""));
    EXPECT_EQ(log.events, std::vector<std::string>{"ended with a message"});
    EXPECT_EQ(folder.Exists("SupportFile.dat"), earlier);
    if (earlier) {
      EXPECT_EQ(folder.Read("SupportFile.dat"), "earlier");
    }
    // The refused run stopped before it made any temporary file.
    EXPECT_TRUE(folder.TempFiles().empty());

    // The first run's file was neither emptied nor removed (Windows lets
    // nobody read it while it is held). Once that run has let go (it
    // died), the next one takes over.
    first.Release();
    EXPECT_EQ(folder.Read("SupportFile.dat.part"), "half of another run's file");
    EventLog next;
    // The folder still holds the first run's half-written part file; the new run must replace it
    // and finish cleanly.
    ExpectCleanRun(folder, RunIn(folder, next), next);
  }
}

TEST(PartFile, OneLeftByARunThatDiedIsTakenOver) {
  // outside holds the file a leftover link points at, so the test can see whether the run wrote
  // through the link.
  TestFolder folder, outside;
  MakeVelmora(folder);
  outside.Write("keep.dat", "outside");
  const struct {
    const char* what;
    bool link;
  } leftovers[] = {{"a file", false}, {"a link to a file outside", true}};
  // Both cases share one folder, so the second case also starts with the SupportFile.dat made by
  // the first.
  for (const auto& left : leftovers) {
    SCOPED_TRACE(left.what);
#ifdef _WIN32
    if (left.link) continue;  // links are made by the Linux side in the odd-files tests
#else
    if (left.link) {
      // The leftover part file is a symbolic link to a file in another folder.
      ASSERT_EQ(symlink(outside.Path("keep.dat").c_str(), folder.Path("SupportFile.dat.part").c_str()), 0);
    }
#endif
    // A leftover of 50000 bytes, far longer than the new output; ExpectCleanRun finding exactly
    // one record shows that none of its tail remains.
    if (!left.link) folder.Write("SupportFile.dat.part", std::string(50000, 'x'));
    EventLog log;
    ExpectCleanRun(folder, RunIn(folder, log), log);
    // The run replaced the link itself; the file it led to is unchanged.
    EXPECT_EQ(outside.Read("keep.dat"), "outside");
  }
}

// Records the order in which the run finishes its support file.
class OrderRecordingPlatform final : public OutputWatch {
 public:
  // Each override logs a call and then forwards to the native platform, except OutputClosed, which
  // only logs. Only Sync and PublishOutput are forwarded here.
  OrderRecordingPlatform() : OutputWatch(fardel::NativePlatform()) {}
  bool Sync(fardel::File* file, std::string* error) override {
    calls.push_back("flush");
    return inner().Sync(file, error);
  }
  void OutputClosed() override { calls.push_back("close"); }
  bool PublishOutput(fardel::File* file, const fardel::Place& to,
                     fardel::AtTheName existing, bool* taken, std::string* error) override {
    calls.push_back("publish as " + to.name);
    return inner().PublishOutput(file, to, existing, taken, error);
  }
  std::vector<std::string> calls;
};

// An earlier SupportFile.dat is written so that publishing has to replace a file already at that
// name.
TEST(PartFile, IsOnTheDiskBeforeItTakesTheNameAndHeldUntilThen) {
  TestFolder folder;
  MakeVelmora(folder);
  folder.Write("SupportFile.dat", "earlier");
  OrderRecordingPlatform platform;
  EventLog log;
  ExpectCleanRun(folder, RunIn(folder, log, platform), log);
  // The part file is synced before it takes the name and stays open until after the publish; a
  // close before the publish would appear second.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{
                                "flush", "publish as SupportFile.dat", "close"}));
}

// Changes a table file once it has been opened for packing, as Velmora
// writing to it meanwhile would.
class ChangingPlatform final : public fardel::ForwardingPlatform {
 public:
  // path: the table file's, whose name the run opens it by.
  ChangingPlatform(std::string path, std::function<void(const std::string&)> change)
      : ForwardingPlatform(fardel::NativePlatform()),
        path_(std::move(path)),
        change_(std::move(change)) {}
  // Only opens for kReadListed are watched. A handle is registered when the opened name equals the
  // file name of path_. The same Open may also serve other kinds of opens, which are forwarded
  // untouched.
  fardel::File* Open(fardel::OpenFor what, const fardel::Place& at, fardel::OpenFailure* why,
                     std::string* error) override {
    if (what != fardel::OpenFor::kReadListed) return inner().Open(what, at, why, error);
    fardel::File* file = inner().Open(what, at, why, error);
    // Guards watched_, because the test below also runs with three jobs.
    std::lock_guard<std::mutex> lock(mutex_);
    if (file && at.name == fs::path(path_).filename()) watched_[file] = path_;
    return file;
  }
  // The change runs after the inner stamp of a watched handle and only once per handle, because
  // the entry is erased. The stamp taken when the file was opened therefore differs from the later
  // ones.
  bool Stamp(fardel::File* file, fardel::FileStamp* stamp, std::string* error) override {
    const bool ok = inner().Stamp(file, stamp, error);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto watched = watched_.find(file);
    if (watched != watched_.end()) {
      change_(watched->second);  // after the stamp taken at opening
      watched_.erase(watched);
    }
    return ok;
  }

 private:
  const std::string path_;
  const std::function<void(const std::string&)> change_;
  std::mutex mutex_;
  std::map<fardel::File*, std::string> watched_;
};

// Each change is run with one job and with three.
TEST(ChangingTableFile, IsPackedWholeAndNamedInTheNotes) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
  } changes[] = {
      {"it grows", [](const std::string& path) { std::ofstream(path, std::ios::app) << " and more"; }},
      {"it is written over at the same size",
       [](const std::string& path) {
         // Opened for both reading and writing, so the stream does not truncate. "CUSTOMERS"
         // overwrites the nine bytes of "customers", leaving the size unchanged.
         std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "CUSTOMERS";
         // The size is the same, so the file's time is moved ten seconds on to make the change
         // show in its stamp.
         fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(10));
       }},
  };
  for (const auto& c : changes) {
    for (const unsigned jobs : {1u, 3u}) {
      SCOPED_TRACE(std::string(c.what) + ", jobs " + std::to_string(jobs));
      TestFolder folder;
      folder.WriteIni("Data");
      folder.Write("Data/Co.DB", "companies");
      folder.Write("Data/Cust.DB", "customers");
      ChangingPlatform platform(folder.Path("Data/Cust.DB"), c.change);
      EventLog log;
      // Called directly rather than through RunIn so that the jobs count and the changing platform
      // can be passed.
      const RunReport report = fardel::RunSupportFile(folder.Path(), {jobs}, log, platform);
      EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
      EXPECT_TRUE(report.missing.empty());
      // Only the watched file is reported as changed; Co.DB is not.
      EXPECT_EQ(report.changed, std::vector<std::string>{"Cust.DB"});
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_EQ(log.messages[0],
                "These files changed while they were packed, so their copies may not match the "
                "rest of the database:\n\nCust.DB\n\nClosing Velmora and packing again gives a "
                "consistent copy.");
      EXPECT_TRUE(EndedWithTheSupportFile(log));
      // The record holds what was read, whole and consistent with its length.
      const std::vector<Record> records = ParseSupportFile(folder.Read("SupportFile.dat"));
      ASSERT_EQ(records.size(), 2u);
      // Co.DB comes first, so records[1] is Cust.DB. It must equal the file as it stands after the
      // change, which shows that the changed content was read in full.
      EXPECT_EQ(Inflate(records[1].data), folder.Read("Data/Cust.DB"));
    }
  }
}

#ifdef _WIN32
// A file opened the way Velmora or a mail program holds it: no sharing.
class OpenWithoutSharing {
 public:
  // A share mode of 0 makes every other open of the file fail with a sharing violation while this
  // handle is open.
  explicit OpenWithoutSharing(const std::string& path)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
  }
  ~OpenWithoutSharing() { CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

TEST(FilesInUse, AnOpenSupportFileIsFoundBeforeAnythingIsPacked) {
  TestFolder folder;
  MakeVelmora(folder);
  folder.Write("SupportFile.dat", "earlier");
  EventLog log;
  {
    OpenWithoutSharing mail(folder.Path("SupportFile.dat"));
    const RunReport report = RunIn(folder, log);
    EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
  }
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0],
            "The upload file " + folder.Path("SupportFile.dat") +
                " is open in another program, so it cannot be replaced. Close that program (a "
                "mail program or an archiver, for example), then try again." +
                kEarlierKept);
  EXPECT_EQ(log.events, std::vector<std::string>{"ended with a message"});
  EXPECT_EQ(folder.Read("SupportFile.dat"), "earlier");
  EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
}

TEST(FilesInUse, ATableFileVelmoraHoldsIsSaidToBeInUse) {
  TestFolder folder;
  MakeVelmora(folder);
  folder.Write("Data/Cust.PX", "index");
  EventLog log;
  RunReport report;
  {
    OpenWithoutSharing velmora(folder.Path("Data\\Cust.PX"));
    report = RunIn(folder, log);
  }
  EXPECT_EQ(report.outcome, RunOutcome::kCompletedWithMissing);
  ASSERT_EQ(report.missing.size(), 1u);
  EXPECT_EQ(report.missing[0].name, "Cust.PX");
  // The fault recorded is kInUse, not a general open failure, and the reason text says so.
  EXPECT_EQ(report.missing[0].fault, fardel::Fault::kInUse);
  EXPECT_EQ(fardel::MissingReason(report.missing[0]),
            "could not be opened: it is in use by another program");
  // The step for a file in use, and only that one.
  ASSERT_EQ(log.messages.size(), 1u);
  // The note carries the step for a file in use and not the step for a file the user may not read.
  EXPECT_NE(log.messages[0].find(kInUseStep), std::string::npos) << log.messages[0];
  EXPECT_EQ(log.messages[0].find(kNotPermittedStep), std::string::npos) << log.messages[0];
}

#endif

}  // namespace
}  // namespace fardel_test
