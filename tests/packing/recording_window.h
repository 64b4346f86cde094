// A support window that records what the run does to it.
#pragma once

#include <string>
#include <vector>

#include "support_window.h"

namespace fardel_test {

struct Message {
  std::string text;
  std::string caption;
};

class RecordingWindow final : public fardel::SupportWindow {
 public:
  void ShowMessage(const char* text, const char* caption) override;
  void SetDoneDirCaption(const char* text) override;
  void SetDonePanelVisible(bool visible) override;
  void SetPackPanelVisible(bool visible) override;
  void SetDBNameCaption(const char* text) override;
  void RefreshPackPanel() override;
  void SetAppCursor(int cursor) override;

  std::vector<Message> messages;
  std::vector<std::string> descriptions;  // DBName captions, in order
  int refreshes = 0;
  std::string done_dir;
  bool done_visible = false;
  bool pack_visible = false;
  int cursor = fardel::kCursorDefault;
  std::vector<std::string> calls;  // every operation, in order
};

}  // namespace fardel_test
