/*
 * Builds the control framework on plain Win32 windows. Each control registers or reuses a window
 * class. CreateHandle then creates its window, and after it its children in list order. Every
 * message passes through the shared WindowProc, which finds the object from the window's user data
 * and runs its HandleMessage inside Guarded. Containers send WM_COMMAND and WM_DRAWITEM back to
 * the child that raised them, as Notify calls or kDrawItemMessage. The application's own window
 * runs the loop, carries TThread's calls from the worker, and minimises with the main form. The
 * folder list and the drive chooser keep each other in step through SetDirectory and ShowDrive,
 * and share the process's current directory.
 */
#include "vcl.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "win32_error.h"

namespace vcl {

// Made before main runs; Initialize has to be called before any form creates its window.
TApplication* Application = new TApplication;
TScreen* Screen = new TScreen;

namespace {

// Messages of the application window.
constexpr UINT kSynchronizeMessage = WM_APP + 1;        // lp: the call to run
constexpr UINT kThreadTerminatedMessage = WM_APP + 2;  // lp: the TThread
// An owner-drawn control's WM_DRAWITEM, handed back to it by its parent.
constexpr UINT kDrawItemMessage = WM_APP + WM_DRAWITEM;

// The control whose window is being created, until its window procedure
// has seen its first message.
TControl* g_creating = nullptr;

// A function-local static, so the map exists when the first constructor registers a class,
// whatever order static objects start in. It maps our class name to the system class's procedure;
// RegisterWindowClass fills it and CreateHandle reads it.
std::map<std::string, WNDPROC>& BaseProcs() {
  static std::map<std::string, WNDPROC> procs;
  return procs;
}

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// Null for a window whose user data was never set.
TControl* ControlOf(HWND hwnd) {
  return reinterpret_cast<TControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// A new window's first messages, sent from inside CreateWindowExA, find no user data. g_creating
// then names their control and is stored, so every later message finds it through ControlOf.
TControl* Attach(HWND hwnd) {
  TControl* control = ControlOf(hwnd);
  if (!control && g_creating) {
    control = g_creating;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  }
  return control;
}

// Must run before any other API call replaces the thread's last error code.
std::string LastErrorText() { return fardel::Win32ErrorText(GetLastError()); }

// A window class of the given name: a plain window of the button face
// colour, or, given a base, a system control class under our own name.
void RegisterWindowClass(const char* name, WNDPROC proc, const char* base = nullptr) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  // A name that is already registered is kept as it is, so each constructor can call this. A later
  // call's proc and base are then ignored.
  if (GetClassInfoExA(Instance(), name, &wc)) return;
  if (base) {
    // The null instance looks up the system's classes. The class's own procedure is kept so that
    // CallDefault can pass it the messages the control does not handle.
    if (!GetClassInfoExA(nullptr, base, &wc))
      throw std::runtime_error(std::string("There is no window class ") + base);
    BaseProcs()[name] = wc.lpfnWndProc;
    wc.cbSize = sizeof wc;
    // The copy is registered for this module only, without the global-class style.
    wc.style &= ~CS_GLOBALCLASS;
  } else {
    // CS_DBLCLKS gives forms and panels double-click messages.
    wc.style = CS_DBLCLKS;
    wc.hIcon = LoadIconA(Instance(), "MAINICON");
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // A system colour index plus one, as a class background colour is given.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  }
  wc.lpfnWndProc = proc;
  wc.hInstance = Instance();
  wc.lpszClassName = name;
  // Throws into the constructor that called it.
  if (!RegisterClassExA(&wc))
    throw std::runtime_error(std::string("Cannot register the window class ") + name + ": " +
                             LastErrorText());
}

// The VCL's backstop: an exception that escapes a window procedure is shown
// and the window stays open. Nothing may unwind into the system's code that
// called the procedure.
template <class Handler>
LRESULT Guarded(Handler handle) {
  try {
    return handle();
  } catch (...) {
    // HandleException is wrapped too, so nothing at all leaves a window procedure.
    try {
      Application->HandleException();
    } catch (...) {
    }
    // Zero is the message's result, whatever the message would normally return.
    return 0;
  }
}

// Each call makes a new GDI font, which the caller owns and deletes.
HFONT MakeFont(const TFont& font) {
  return CreateFontA(font.height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, font.name.c_str());
}

HCURSOR CursorHandle(int cursor) {
  LPCSTR id = reinterpret_cast<LPCSTR>(IDC_ARROW);
  if (cursor == crHourGlass) id = reinterpret_cast<LPCSTR>(IDC_WAIT);
  return LoadCursorA(nullptr, id);
}

// True when the screen cursor replaces the class cursor; with crDefault, WM_SETCURSOR is left to
// the control.
bool SetCursorForScreen() {
  if (Screen->Cursor() == crDefault) return false;
  ::SetCursor(CursorHandle(Screen->Cursor()));
  return true;
}

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded([&] {
    return Application->Handle() == hwnd ? Application->HandleMessage(msg, wp, lp)
                                         : DefWindowProcA(hwnd, msg, wp, lp);
  });
}

bool Contains(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// Whether a visible panel laid over the control hides all of it.
bool Covered(const TWinContainer& container, const TControl* control) {
  RECT own, over;
  GetWindowRect(control->Handle(), &own);
  auto above = std::find(container.children.begin(), container.children.end(), control);
  for (++above; above != container.children.end(); ++above) {
    if (!dynamic_cast<const TWinContainer*>(*above) || !IsWindowVisible((*above)->Handle()))
      continue;
    GetWindowRect((*above)->Handle(), &over);
    if (Contains(over, own)) return true;
  }
  return false;
}

}  // namespace

// --- TControl --------------------------------------------------------------

TControl::TControl(TForm* form, TControl* parent, const char* class_name, const char* name)
    : form_(form), parent_(parent), class_name_(class_name), name_(name) {
  // Being added here makes creation order both the default z-order and the tie-break of tab order.
  // Only container parents collect children, and CreateHandle creates no others.
  if (auto* container = dynamic_cast<TWinContainer*>(parent))
    container->children.push_back(this);
}

// Before the window exists the bounds are only stored for CreateHandle. Afterwards AdjustBounds
// may change the width and height again, as an autosized label does.
void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left, top_ = top, width_ = width, height_ = height;
  if (!handle_) return;
  MoveWindow(handle_, left, top, width, height, TRUE);
  AdjustBounds();
}

// Before the window exists the caption is only stored; CreateHandle passes it as the window text.
void TControl::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (handle_) {
    SetWindowTextA(handle_, caption.c_str());
    AdjustBounds();
  }
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  if (handle_) ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}

