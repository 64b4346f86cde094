// The window's faces as the form's own mapping turns a run's events into
// them, recorded.
#pragma once

#include <string>
#include <vector>

#include "platform.h"
#include "run_faces.h"
#include "support_run.h"
#include "test_folder.h"

namespace fardel_test {

struct Message {
  std::string text;
  std::string caption;
};

// A test may extend it to watch the events as well.
class RecordingWindow : public fardel::RunFaces {
 public:
  std::vector<Message> messages;
  std::vector<std::string> descriptions;  // DBName captions, in order
  int refreshes = 0;
  std::string done_dir;
  bool done_visible = false;
  bool pack_visible = false;
  int cursor = fardel::kCursorDefault;
  std::vector<std::string> calls;  // every operation, in order

 protected:
  void ShowMessage(const char* text, const char* caption) override;
  void SetDoneDirCaption(const char* text) override;
  void SetDonePanelVisible(bool visible) override;
  void SetPackPanelVisible(bool visible) override;
  void SetDBNameCaption(const char* text) override;
  void RefreshPackPanel() override;
  void SetAppCursor(int cursor) override;
};

// Runs the packer on the folder as the window does, with one job.
fardel::RunReport RunIn(const TestFolder& folder, RecordingWindow& window,
                        fardel::Platform& platform = fardel::NativePlatform());

}  // namespace fardel_test
