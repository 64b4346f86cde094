// The VCL's Controls unit: the control every other one is made from, and the
// control that holds others.
//
// Every control is a real child window whose window text is its caption, and
// whose window class is named after the control's class, as in the VCL. All
// of them share one window procedure, which hands each message to the
// control's HandleMessage. Event handlers are plain member-function pointers
// of the form.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vcl {

class TForm;
class TControl;

// Cursor numbers of the VCL.
constexpr int crDefault = 0;
constexpr int crHourGlass = -11;

enum class TAlignment { taLeftJustify, taCenter };

struct TFont {
  std::string name = "MS Sans Serif";
  int height = -11;
  bool bold = false;
};

using TNotifyEvent = void (TForm::*)(TControl* sender);

class TControl {
 public:
  TControl(TForm* form, TControl* parent, const char* class_name, const char* name);
  virtual ~TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  void SetBounds(int left, int top, int width, int height);
  virtual void SetCaption(const std::string& caption);
  void SetVisible(bool visible);
  bool Visible() const { return visible_; }
  void SetFont(const TFont& font);
  void SetTabOrder(int order) { tab_order_ = order; }
  void Refresh();  // repaint now, with everything on it

  HWND Handle() const { return handle_; }
  int TabOrder() const { return tab_order_; }
  virtual bool CanFocus() const { return false; }

  TNotifyEvent OnClick = nullptr;

  // Creates the window; called once the control's settings are made.
  void CreateHandle();
  // A notification (WM_COMMAND code) from this control's own window.
  virtual void Notify(WORD code);
  // The window procedure of every control and form.
  static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);

 protected:
  virtual DWORD Style() const { return WS_CHILD | WS_CLIPSIBLINGS; }
  // Graphic controls (labels) lie beneath the windowed ones of their parent,
  // as the VCL paints them on the parent before its windowed controls.
  virtual bool IsGraphic() const { return false; }
  virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  // Fits the window to the control's bounds and content.
  virtual void AdjustBounds() {}
  // Hands the control's settings to its window, once it is made.
  virtual void HandleCreated() {}
  LRESULT CallDefault(UINT msg, WPARAM wp, LPARAM lp);
  void Fire(TNotifyEvent event);

  TForm* form_;
  TControl* parent_;
  std::string class_name_;
  std::string name_;
  std::string caption_;
  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  int tab_order_ = -1;
  WNDPROC base_proc_ = nullptr;

 private:
  void PlaceInZOrder();
};

// A control that holds other controls.
class TWinContainer : public TControl {
 public:
  using TControl::TControl;
  std::vector<TControl*> children;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
};

}  // namespace vcl