// The previous font is deleted before the new one is made, since the control owns font_.
void TControl::SetFont(const TFont& font) {
  if (font_) DeleteObject(font_);
  font_ = MakeFont(font);
  if (handle_) SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

// Repaints the control and all its child windows now, not at the next WM_PAINT.
void TControl::Refresh() {
  RedrawWindow(handle_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// base_proc_ has to be set before CreateWindowExA, because messages sent during creation already
// reach CallDefault.
void TControl::CreateHandle() {
  auto base = BaseProcs().find(class_name_);
  if (base != BaseProcs().end()) base_proc_ = base->second;
  // A control with no parent (a form) gets the application window as its owner.
  HWND parent = parent_ ? parent_->handle_ : Application->Handle();
  // Set only for this one call, so Attach can hand the first messages to this object. Children are
  // created after it is cleared, each setting it again for itself.
  g_creating = this;
  handle_ = CreateWindowExA(0, class_name_.c_str(), caption_.c_str(), Style(), left_, top_,
                            width_, height_, parent, nullptr, Instance(), nullptr);
  g_creating = nullptr;
  if (!handle_) throw std::runtime_error("Cannot create the window " + name_ + ": " + LastErrorText());
  // Controls use the nearest font up their chain of parents.
  const TControl* with_font = this;
  while (with_font && !with_font->font_) with_font = with_font->parent_;
  // A control without a font of its own takes the nearest ancestor's; with none anywhere it keeps
  // the system font. FALSE: the new window is not redrawn.
  if (with_font)
    SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(with_font->font_), FALSE);
  // Runs after the font is set, since a label's autosize measures its text in that font.
  AdjustBounds();
  PlaceInZOrder();
  // Children are created after their parent so that its handle exists for them.
  if (auto* container = dynamic_cast<TWinContainer*>(this))
    for (TControl* child : container->children) child->CreateHandle();
  // Shown without activation. A form has no parent and stays hidden until Show.
  if (visible_ && parent_) ShowWindow(handle_, SW_SHOWNA);
}

// Later controls lie over earlier ones of their kind, and graphic ones
// beneath every windowed one.
void TControl::PlaceInZOrder() {
  // Forms, and controls whose parent is not a container, keep the system's placement.
  auto* container = dynamic_cast<TWinContainer*>(parent_);
  if (!container) return;
  // A windowed control goes on top, over every sibling made before it.
  HWND after = HWND_TOP;
  if (IsGraphic()) {
    // Just beneath the lowest windowed sibling, the one made first.
    after = nullptr;
    // children is in creation order, so the first windowed sibling with a handle is the lowest
    // one. A label made after windowed W1 and W2 goes just beneath W1, so beneath both.
    for (const TControl* sibling : container->children)
      if (sibling != this && !sibling->IsGraphic() && sibling->handle_) {
        after = sibling->handle_;
        break;
      }
    if (!after) return;  // made last, so over the earlier labels already
  }
  // Only the z-order changes; SWP_NOACTIVATE leaves activation where it was.
  SetWindowPos(handle_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// By default notifications are ignored.
void TControl::Notify(WORD) {}

void TControl::Fire(TNotifyEvent event) {
  // Calls the form's member function with this control as sender; a null event does nothing.
  if (event) (form_->*event)(this);
}

// Classes built on a system control go to that control's procedure; plain classes go to
// DefWindowProcA.
LRESULT TControl::CallDefault(UINT msg, WPARAM wp, LPARAM lp) {
  return base_proc_ ? CallWindowProcA(base_proc_, handle_, msg, wp, lp)
                    : DefWindowProcA(handle_, msg, wp, lp);
}

LRESULT TControl::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // While a screen cursor is set, every control shows it and its class cursor is not applied.
  if (msg == WM_SETCURSOR && SetCursorForScreen()) return TRUE;
  // The focused control is remembered here so that RestoreFocus can give the focus back when the
  // form is activated again.
  if (msg == WM_SETFOCUS) form_->ActiveControl = this;
  return CallDefault(msg, wp, lp);
}

LRESULT CALLBACK TControl::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TControl* control = Attach(hwnd);
  // Messages with no control attached get the default handling: those sent before attachment, and
  // those for windows of our classes made outside CreateHandle.
  if (!control) return DefWindowProcA(hwnd, msg, wp, lp);
  // handle_ is set on the first message, before CreateWindowExA returns, so HandleMessage may use
  // it during creation.
  if (!control->handle_) control->handle_ = hwnd;
  return Guarded([&] { return control->HandleMessage(msg, wp, lp); });
}

// --- containers: forms and panels ------------------------------------------

LRESULT TWinContainer::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // lp is the window of the control that sent the notification. Commands with lp 0, from menus
    // or accelerators, are dropped. Either way the container returns 0 without default handling.
    case WM_COMMAND:
      // Notifications go to the control that sent them.
      if (lp)
        if (TControl* child = ControlOf(reinterpret_cast<HWND>(lp))) child->Notify(HIWORD(wp));
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      // The parent gets the owner-drawn child's WM_DRAWITEM. Handing it back as kDrawItemMessage
      // lets the child draw itself; an unknown child gets FALSE.
      if (TControl* child = ControlOf(item->hwndItem))
        return SendMessageA(child->Handle(), kDrawItemMessage, wp, lp);
      return FALSE;
    }
    // Static controls and TLabel::Paint, which sends this to its parent, get button-face colours
    // and the matching system brush.
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wp);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
  }
  return TControl::HandleMessage(msg, wp, lp);
}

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
  // DT_NOPREFIX prints an ampersand as it is, instead of underlining the next letter.
  UINT flags = DT_NOPREFIX | DT_EXPANDTABS | (WordWrap ? DT_WORDBREAK : DT_SINGLELINE);
  if (Alignment == TAlignment::taCenter) flags |= DT_CENTER;
  if (PathEllipsis) flags |= DT_PATH_ELLIPSIS;
  return flags;
}

