// The window's faces as a support file run's events call for them: the form
// shows them, and the window's tests record them. Portable, so that those
// tests run on every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "run_events.h"

namespace fardel {

// The title of the window's message boxes.
constexpr const char kMessageCaption[] = "Support File Create";

// The progress bar's steps from empty to full.
constexpr int kProgressSteps = 1000;
// Where the bar stands when read bytes of the table files' total have been
// read: a file that grew since it was listed fills it no further than full.
int ProgressPosition(uint64_t read, uint64_t total);

// Turns the events into the operations on the window, which the form
// carries out; one run at a time. The run's end is shown once the run has
// returned (ShowRunEnd), however it returned: an exception may stop a run
// before it tells its end.
class RunFaces : public RunEvents {
 public:
  void PackingStarted(const std::string& chosen_folder) override;
  void TablesListed(const TableListing& tables, const BytesRead& read) override;
  void TableStarted(size_t index, const char* description) override;
  // zlib's own diagnostic for a file it failed on goes to standard error,
  // which a program with a window has nowhere.
  void FileMissing(const MissingFile& file) override;
  void RunEnded(const RunReport& report) override;

  // Once the run has returned, on the window's thread: the face of the
  // outcome the run told (none when it told no end), then the message it
  // told, if any.
  void ShowRunEnd();

 protected:
  // Called on the run's thread, from the events.
  virtual void SetDoneDirCaption(const char* text) = 0;
  virtual void SetPackPanelVisible(bool visible) = 0;
  virtual void SetDBNameCaption(const char* text) = 0;
  // Repaints the compressing face at once, so the new description shows
  // before the table is packed.
  virtual void RefreshPackPanel() = 0;
  virtual void ShowBusyCursor() = 0;
  // The progress bar starts empty and follows read, which counts from now
  // on, against total.
  virtual void StartProgress(uint64_t total, const BytesRead& read) = 0;

  // Called on the window's thread, from ShowRunEnd.
  // The face a run's end leaves: the completion face for an outcome that
  // made the support file, the choosing face for any other or for none; the
  // busy cursor gone, the focus on the face's button.
  virtual void ShowEndFace(std::optional<RunOutcome> outcome) = 0;
  // A modal message box with a single OK button.
  virtual void ShowMessage(const char* text, const char* caption) = 0;

 private:
  struct Ending {
    RunOutcome outcome;
    std::string message;
  };
  // What RunEnded told, and the message the window words for it, kept for
  // ShowRunEnd: written on the run's thread,
  // read on the window's once the run has returned.
  std::optional<Ending> ending_;
};

}  // namespace fardel
