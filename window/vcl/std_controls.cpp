// Labels, buttons and panels. Labels and buttons are the system's static and
// button controls under the VCL's class names; labels and panels paint
// themselves.
#include "std_controls.h"

#include <string>

#include "internal.h"

namespace vcl {

using internal::RegisterWindowClass;

// --- panels ----------------------------------------------------------------------

TPanel::TPanel(TForm* form, TControl* parent, const char* name)
    : TWinContainer(form, parent, "TPanel", name) {
  RegisterWindowClass("TPanel", WindowProc);
}

LRESULT TPanel::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle_, &ps);
    RECT rect;
    GetClientRect(handle_, &rect);
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &rect, BDR_RAISEDOUTER, BF_RECT);
    EndPaint(handle_, &ps);
    return 0;
  }
  return TWinContainer::HandleMessage(msg, wp, lp);
}

// --- labels and buttons ------------------------------------------------------

TLabel::TLabel(TForm* form, TControl* parent, const char* name)
    : TControl(form, parent, "TLabel", name) {
  // The system's static control gives the clicks; the label paints itself.
  RegisterWindowClass("TLabel", WindowProc, "STATIC");
}

UINT TLabel::DrawFlags() const {
  UINT flags = DT_NOPREFIX | DT_EXPANDTABS | (WordWrap ? DT_WORDBREAK : DT_SINGLELINE);
  if (Alignment == TAlignment::taCenter) flags |= DT_CENTER;
  if (PathEllipsis) flags |= DT_PATH_ELLIPSIS;
  return flags;
}

void TLabel::SetCaption(const std::string& caption) {
  text_ = internal::WideName(caption);
  TControl::SetCaption(caption);
}

void TLabel::SetCaption(const std::wstring& caption) {
  text_ = caption;
  std::string narrow;
  internal::NarrowName(caption, &narrow);
  TControl::SetCaption(narrow);
}

namespace {

int TextWidth(HDC dc, const std::wstring& text) {
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

}  // namespace

// A path that does not fit loses its middle: whole folder names first (the
// path ellipsis of DrawText), and when its last name alone is too long,
// characters from the middle, so that its end stays in sight.
std::wstring TLabel::Shown(HDC dc) const {
  if (!PathEllipsis) return text_;
  RECT rect;
  GetClientRect(handle_, &rect);
  const std::wstring last = text_.substr(text_.rfind(L'\\') + 1);
  if (TextWidth(dc, L"...\\" + last) <= rect.right) return text_;
  std::wstring head = text_.substr(0, text_.size() / 2);
  std::wstring tail = text_.substr(text_.size() / 2);
  while (!head.empty() && TextWidth(dc, head + L"..." + tail) > rect.right) {
    head.pop_back();
    if (tail.size() > 1 && TextWidth(dc, head + L"..." + tail) > rect.right) tail.erase(0, 1);
  }
  return head + L"..." + tail;
}

void TLabel::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(handle_, &ps);
  // The parent chooses the colours, as for its static controls.
  auto* brush = reinterpret_cast<HBRUSH>(SendMessageA(GetParent(handle_), WM_CTLCOLORSTATIC,
                                                      reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(handle_)));
  RECT rect;
  GetClientRect(handle_, &rect);
  FillRect(dc, &rect, brush);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(handle_, WM_GETFONT, 0, 0)));
  DrawTextW(dc, Shown(dc).c_str(), -1, &rect, DrawFlags());
  SelectObject(dc, old);
  EndPaint(handle_, &ps);
}

LRESULT TLabel::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return TRUE;  // the paint fills the whole label
    case WM_SETTEXT: {
      // Kept from the static control, which would paint the text its own way.
      const LRESULT result = DefWindowProcA(handle_, msg, wp, lp);
      InvalidateRect(handle_, nullptr, FALSE);
      return result;
    }
  }
  return TControl::HandleMessage(msg, wp, lp);
}

// As in the VCL: a label that sizes itself keeps its left and top and takes
// the width and height of its caption; a word-wrapped one keeps its width.
void TLabel::AdjustBounds() {
  if (!AutoSize || text_.empty()) return;
  HDC dc = GetDC(handle_);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(handle_, WM_GETFONT, 0, 0)));
  RECT rect = {0, 0, WordWrap ? width_ : 0, 0};
  DrawTextW(dc, text_.c_str(), -1, &rect, DrawFlags() | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(handle_, dc);
  width_ = WordWrap ? width_ : static_cast<int>(rect.right);
  height_ = static_cast<int>(rect.bottom);
  MoveWindow(handle_, left_, top_, width_, height_, TRUE);
}

void TLabel::Notify(WORD code) {
  if (code == STN_CLICKED) Fire(OnClick);
}

TButton::TButton(TForm* form, TControl* parent, const char* name)
    : TControl(form, parent, "TButton", name) {
  RegisterWindowClass("TButton", WindowProc, "BUTTON");
}

LRESULT TButton::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
      // Space the system's button handles itself.
      if (wp == VK_RETURN) {
        Fire(OnClick);
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      SendMessageA(handle_, BM_SETSTYLE, msg == WM_SETFOCUS ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
      break;
  }
  return TControl::HandleMessage(msg, wp, lp);
}

void TButton::Notify(WORD code) {
  if (code == BN_CLICKED) Fire(OnClick);
}

}  // namespace vcl