namespace {

// The text's width in pixels, in the font selected into the device context.
int TextWidth(HDC dc, const std::string& text) {
  SIZE size = {};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

}  // namespace

// A path that does not fit loses its middle: whole folder names first (the
// path ellipsis of DrawText), and when its last name alone is too long,
// characters from the middle, so that its end stays in sight.
std::string TLabel::Shown(HDC dc) const {
  // Without PathEllipsis the whole caption is drawn, clipped by DrawText where it does not fit.
  if (!PathEllipsis) return caption_;
  RECT rect;
  GetClientRect(handle_, &rect);
  // When there is no backslash, rfind gives npos and npos + 1 is 0, so the whole caption is its
  // last name.
  const std::string last = caption_.substr(caption_.rfind('\\') + 1);
  // When "...\" and the last name fit, DrawText's path ellipsis can shorten by whole folders, and
  // the caption goes unchanged.
  if (TextWidth(dc, "...\\" + last) <= rect.right) return caption_;
  // Otherwise the caption is split in the middle and trimmed. Each round drops the head's last
  // character, then the tail's first if it is still too wide, keeping at least one tail character.
  // Example: "abcdefgh" splits into "abcd" and "efgh". If "abc...efgh" is still too wide, the
  // round ends with "abc...fgh".
  std::string head = caption_.substr(0, caption_.size() / 2);
  std::string tail = caption_.substr(caption_.size() / 2);
  // An empty head ends the loop even while the text is still too wide.
  while (!head.empty() && TextWidth(dc, head + "..." + tail) > rect.right) {
    head.pop_back();
    if (tail.size() > 1 && TextWidth(dc, head + "..." + tail) > rect.right) tail.erase(0, 1);
  }
  return head + "..." + tail;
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
  // The brush is the one the parent returned for WM_CTLCOLORSTATIC; it is not deleted here.
  FillRect(dc, &rect, brush);
  // Transparent text, so the characters do not paint their own background over the fill.
  SetBkMode(dc, TRANSPARENT);
  // WM_GETFONT gives the control's font; a null result selects nothing.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(handle_, WM_GETFONT, 0, 0)));
  DrawTextA(dc, Shown(dc).c_str(), -1, &rect, DrawFlags());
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
      // FALSE: no erase is needed, because Paint fills the whole label.
      InvalidateRect(handle_, nullptr, FALSE);
      return result;
    }
  }
  return TControl::HandleMessage(msg, wp, lp);
}

