#include "recording_window.h"

namespace fardel_test {

// Each override stores its argument in a public field and appends a short tag to calls, so a test
// can check both the window's final state and the exact order of operations.
void RecordingWindow::ShowMessage(const char* text, const char* caption) {
  messages.push_back({text, caption});
  calls.push_back("message");
}

void RecordingWindow::SetDoneDirCaption(const char* text) {
  done_dir = text;
  calls.push_back("donedir");
}

void RecordingWindow::SetDonePanelVisible(bool visible) {
  done_visible = visible;
  calls.push_back(visible ? "done+" : "done-");
}

void RecordingWindow::SetPackPanelVisible(bool visible) {
  pack_visible = visible;
  calls.push_back(visible ? "pack+" : "pack-");
}

void RecordingWindow::SetDBNameCaption(const char* text) {
  descriptions.push_back(text);
  calls.push_back("dbname");
}

void RecordingWindow::RefreshPackPanel() {
  ++refreshes;
  calls.push_back("refresh");
}

void RecordingWindow::SetAppCursor(int value) {
  cursor = value;
  // The tag carries the value, so a cursor change and its restore appear as separate entries.
  calls.push_back("cursor" + std::to_string(value));
}

// The empty braces pass default-constructed run options.
fardel::RunReport RunIn(const TestFolder& folder, RecordingWindow& window,
                        fardel::Platform& platform) {
  return fardel::RunSupportFile(folder.Path(), {}, window, platform);
}

}  // namespace fardel_test
