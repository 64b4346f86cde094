// The VCL's StdCtrls and ExtCtrls units, as far as the form uses them:
// labels, buttons and panels.
#pragma once

#include <string>

#include "controls.h"

namespace vcl {

class TPanel : public TWinContainer {
 public:
  TPanel(TForm* form, TControl* parent, const char* name);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
};

// Painted as the VCL paints a label: its caption in its font, on one line
// unless it wraps words; a path that does not fit may lose its middle.
class TLabel : public TControl {
 public:
  TLabel(TForm* form, TControl* parent, const char* name);
  void SetCaption(const std::string& caption) override;
  // A caption that may have letters the code page for non-Unicode programs
  // lacks: painted in them, while its window text has "?" in their place.
  void SetCaption(const std::wstring& caption);
  TAlignment Alignment = TAlignment::taLeftJustify;
  bool WordWrap = false;
  bool PathEllipsis = false;  // shorten a path in the middle when it does not fit
  bool AutoSize = true;       // fit the label to its caption in its font

 protected:
  DWORD Style() const override { return TControl::Style() | SS_NOTIFY; }
  bool IsGraphic() const override { return true; }
  void AdjustBounds() override;
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void Notify(WORD code) override;

 private:
  UINT DrawFlags() const;
  std::wstring Shown(HDC dc) const;
  void Paint();

  std::wstring text_;  // the caption as painted
};

// Enter or Space presses a focused button; the focused one is drawn as the
// default button.
class TButton : public TControl {
 public:
  TButton(TForm* form, TControl* parent, const char* name);
  bool CanFocus() const override { return true; }

 protected:
  DWORD Style() const override { return TControl::Style() | WS_TABSTOP | BS_PUSHBUTTON; }
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void Notify(WORD code) override;
};

}  // namespace vcl