// As in the VCL: a label that sizes itself keeps its left and top and takes
// the width and height of its caption; a word-wrapped one keeps its width.
void TLabel::AdjustBounds() {
  // With AutoSize off or an empty caption, the label keeps the size it was given.
  if (!AutoSize || caption_.empty()) return;
  HDC dc = GetDC(handle_);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(handle_, WM_GETFONT, 0, 0)));
  // With width 0 and DT_SINGLELINE, DT_CALCRECT widens the rectangle to fit the text. With word
  // wrap the width stays and only the height is measured.
  RECT rect = {0, 0, WordWrap ? width_ : 0, 0};
  DrawTextA(dc, caption_.c_str(), -1, &rect, DrawFlags() | DT_CALCRECT);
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
      // BM_SETSTYLE switches the default-button frame on while the button has the focus; TRUE
      // redraws it.
      SendMessageA(handle_, BM_SETSTYLE, msg == WM_SETFOCUS ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
      break;
  }
  return TControl::HandleMessage(msg, wp, lp);
}

void TButton::Notify(WORD code) {
  if (code == BN_CLICKED) Fire(OnClick);
}

// --- the form ------------------------------------------------------------------

TForm::TForm(const char* class_name, const char* name)
    : TWinContainer(this, nullptr, class_name, name) {
  RegisterWindowClass(class_name, WindowProc);
}

TForm::~TForm() {
  if (handle_) DestroyWindow(handle_);
}

DWORD TForm::Style() const {
  return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
}

void TForm::Show() {
  ShowWindow(handle_, SW_SHOWNORMAL);
  UpdateWindow(handle_);
  // Showing the form activates it, and WM_ACTIVATE may already have focused a control.
  if (!IsChild(handle_, GetFocus())) RestoreFocus();
}

void TForm::Close() {
  if (!CloseQuery()) return;
  if (this == Application->MainForm()) Application->Terminate();
  else ShowWindow(handle_, SW_HIDE);
}

// Visible, enabled and not hidden under a panel, in VCL tab order.
std::vector<TControl*> TForm::TabStops() {
  std::vector<TControl*> stops;
  CollectTabStops(this, &stops);
  return stops;
}

void TForm::CollectTabStops(TWinContainer* container, std::vector<TControl*>* stops) {
  std::vector<TControl*> ordered = container->children;
  // Stable, so equal tab orders keep creation order.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (TControl* child : ordered) {
    if (!IsWindowVisible(child->Handle()) || !IsWindowEnabled(child->Handle()) ||
        Covered(*container, child))
      continue;
    if (auto* inner = dynamic_cast<TWinContainer*>(child)) CollectTabStops(inner, stops);
    else if (child->CanFocus()) stops->push_back(child);
  }
}

