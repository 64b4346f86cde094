// The part file a run writes and puts in place: held against a second run,
// taken over when its run died, forced to the disk before it takes its name;
// and files that other programs hold open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forwarding_platform.h"
#include "recording_window.h"
#include "support_file_parser.h"
#include "support_run.h"
#include "test_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fardel_test {
namespace {

using fardel::RunOutcome;
using fardel::RunReport;

// Appended to a refusal text only when a SupportFile.dat was already in the folder before the run;
// the tests compare whole texts, so both its presence and its absence are checked.
const char kEarlierKept[] =
    "\n\nAn earlier SupportFile.dat is still in the folder; it is not the current one, do not "
    "send it.";

// InFolder is given the folder root and lasts only for the call. The native platform is the
// default, so only tests that watch or alter calls pass their own.
RunReport RunIn(const TestFolder& folder, RecordingWindow& window,
                fardel::Platform& platform = fardel::NativePlatform()) {
  InFolder in(folder.root());
  return fardel::RunSupportFile(folder.Path(), window, platform);
}

// Checks what every successful run here must leave: a completed outcome, nothing missing, no
// message, exactly one record whose inflated data is "customers", and no part file. Callers must
// write only Data/Cust.DB with that content.
void ExpectCleanRun(const TestFolder& folder, const RunReport& report,
                    const RecordingWindow& window) {
  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
  EXPECT_TRUE(report.missing.empty());
  EXPECT_TRUE(window.messages.empty());
  // One record means no bytes of an earlier or leftover part file reached the finished file.
  const std::vector<Record> records = ParseSupportFile(folder.Read("SupportFile.dat"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Inflate(records[0].data), "customers");
  EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
}

// The part file as a run holds it while it writes.
class HeldPart {
 public:
  // Opens the part file through the same CreateOutput a run uses, so it takes whatever hold a run
  // takes. held_elsewhere starts true, so the EXPECT_FALSE proves that the call itself reported
  // the file free.
  explicit HeldPart(const std::string& path) {
    bool held_elsewhere = true;
    std::string error;
    file_ = fardel::NativePlatform().CreateOutput(path, &held_elsewhere, &error);
    EXPECT_NE(file_, nullptr) << error;
    EXPECT_FALSE(held_elsewhere);
    // These bytes let the test check that the refused run neither empties nor replaces the held
    // file.
    const std::string half = "half of another run's file";
    if (file_) fardel::NativePlatform().WriteOutput(file_, half.data(), half.size(), &error);
  }
  ~HeldPart() { Release(); }
  // file_ is nulled after closing, so the destructor closes nothing twice after an explicit
  // Release. A test calls this to act as the first run dying.
  void Release() {
    std::string error;
    if (file_) fardel::NativePlatform().CloseOutput(file_, &error);
    file_ = nullptr;
  }

 private:
  fardel::OutputFile* file_ = nullptr;
};

TEST(PartFile, ASecondRunIsRefusedWhileTheFirstHoldsIt) {
  // Runs once without and once with an earlier SupportFile.dat, because the refusal text gains
  // kEarlierKept only in the second case.
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "an earlier file" : "no earlier file");
    TestFolder folder;
    folder.WriteIni("Data");
    folder.Write("Data/Cust.DB", "customers");
    if (earlier) folder.Write("SupportFile.dat", "earlier");
    // The part file is held before the run starts and stays held to the end of the loop body
    // unless released.
    HeldPart first(folder.Path("SupportFile.dat.part"));

    RecordingWindow window;
    const RunReport report = RunIn(folder, window);
    EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text,
              std::string("Another run is already making the upload file in this folder. Wait "
                          "until it has finished, then try again.") +
                  (earlier ? kEarlierKept : ""));
    // The window sees only the done-dir caption and the message, so the refusal comes before any
    // pack panel call.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"donedir", "message"}));
    // The first run's file is neither emptied, removed nor put in place.
    EXPECT_EQ(folder.Read("SupportFile.dat.part"), "half of another run's file");
    EXPECT_EQ(folder.Exists("SupportFile.dat"), earlier);
    if (earlier) EXPECT_EQ(folder.Read("SupportFile.dat"), "earlier");
    // An empty TempFiles() means the refused run left no temporary of its own.
    EXPECT_TRUE(folder.TempFiles().empty());

    // Once the first run has let go (it died), the next one takes over.
    first.Release();
    RecordingWindow next;
    ExpectCleanRun(folder, RunIn(folder, next), next);
  }
}

