// The window's faces as a support file run's events call for them: the form
// shows them, and the tests record them. Portable, so that the tests of the
// run see the faces on every platform.
#pragma once

#include <string>

#include "run_events.h"

namespace fardel {

// The title of the window's message boxes.
constexpr const char kMessageCaption[] = "Support File Create";

// The screen's cursors, by the VCL's numbers (crDefault, crHourGlass).
constexpr int kCursorDefault = 0;
constexpr int kCursorBusy = -11;

// Turns the events into the operations on the window, which the form
// carries out; one run at a time.
class RunFaces : public RunEvents {
 public:
  void PackingStarted(const std::string& chosen_folder) override;
  void TableStarted(size_t index, const char* description) override;
  void RunEnded(const RunReport& report, const std::string& message) override;

 protected:
  // A modal message box with a single OK button.
  virtual void ShowMessage(const char* text, const char* caption) = 0;
  virtual void SetDoneDirCaption(const char* text) = 0;
  virtual void SetDonePanelVisible(bool visible) = 0;
  virtual void SetPackPanelVisible(bool visible) = 0;
  virtual void SetDBNameCaption(const char* text) = 0;
  // Repaints the compressing face at once, so the new description shows
  // before the table is packed.
  virtual void RefreshPackPanel() = 0;
  virtual void SetAppCursor(int cursor) = 0;

 private:
  bool packing_ = false;  // from PackingStarted to RunEnded
};

}  // namespace fardel