void TForm::SelectNext(bool forward) {
  const std::vector<TControl*> stops = TabStops();
  if (stops.empty()) return;
  const HWND focus = GetFocus();
  size_t at = stops.size();
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i]->Handle() == focus || IsChild(stops[i]->Handle(), focus)) at = i;
  size_t next;
  // Without a focused stop, the first or last stop is chosen; otherwise the index wraps modulo the
  // number of stops.
  if (at == stops.size()) next = forward ? 0 : stops.size() - 1;
  else next = (at + (forward ? 1 : stops.size() - 1)) % stops.size();
  SetFocus(stops[next]->Handle());
}

void TForm::FocusControl(TControl* control) {
  ActiveControl = control;
  if (GetActiveWindow() == handle_) SetFocus(control->Handle());
}

// The focus goes back to the control that had it, if it can still take it,
// else to the first one in tab order.
void TForm::RestoreFocus() {
  const std::vector<TControl*> stops = TabStops();
  if (std::find(stops.begin(), stops.end(), ActiveControl) != stops.end())
    SetFocus(ActiveControl->Handle());
  else if (!stops.empty())
    SetFocus(stops.front()->Handle());
  else if (GetFocus() != handle_)
    SetFocus(handle_);
}

LRESULT TForm::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      Close();
      return 0;
    case WM_ACTIVATE:
      // A nonzero high word means activation while minimised; the focus is left as it is.
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) RestoreFocus();
      return 0;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_SYSCOMMAND:
      // The system's low four bits are masked off before SC_MINIMIZE is compared.
      if ((wp & 0xFFF0) == SC_MINIMIZE && this == Application->MainForm()) {
        Application->Minimize();
        return 0;
      }
      break;
  }
  return TWinContainer::HandleMessage(msg, wp, lp);
}

// --- application and screen -------------------------------------------------

void TApplication::Initialize() {
  RegisterWindowClass("TApplication", ApplicationProc);
  handle_ = CreateWindowExA(0, "TApplication", title_.c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                            0, 0, nullptr, nullptr, Instance(), nullptr);
  if (!handle_) throw std::runtime_error("Cannot create the application window: " + LastErrorText());
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (handle_) SetWindowTextA(handle_, title.c_str());
}

// The hidden application window carries the title on the task bar, hands
// the focus on to the main form and minimises and restores with it.
LRESULT TApplication::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETMINMAXINFO:
      // A zero minimum track size, so the window's zero size is not raised.
      reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {0, 0};
      return 0;
    case WM_SETFOCUS:
    case WM_ACTIVATE:
      if (main_form_ && IsWindowVisible(main_form_->Handle()))
        if (msg == WM_SETFOCUS || (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)))
          SetFocus(main_form_->Handle());
      return 0;
    case WM_SIZE:
      Resized(wp);
      return 0;
    case WM_CLOSE:
      if (main_form_) main_form_->Close();
      else Terminate();
      return 0;
    // The pointer is valid while the sending thread waits in SendMessageA.
    case kSynchronizeMessage:
      (*reinterpret_cast<const std::function<void()>*>(lp))();
      return 0;
    case kThreadTerminatedMessage:
      reinterpret_cast<TThread*>(lp)->Terminated();
      return 0;
  }
  return DefWindowProcA(handle_, msg, wp, lp);
}

// The main form hides while the application is minimised, and comes back
// when it is restored (from its task-bar button).
void TApplication::Resized(WPARAM how) {
  if (!main_form_) return;
  if (how == SIZE_MINIMIZED) {
    minimized_ = true;
    // The main form is hidden while the application window is minimised.
    ShowWindow(main_form_->Handle(), SW_HIDE);
  } else if (minimized_) {
    minimized_ = false;
    ShowWindow(main_form_->Handle(), SW_SHOW);
    SetForegroundWindow(main_form_->Handle());
  }
}

void TApplication::Minimize() {
  ShowWindow(handle_, SW_MINIMIZE);
}

