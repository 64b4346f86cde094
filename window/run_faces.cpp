#include "run_faces.h"

namespace fardel {

// The folder is written on the completion face while it is still hidden.
void RunFaces::PackingStarted(const std::string& chosen_folder) {
  packing_ = true;
  SetDoneDirCaption(chosen_folder.c_str());
  SetAppCursor(kCursorBusy);
}

void RunFaces::TableStarted(size_t, const char* description) {
  SetPackPanelVisible(true);
  SetDBNameCaption(description);
  RefreshPackPanel();
}

// A completed run shows the completion face, an abandoned one goes back to
// choosing, both before the message; a run refused before packing shows the
// message alone.
void RunFaces::RunEnded(const RunReport& report, const std::string& message) {
  if (MadeSupportFile(report.outcome)) SetDonePanelVisible(true);
  if (packing_) {
    SetPackPanelVisible(false);
    SetAppCursor(kCursorDefault);
  }
  packing_ = false;
  if (!message.empty()) ShowMessage(message.c_str(), kMessageCaption);
}

}  // namespace fardel
