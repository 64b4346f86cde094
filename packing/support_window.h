// What the support file run and the table packer do to the window.
//
// The main form implements this for the graphical program; the console tool
// implements it on the terminal.
#pragma once

namespace fardel {

constexpr int kCursorDefault = 0;
constexpr int kCursorBusy = -11;

class SupportWindow {
 public:
  virtual ~SupportWindow() = default;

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
};

}  // namespace fardel