void TApplication::Run() {
  ShowWindow(handle_, SW_SHOWNOACTIVATE);
  if (main_form_) main_form_->Show();
  MSG msg;
  // terminated_ stops the loop even while messages are queued after Terminate.
  while (!terminated_ && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (OnMessage && OnMessage(msg)) continue;
    const bool in_main_form = main_form_ && (msg.hwnd == main_form_->Handle() ||
                                             IsChild(main_form_->Handle(), msg.hwnd));
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && in_main_form) {
      // A negative GetKeyState means Shift is down, which moves the focus backward.
      main_form_->SelectNext(GetKeyState(VK_SHIFT) >= 0);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void TApplication::Terminate() {
  terminated_ = true;
  PostQuitMessage(0);
}

int TApplication::MessageBox(const char* text, const char* caption, UINT flags) {
  HWND owner = main_form_ ? main_form_->Handle() : handle_;
  return ::MessageBoxA(owner, text, caption, flags);
}

void TApplication::ShowException(const std::exception& e) {
  std::string text = e.what();
  if (!text.empty() && text.back() != '.') text += '.';
  MessageBox(text.c_str(), title_.c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException() {
  try {
    throw;
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(std::runtime_error("An unexpected error occurred"));
  }
}

void TScreen::SetCursor(int cursor) {
  cursor_ = cursor;
  ::SetCursor(CursorHandle(cursor));
}

// --- the worker thread ----------------------------------------------------------

TThread::TThread(std::function<void()> execute, std::function<void()> on_terminate)
    : on_terminate_(std::move(on_terminate)) {
  const HWND application = Application->Handle();
  // The work's exception is rethrown on the application's thread inside a Synchronize call, where
  // Guarded shows it. The finished message is posted whether or not the work threw.
  worker_ = std::thread([this, application, execute = std::move(execute)] {
    try {
      execute();
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      Synchronize([&] { std::rethrow_exception(error); });  // shown by the backstop
    }
    // The TThread has to exist until this message is handled, since Terminated joins the worker
    // there.
    PostMessageA(application, kThreadTerminatedMessage, 0, reinterpret_cast<LPARAM>(this));
  });
}

// Only reached with the work still running when the program ends abnormally.
TThread::~TThread() {
  if (worker_.joinable()) worker_.join();
}

void TThread::Synchronize(const std::function<void()>& call) {
  // Blocks the worker until the application's thread has run the call. Called from the
  // application's thread itself, SendMessageA calls the procedure directly.
  SendMessageA(Application->Handle(), kSynchronizeMessage, 0, reinterpret_cast<LPARAM>(&call));
}

void TThread::Terminated() {
  // The worker is joined before OnTerminate, which may delete this object. on_terminate_ is moved
  // into a local first so that the function outlives that deletion.
  worker_.join();
  const std::function<void()> on_terminate = std::move(on_terminate_);
  on_terminate();  // may delete this thread object
}

// --- the folder list and the drive chooser -------------------------------------

TDirectoryListBox::TDirectoryListBox(TForm* form, TControl* parent, const char* name)
    : TControl(form, parent, "TDirectoryListBox", name) {
  RegisterWindowClass("TDirectoryListBox", WindowProc, "LISTBOX");
}

DWORD TDirectoryListBox::Style() const {
  // Owner drawing sends WM_DRAWITEM to the parent, which hands it back as kDrawItemMessage.
  // LBS_HASSTRINGS keeps the texts for DrawLine to read with LB_GETTEXT. LBS_NOINTEGRALHEIGHT
  // keeps the height exactly as given.
  return TControl::Style() | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY |
         LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
}

bool TDirectoryListBox::SetDirectory(const std::string& path) {
  // A relative path is resolved against the current directory. When this fails, the list and
  // directory_ stay as they were.
  if (path.empty() || !SetCurrentDirectoryA(path.c_str())) return false;
  char current[MAX_PATH] = "";
  // Reading the directory back gives the full path as the system names it. A result of the buffer
  // size or more is the size the buffer would need, so the path did not fit.
  const DWORD length = GetCurrentDirectoryA(sizeof current, current);
  if (length == 0 || length >= sizeof current) return false;
  directory_ = current;
  Fill();
  // The list's window text names its folder, for screen readers and tests.
  SetWindowTextA(handle_, directory_.c_str());
  // directory_[0] is the drive letter, or a backslash for a network path, which ShowDrive matches
  // to no drive.
  if (DirLabel) DirLabel->SetCaption(directory_);
  if (DriveCombo) DriveCombo->ShowDrive(directory_[0]);
  return true;
}

// Ancestors first, then the current folder's subfolders, then the lines are put into the box.
void TDirectoryListBox::Fill() {
  lines_.clear();
  const int current = ListFolderAndAncestors();
  ListSubfolders(current);
  ShowLines(current);
}

// The root ("C:\" or "\\server\share") and each folder down to the current
// one, all open; returns the current one's line.
int TDirectoryListBox::ListFolderAndAncestors() {
  // A drive root such as "C:\" has three characters. For "\\srv\sh\a", the backslashes at 5 and 8
  // give root_end 8 and the root "\\srv\sh".
  size_t root_end = 3;
  if (directory_.compare(0, 2, "\\\\") == 0) {
    root_end = directory_.find('\\', directory_.find('\\', 2) + 1);
    if (root_end == std::string::npos) root_end = directory_.size();
  }
  lines_.push_back({directory_.substr(0, root_end), 0, true});
  // Each line's path runs up to the next backslash and its depth is its index. For "C:\a\b", this
  // gives "C:\" (0), "C:\a" (1) and "C:\a\b" (2). A bare root adds no line.
  for (size_t at = root_end; at < directory_.size();) {
    size_t end = directory_.find('\\', at + 1);
    if (end == std::string::npos) end = directory_.size();
    lines_.push_back({directory_.substr(0, end), static_cast<int>(lines_.size()), true});
    at = end;
  }
  // The current folder is the last line pushed.
  return static_cast<int>(lines_.size()) - 1;
}

// The current folder's visible subfolders, closed, in the order of names.
void TDirectoryListBox::ListSubfolders(int current) {
  std::string base = directory_;
  // A drive root already ends in a backslash; any other path gets one.
  if (base.back() != '\\') base += '\\';
  std::vector<std::string> subfolders;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((base + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      // Files and the "." and ".." entries are skipped.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == "." || name == "..")
        continue;
      // Hidden and system folders are not listed.
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
      subfolders.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // lstrcmpiA compares without regard to case.
  std::sort(subfolders.begin(), subfolders.end(), [](const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) < 0;
  });
  // Subfolders sit one level deeper than the current folder.
  for (const std::string& name : subfolders) lines_.push_back({base + name, current + 1, false});
}

// Puts the lines into the list box, the current folder selected.
void TDirectoryListBox::ShowLines(int current) {
  SendMessageA(handle_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(handle_, LB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& path = lines_[i].path;
    // The root is shown whole; every other line shows only its last name.
    std::string text = i == 0 ? path : path.substr(path.rfind('\\') + 1);
    // The root is lower-cased, so "C:\" shows as "c:\".
    if (i == 0) CharLowerA(&text[0]);
    SendMessageA(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // For a fixed owner-drawn list, index 0 sets the height of every line.
  SendMessageA(handle_, LB_SETITEMHEIGHT, 0, ItemHeight);
  SendMessageA(handle_, LB_SETCURSEL, current, 0);
  // Redraw is off while the box is refilled. The full invalidate follows because turning redraw
  // back on does not repaint by itself.
  SendMessageA(handle_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(handle_, nullptr, TRUE);
}

void TDirectoryListBox::OpenLine(int index) {
  // LB_GETCURSEL gives -1 when no line is selected, and nothing happens then.
  if (index < 0 || index >= static_cast<int>(lines_.size())) return;
  const std::string path = lines_[index].path;
  if (!SetDirectory(path)) {
    // LastErrorText is read straight after the failed SetDirectory.
    const std::string text = "Cannot open the folder " + path + ": " + LastErrorText() + ".";
    Application->MessageBox(text.c_str(), Application->Title().c_str(), MB_OK | MB_ICONSTOP);
  }
}

void TDirectoryListBox::Notify(WORD code) {
  // The double click has already selected the line, so the selection is the line to open.
  if (code == LBN_DBLCLK) OpenLine(static_cast<int>(SendMessageA(handle_, LB_GETCURSEL, 0, 0)));
}

// A small folder, open (with its front tilted) or closed.
void TDirectoryListBox::DrawLine(const DRAWITEMSTRUCT& item) const {
  // An empty list can ask for item -1, which is huge as an unsigned number and is skipped.
  if (item.itemID >= lines_.size()) return;
  const Line& line = lines_[item.itemID];
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  HDC dc = item.hDC;
  FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));

  // Indents 7 pixels per depth, so depth 2 starts at left + 16. The icon is 11 pixels high and
  // centred: a 16-pixel row gives y = top + 2.
  const int x = item.rcItem.left + 2 + line.depth * 7;
  const int y = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - 11) / 2;
  // A brush is made for each line and deleted once the icon is drawn.
  HBRUSH yellow = CreateSolidBrush(RGB(255, 220, 90));
  HGDIOBJ old_brush = SelectObject(dc, yellow);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  // A small tab on top with a 14-by-9 body below it; an open folder adds a slanted front over the
  // body.
  const POINT tab[] = {{x, y + 2}, {x + 1, y}, {x + 5, y}, {x + 6, y + 2}};
  Polygon(dc, tab, 4);
  Rectangle(dc, x, y + 2, x + 14, y + 11);
  if (line.open) {
    const POINT front[] = {{x + 2, y + 5}, {x + 16, y + 5}, {x + 13, y + 11}, {x, y + 11}};
    Polygon(dc, front, 4);
  }
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(yellow);

  char text[MAX_PATH] = "";
  SendMessageA(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text_rect = item.rcItem;
  // The text starts 19 pixels right of the icon's left edge, past its widest point at x + 16.
  text_rect.left = x + 19;
  DrawTextA(dc, text, -1, &text_rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &item.rcItem);
}

LRESULT TDirectoryListBox::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kDrawItemMessage) {
    DrawLine(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
    // The parent returns this TRUE as WM_DRAWITEM's result.
    return TRUE;
  }
  // Enter opens the selected line, as a double click does, and goes no further.
  if (msg == WM_KEYDOWN && wp == VK_RETURN) {
    OpenLine(static_cast<int>(SendMessageA(handle_, LB_GETCURSEL, 0, 0)));
    return 0;
  }
  return TControl::HandleMessage(msg, wp, lp);
}

TDriveComboBox::TDriveComboBox(TForm* form, TControl* parent, const char* name)
    : TControl(form, parent, "TDriveComboBox", name) {
  RegisterWindowClass("TDriveComboBox", WindowProc, "COMBOBOX");
}

DWORD TDriveComboBox::Style() const {
  return TControl::Style() | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
}

// As the VCL does: the window is as high as its field and the list it drops
// down, DropDownCount lines and the list's border.
void TDriveComboBox::AdjustBounds() {
  // height_ is the field's height. The window adds DropDownCount rows and 2 for the border: a
  // field of 21, 8 rows of 16 give 21 + 128 + 2 = 151.
  const auto line = static_cast<int>(SendMessageA(handle_, CB_GETITEMHEIGHT, 0, 0));
  MoveWindow(handle_, left_, top_, width_, height_ + DropDownCount * line + 2, TRUE);
}

void TDriveComboBox::Fill() {
  drives_.clear();
  SendMessageA(handle_, CB_RESETCONTENT, 0, 0);
  // Bit i stands for drive 'a' + i. The letters are stored lower-case, as ShowDrive compares them.
  const DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    const char letter = static_cast<char>('a' + i);
    const char root[] = {letter, ':', '\\', '\0'};
    std::string text = std::string(1, letter) + ":";
    const UINT type = GetDriveTypeA(root);
    // Removable drives are not asked for a label: that would wait for media.
    char label[MAX_PATH] = "";
    // A label the drive reports is added in brackets, as in "d: [Backup]"; without one the item is
    // just "d:".
    if (type != DRIVE_REMOVABLE &&
        GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0) &&
        label[0])
      text += std::string(" [") + label + "]";
    drives_.push_back(letter);
    // The style has no CBS_SORT, so items stay in the order added and an item's index is also its
    // index in drives_.
    SendMessageA(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void TDriveComboBox::ShowDrive(char drive) {
  // OR with 0x20 lowers an ASCII capital, so 'C' becomes 'c'. With no matching drive the selection
  // stays as it was.
  drive = static_cast<char>(drive | 0x20);
  for (size_t i = 0; i < drives_.size(); ++i)
    if (drives_[i] == drive) SendMessageA(handle_, CB_SETCURSEL, i, 0);
}

void TDriveComboBox::Notify(WORD code) {
  if (code != CBN_SELCHANGE || !DirList) return;
  const LRESULT index = SendMessageA(handle_, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives -1 when nothing is selected; that, or any index beyond drives_, is ignored.
  if (index < 0 || static_cast<size_t>(index) >= drives_.size()) return;
  const char drive = drives_[static_cast<size_t>(index)];
  // Choosing the drive the list already shows does nothing.
  if ((DirList->Directory()[0] | 0x20) == drive) return;

  // The drive's own current directory, else its root.
  const char letter = static_cast<char>(drive - 'a' + 'A');
  const char spec[] = {letter, ':', '\0'};
  char full[MAX_PATH] = "";
  // "C:" without a backslash resolves to that drive's current directory. If this call fails, full
  // stays empty, SetDirectory refuses it, and the root is tried next.
  GetFullPathNameA(spec, sizeof full, full, nullptr);
  const char root[] = {letter, ':', '\\', '\0'};
  if (DirList->SetDirectory(full) || DirList->SetDirectory(root)) return;
  const std::string text =
      std::string("Drive ") + letter + ": is not ready (" + LastErrorText() + ").";
  Application->MessageBox(text.c_str(), Application->Title().c_str(), MB_OK | MB_ICONSTOP);
  // On failure the chooser goes back to the drive the list still shows.
  ShowDrive(DirList->Directory()[0]);
}

}  // namespace vcl