// A part file that nobody holds is taken over whatever it is; in the link case keep.dat must still
// read "outside", so the run replaces the link rather than writing through it.
TEST(PartFile, OneLeftByARunThatDiedIsTakenOver) {
  TestFolder folder, outside;
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  outside.Write("keep.dat", "outside");
  const struct {
    const char* what;
    bool link;
  } leftovers[] = {{"a file", false}, {"a link to a file outside", true}};
  for (const auto& left : leftovers) {
    SCOPED_TRACE(left.what);
#ifdef _WIN32
    if (left.link) continue;  // links are made by the Linux side in the odd-files tests
#else
    // symlink needs the name free; the previous iteration's run already moved its part file into
    // SupportFile.dat.
    if (left.link)
      ASSERT_EQ(symlink(outside.Path("keep.dat").c_str(), folder.Path("SupportFile.dat.part").c_str()), 0);
#endif
    // 50000 bytes is far more than the run writes for "customers", so any of it left behind would
    // change the finished file.
    if (!left.link) folder.Write("SupportFile.dat.part", std::string(50000, 'x'));
    RecordingWindow window;
    ExpectCleanRun(folder, RunIn(folder, window), window);
    EXPECT_EQ(outside.Read("keep.dat"), "outside");
  }
}

// Records the order in which the run finishes its support file.
class OrderRecordingPlatform final : public ForwardingPlatform {
 public:
  // Wraps the native platform and records flush, close and rename in the order the run calls them;
  // each call is forwarded unchanged.
  OrderRecordingPlatform() : ForwardingPlatform(fardel::NativePlatform()) {}
  bool FlushOutput(fardel::OutputFile* file, std::string* error) override {
    calls.push_back("flush");
    return inner().FlushOutput(file, error);
  }
  bool CloseOutput(fardel::OutputFile* file, std::string* error) override {
    calls.push_back("close");
    return inner().CloseOutput(file, error);
  }
  bool RenameOver(const std::string& from, const std::string& to, std::string* error) override {
    // Only file names are recorded, so the expected list does not depend on the temporary folder's
    // path.
    calls.push_back("rename " + fs::path(from).filename().string() + " " +
                    fs::path(to).filename().string());
    return inner().RenameOver(from, to, error);
  }
  std::vector<std::string> calls;
};

TEST(PartFile, IsOnTheDiskBeforeItTakesTheNameAndHeldUntilThen) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  folder.Write("SupportFile.dat", "earlier");
  OrderRecordingPlatform platform;
  RecordingWindow window;
  ExpectCleanRun(folder, RunIn(folder, window, platform), window);
  EXPECT_EQ(platform.calls, (std::vector<std::string>{
                                "flush", "rename SupportFile.dat.part SupportFile.dat", "close"}));
}

#ifdef _WIN32
// A file opened the way Velmora or a mail program holds it: no sharing.
class OpenWithoutSharing {
 public:
  // A share mode of 0 opens the file for reading while denying every other open, as a program that
  // holds it exclusively would.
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
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  folder.Write("SupportFile.dat", "earlier");
  RecordingWindow window;
  {
    // The handle lives only in this block, so it is closed before the file is read back.
    OpenWithoutSharing mail(folder.Path("SupportFile.dat"));
    const RunReport report = RunIn(folder, window);
    EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
  }
  ASSERT_EQ(window.messages.size(), 1u);
  // The text names the full path and ends with kEarlierKept, because the held file is itself the
  // earlier one.
  EXPECT_EQ(window.messages[0].text,
            "The upload file " + folder.Path("SupportFile.dat") +
                " is open in another program, so it cannot be replaced. Close that program (a "
                "mail program or an archiver, for example), then try again." +
                kEarlierKept);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"donedir", "message"}));
  EXPECT_EQ(folder.Read("SupportFile.dat"), "earlier");
  EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
}

// An exclusively held table file does not stop the run: it completes with that one file listed as
// missing and the in-use reason.
TEST(FilesInUse, ATableFileVelmoraHoldsIsSaidToBeInUse) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  folder.Write("Data/Cust.PX", "index");
  RecordingWindow window;
  RunReport report;
  {
    OpenWithoutSharing velmora(folder.Path("Data\\Cust.PX"));
    report = RunIn(folder, window);
  }
  EXPECT_EQ(report.outcome, RunOutcome::kCompletedWithMissing);
  ASSERT_EQ(report.missing.size(), 1u);
  EXPECT_EQ(report.missing[0].name, "Cust.PX");
  EXPECT_EQ(report.missing[0].reason, "could not be opened: it is in use by another program");
}
#endif

}  // namespace
}  // namespace fardel_test
