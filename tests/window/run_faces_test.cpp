// The faces, captions and cursor the window's mapping makes of a run's
// events, and the order in which the window is told them: portable, so that
// it is tested on every build.
#include "run_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "support_run.h"
#include "test_folder.h"
#include "user_texts.h"

namespace fardel_test {
namespace {

using fardel::RunOutcome;
using fardel::RunReport;

struct Message {
  std::string text;
  std::string caption;
};

// The window's operations, recorded in order.
class RecordingFaces final : public fardel::RunFaces {
 public:
  std::vector<std::string> calls;         // every operation, in a word or two
  std::vector<std::string> descriptions;  // DBName captions, in order
  std::string done_dir;
  std::vector<std::optional<RunOutcome>> end_faces;  // ShowEndFace's outcomes
  std::vector<Message> messages;

 protected:
  void SetDoneDirCaption(const char* text) override {
    done_dir = text;
    calls.push_back("donedir");
  }
  void SetPackPanelVisible(bool visible) override { calls.push_back(visible ? "pack+" : "pack-"); }
  void SetDBNameCaption(const char* text) override {
    descriptions.push_back(text);
    calls.push_back("dbname");
  }
  void RefreshPackPanel() override { calls.push_back("refresh"); }
  void ShowBusyCursor() override { calls.push_back("busy"); }
  void StartProgress(uint64_t total, const fardel::BytesRead&) override {
    calls.push_back("progress of " + std::to_string(total));
  }
  void ShowEndFace(std::optional<RunOutcome> outcome) override {
    end_faces.push_back(outcome);
    calls.push_back("end face");
  }
  void ShowMessage(const char* text, const char* caption) override {
    messages.push_back({text, caption});
    calls.push_back("message");
  }
};

std::vector<std::string> Joined(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Each way a run ends: the faces while it runs, and nothing of its end
// until it has returned; then the end face of its outcome, and its message
// after that face. A run that an exception stopped before it told its end
// gets the end face without an outcome, and no message.
TEST(RunFaces, EachWayARunEndsHasItsFaces) {
  const std::vector<std::string> started = {"donedir", "busy", "progress of 30"};
  const std::vector<std::string> table = {"pack+", "dbname", "refresh"};
  const auto report_of = [](RunOutcome outcome, fardel::RunStop stop,
                             std::vector<std::string> changed = {}) {
    RunReport report;
    report.outcome = outcome;
    report.stop = stop;
    report.changed = std::move(changed);
    return report;
  };
  const struct {
    const char* what;
    int tables;  // -1: refused before packing
    std::optional<RunReport> ended;  // none: no end told
    std::string message;
    std::vector<std::string> while_running;
    std::vector<std::string> at_the_end;
  } cases[] = {
      {"refused", -1, report_of(RunOutcome::kNotVelmora, fardel::RunStop::kNotVelmora),
       kNoVelmoraText, {}, {"end face", "message"}},
      {"refused at the output", -1,
       report_of(RunOutcome::kOutputFailed, fardel::RunStop::kRunUnderWay),
       "Another run is already making the upload file in this folder. Wait until it has "
       "finished, then try again.",
       {}, {"end face", "message"}},
      {"abandoned", 1, report_of(RunOutcome::kOutputFailed, fardel::RunStop::kNoMemory),
       "There was not enough memory to pack the table files. Close other programs, then try "
       "again.\n\nThe incomplete upload file has been removed.",
       Joined({started, table}), {"end face", "message"}},
      {"completed", 2, report_of(RunOutcome::kCompleted, fardel::RunStop::kNone), "",
       Joined({started, table, table}), {"end face"}},
      {"completed with notes", 2,
       report_of(RunOutcome::kCompleted, fardel::RunStop::kNone, {"Co.DB"}),
       "These files changed while they were packed, so their copies may not match the rest of "
       "the database:\n\nCo.DB\n\nClosing Velmora and packing again gives a consistent copy.",
       Joined({started, table, table}), {"end face", "message"}},
      {"stopped by an exception", 1, std::nullopt, "", Joined({started, table}), {"end face"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingFaces faces;
    fardel::RunEvents& events = faces;
    if (c.tables >= 0) events.PackingStarted("C:\\Velmora");
    if (c.tables > 0) {
      fardel::TableListing listing;
      listing.files = {{"Co.DB", 10}, {"Co.PX", 20}};
      events.TablesListed(listing, fardel::BytesRead());
    }
    for (int t = 0; t < c.tables; ++t) {
      events.TableStarted(t, kTableTexts[t].description);
      events.FilePacked({"Co.DB", 10, 8, false});
      events.FileMissing({"Co.PX", fardel::Fault::kCannotOpen, "held"});
    }
    if (c.ended) events.RunEnded(*c.ended);
    EXPECT_EQ(faces.calls, c.while_running);
    faces.ShowRunEnd();
    EXPECT_EQ(faces.calls, Joined({c.while_running, c.at_the_end}));
    EXPECT_EQ(faces.end_faces, std::vector<std::optional<RunOutcome>>{
                                   c.ended ? std::optional<RunOutcome>(c.ended->outcome)
                                           : std::nullopt});
    EXPECT_EQ(faces.done_dir, c.tables >= 0 ? "C:\\Velmora" : "");
    if (c.message.empty()) continue;
    ASSERT_EQ(faces.messages.size(), 1u);
    EXPECT_EQ(faces.messages[0].text, c.message);
    EXPECT_EQ(faces.messages[0].caption, kCaptionText);
  }
}

// zlib's own words for a file it failed on go to standard error, where the
// window's program has nobody to read them, as they are: nothing else does.
TEST(RunFaces, ZlibsDiagnosticGoesToStandardError) {
  RecordingFaces faces;
  fardel::RunEvents& events = faces;
  testing::internal::CaptureStderr();
  events.FileMissing({"Co.DB", fardel::Fault::kNoMemory, "compress error\ninsufficient memory"});
  events.FileMissing({"Co.MB", fardel::Fault::kCannotCompress, "compress error 3\nstream error"});
  events.FileMissing({"Co.PX", fardel::Fault::kCannotOpen, "Permission denied"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "compress error\ninsufficient memorycompress error 3\nstream error");
  EXPECT_EQ(faces.calls, std::vector<std::string>{});
}

// Nothing of a run's end is taken for the next run's: a run stopped before
// its end after one that ended with a message shows the end face without an
// outcome and no message, and a run refused next shows its own.
TEST(RunFaces, ARunAfterAnotherStartsAfresh) {
  RecordingFaces faces;
  fardel::RunEvents& events = faces;
  events.PackingStarted("C:\\Velmora");
  events.TableStarted(0, kTableTexts[0].description);
  RunReport report;
  report.outcome = RunOutcome::kOutputFailed;
  report.stop = fardel::RunStop::kRunUnderWay;
  events.RunEnded(report);
  faces.ShowRunEnd();
  faces.calls.clear();
  faces.ShowRunEnd();
  EXPECT_EQ(faces.calls, std::vector<std::string>{"end face"});
  faces.calls.clear();
  report.outcome = RunOutcome::kNotVelmora;
  report.stop = fardel::RunStop::kNotVelmora;
  events.RunEnded(report);
  faces.ShowRunEnd();
  EXPECT_EQ(faces.calls, (std::vector<std::string>{"end face", "message"}));
  EXPECT_EQ(faces.end_faces, (std::vector<std::optional<RunOutcome>>{
                                 RunOutcome::kOutputFailed, std::nullopt, RunOutcome::kNotVelmora}));
  ASSERT_EQ(faces.messages.size(), 2u);
  EXPECT_EQ(faces.messages[1].text, kNoVelmoraText);
}

// A run goes through the compressing face of every table, even one without
// files, to the completion face.
TEST(RunFaces, ARunGoesThroughTheCompressingFaceToTheCompletionFace) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.Write("Data/Sched.DB", "schedules");
  RecordingFaces faces;
  EXPECT_EQ(fardel::RunSupportFile(folder.Path(), {}, faces, fardel::NativePlatform()).outcome,
            RunOutcome::kCompleted);
  faces.ShowRunEnd();

  std::vector<std::string> expected_descriptions;
  for (const TableText& table : kTableTexts) expected_descriptions.push_back(table.description);
  EXPECT_EQ(faces.descriptions, expected_descriptions);
  EXPECT_EQ(std::count(faces.calls.begin(), faces.calls.end(), "refresh"), 16);
  EXPECT_EQ(faces.done_dir, folder.Path());
  EXPECT_EQ(faces.end_faces, std::vector<std::optional<RunOutcome>>{RunOutcome::kCompleted});
  EXPECT_TRUE(faces.messages.empty());
  ASSERT_GE(faces.calls.size(), 7u);
  const std::vector<std::string> head(faces.calls.begin(), faces.calls.begin() + 6);
  EXPECT_EQ(head, (std::vector<std::string>{"donedir", "busy", "progress of 9", "pack+", "dbname",
                                            "refresh"}));
  EXPECT_EQ(faces.calls.back(), "end face");
}

// A database folder without a table file ends on the choosing face, with
// the message that names it: no support file was made.
TEST(RunFaces, ADatabaseWithoutTableFilesEndsOnTheChoosingFace) {
  TestFolder folder;
  folder.WriteIni("Empty");
  folder.MakeFolder("Empty");
  RecordingFaces faces;
  EXPECT_EQ(fardel::RunSupportFile(folder.Path(), {}, faces, fardel::NativePlatform()).outcome,
            RunOutcome::kNoTableFiles);
  faces.ShowRunEnd();
  EXPECT_EQ(faces.calls, (std::vector<std::string>{"end face", "message"}));
  EXPECT_EQ(faces.end_faces, std::vector<std::optional<RunOutcome>>{RunOutcome::kNoTableFiles});
  ASSERT_EQ(faces.messages.size(), 1u);
  EXPECT_EQ(faces.messages[0].text, std::string(kNoTableFilesHead) + "\n\n" +
                                        folder.Path("Empty") + "\n\n" + kNoTableFilesStep);
}

// The bar stands at the share of the listed bytes read, from empty to full,
// and no further when the files grew since they were listed.
TEST(RunFaces, ProgressFollowsTheBytesReadOfTheTotal) {
  const struct {
    uint64_t read, total;
    int position;
  } cases[] = {
      {0, 1000, 0},
      {1, 1000, 1},
      {999, 1000, 999},
      {1000, 1000, fardel::kProgressSteps},
      {2500, 1000, fardel::kProgressSteps},  // grew since it was listed
      {0, 0, 0},                             // nothing to read
      {uint64_t{3} << 40, uint64_t{4} << 40, 750},
      {(uint64_t{1} << 50) - 1, uint64_t{1} << 50, 999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.read) + " of " + std::to_string(c.total));
    EXPECT_EQ(fardel::ProgressPosition(c.read, c.total), c.position);
  }
}

}  // namespace
}  // namespace fardel_test
