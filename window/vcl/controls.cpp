// The control every other one is made from, the one window procedure they
// share, and the one registration of their window classes.
#include "controls.h"

#include <map>
#include <stdexcept>

#include "forms.h"
#include "internal.h"
#include "win32_error.h"

namespace vcl {

using internal::Guarded;
using internal::Instance;
using internal::LastErrorText;

namespace {

// The control whose window is being created, until its window procedure
// has seen its first message.
TControl* g_creating = nullptr;

// Holds, for each class name registered on a system class, that class's own window procedure.
// RegisterWindowClass fills it, and CreateHandle copies the entry into base_proc_ so CallDefault
// can forward there. A function-local static exists before any control's constructor registers a
// class.
std::map<std::string, WNDPROC>& BaseProcs() {
  static std::map<std::string, WNDPROC> procs;
  return procs;
}

// Attach stores the control in the window's user data; this gives null for a window not attached
// yet.
TControl* ControlOf(HWND hwnd) {
  return reinterpret_cast<TControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// A window's first messages arrive inside CreateWindowExA, before the handle is returned. So the
// first message of any kind ties the window to the control CreateHandle is creating, and later
// messages find it in the user data.
TControl* Attach(HWND hwnd) {
  TControl* control = ControlOf(hwnd);
  if (!control && g_creating) {
    control = g_creating;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  }
  return control;
}

// A negative height asks for a character height in logical units, as the default of -11 does.
HFONT MakeFont(const TFont& font) {
  return CreateFontA(font.height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, font.name.c_str());
}

// While the screen cursor is anything other than crDefault (crHourGlass, for example), it replaces
// whatever cursor the control would show. With crDefault the default handling chooses it.
bool SetCursorForScreen() {
  if (Screen->Cursor() == crDefault) return false;
  ::SetCursor(internal::CursorHandle(Screen->Cursor()));
  return true;
}

}  // namespace

namespace internal {

std::string LastErrorText() { return fardel::Win32ErrorText(GetLastError()); }

// The buffer has room for two bytes per wide character and is cut to the converted length. The
// name counts as narrowed only when no character fell back to a default and converting back gives
// exactly the same wide text. So callers can go on to use ANSI file functions only with a name
// that leads back to the same folder.
bool NarrowName(const std::wstring& wide, std::string* narrow) {
  const int length = static_cast<int>(wide.size());
  narrow->assign(static_cast<size_t>(length) * 2, '\0');
  BOOL defaulted = FALSE;
  narrow->resize(static_cast<size_t>(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                                         length, &(*narrow)[0],
                                                         static_cast<int>(narrow->size()),
                                                         nullptr, &defaulted)));
  return !defaulted && WideName(*narrow) == wide;
}

// The buffer has one wide character per input byte, cut to the count the conversion returns; a
// failed conversion returns 0 and leaves an empty string.
std::wstring WideName(const std::string& narrow) {
  std::wstring wide(narrow.size(), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, narrow.data(),
                                                      static_cast<int>(narrow.size()), &wide[0],
                                                      static_cast<int>(wide.size()))));
  return wide;
}

// Each class name is registered once per instance: a second call finds it and returns. With a base
// class, that class's settings are copied, and only its procedure, instance and name are replaced.
// CS_GLOBALCLASS is dropped so the copy belongs to this instance. Without a base, a plain class is
// made with the program's icon, an arrow cursor and the button-face background.
void RegisterWindowClass(const char* name, WNDPROC proc, const char* base) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExA(Instance(), name, &wc)) return;
  if (base) {
    if (!GetClassInfoExA(nullptr, base, &wc))
      throw std::runtime_error(std::string("There is no window class ") + base);
    BaseProcs()[name] = wc.lpfnWndProc;
    wc.cbSize = sizeof wc;
    wc.style &= ~CS_GLOBALCLASS;
  } else {
    wc.style = CS_DBLCLKS;
    wc.hIcon = LoadIconA(Instance(), "MAINICON");
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  }
  wc.lpfnWndProc = proc;
  wc.hInstance = Instance();
  wc.lpszClassName = name;
  if (!RegisterClassExA(&wc))
    throw std::runtime_error(std::string("Cannot register the window class ") + name + ": " +
                             LastErrorText());
}

}  // namespace internal

// --- TControl --------------------------------------------------------------

TControl::TControl(TForm* form, TControl* parent, const char* class_name, const char* name)
    : form_(form), parent_(parent), class_name_(class_name), name_(name) {
  // Children are kept in construction order, which is the order CreateHandle creates them and
  // PlaceInZOrder searches them.
  if (auto* container = dynamic_cast<TWinContainer*>(parent))
    container->children.push_back(this);
}

// Bounds are always kept; before the window exists, CreateHandle uses them instead.
void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left, top_ = top, width_ = width, height_ = height;
  if (!handle_) return;
  MoveWindow(handle_, left, top, width, height, TRUE);
  AdjustBounds();
}

// AdjustBounds runs after the text changes, so a control that fits itself to its content can
// resize.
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

// The control owns its font object, so the previous one is deleted when a new one replaces it.
void TControl::SetFont(const TFont& font) {
  if (font_) DeleteObject(font_);
  font_ = MakeFont(font);
  if (handle_) SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

// RDW_UPDATENOW paints at once, without waiting for a WM_PAINT from the message loop.
void TControl::Refresh() {
  RedrawWindow(handle_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The order of steps matters. The base procedure is looked up first so messages sent during
// CreateWindowExA can already reach it. g_creating is set only around creation, for Attach. The
// parent's handle exists because a container creates its children after its own window. A control
// without a parent is owned by the application's window.
void TControl::CreateHandle() {
  auto base = BaseProcs().find(class_name_);
  if (base != BaseProcs().end()) base_proc_ = base->second;
  HWND parent = parent_ ? parent_->handle_ : Application->Handle();
  g_creating = this;
  handle_ = CreateWindowExA(0, class_name_.c_str(), caption_.c_str(), Style(), left_, top_,
                            width_, height_, parent, nullptr, Instance(), nullptr);
  g_creating = nullptr;
  if (!handle_) throw std::runtime_error("Cannot create the window " + name_ + ": " + LastErrorText());
  // Controls use the nearest font up their chain of parents.
  const TControl* with_font = this;
  while (with_font && !with_font->font_) with_font = with_font->parent_;
  if (with_font)
    SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(with_font->font_), FALSE);
  HandleCreated();
  AdjustBounds();
  PlaceInZOrder();
  if (auto* container = dynamic_cast<TWinContainer*>(this))
    for (TControl* child : container->children) child->CreateHandle();
  // A control without a parent is not shown here; only children appear, and without being
  // activated.
  if (visible_ && parent_) ShowWindow(handle_, SW_SHOWNA);
}

// Later controls lie over earlier ones of their kind, and graphic ones
// beneath every windowed one.
void TControl::PlaceInZOrder() {
  // Only children of a container are ordered; other windows keep the order they were created in.
  auto* container = dynamic_cast<TWinContainer*>(parent_);
  if (!container) return;
  HWND after = HWND_TOP;
  // Trace: for children [Label1, Button, Label2], the button goes to the top, and each label goes
  // just beneath the button, the first windowed sibling with a window.
  if (IsGraphic()) {
    // Just beneath the lowest windowed sibling, the one made first.
    after = nullptr;
    for (const TControl* sibling : container->children)
      if (sibling != this && !sibling->IsGraphic() && sibling->handle_) {
        after = sibling->handle_;
        break;
      }
    if (!after) return;  // made last, so over the earlier labels already
  }
  SetWindowPos(handle_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TControl::Notify(WORD) {}

// Handlers are member functions of the form, called on form_; a control without a handler does
// nothing.
void TControl::Fire(TNotifyEvent event) {
  if (event) (form_->*event)(this);
}

// Controls built on a system class go back to that class's procedure; all others go to
// DefWindowProcA.
LRESULT TControl::CallDefault(UINT msg, WPARAM wp, LPARAM lp) {
  return base_proc_ ? CallWindowProcA(base_proc_, handle_, msg, wp, lp)
                    : DefWindowProcA(handle_, msg, wp, lp);
}

// The form's ActiveControl follows the focus, and the message still gets default handling.
LRESULT TControl::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SETCURSOR && SetCursorForScreen()) return TRUE;
  if (msg == WM_SETFOCUS) form_->ActiveControl = this;
  return CallDefault(msg, wp, lp);
}

// Messages for a window that no control claims get default handling. handle_ is set here so that
// HandleMessage can use it during CreateWindowExA, before that call returns.
LRESULT CALLBACK TControl::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TControl* control = Attach(hwnd);
  if (!control) return DefWindowProcA(hwnd, msg, wp, lp);
  if (!control->handle_) control->handle_ = hwnd;
  return Guarded([&] { return control->HandleMessage(msg, wp, lp); });
}

// --- containers ----------------------------------------------------------------

LRESULT TWinContainer::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // Notifications and owner-draw requests arrive at the parent window; the container routes them
  // back to the child control that sent them.
  switch (msg) {
    case WM_COMMAND:
      // Notifications go to the control that sent them.
      if (lp)
        if (TControl* child = ControlOf(reinterpret_cast<HWND>(lp))) child->Notify(HIWORD(wp));
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      if (TControl* child = ControlOf(item->hwndItem))
        return SendMessageA(child->Handle(), internal::kDrawItemMessage, wp, lp);
      return FALSE;
    }
    // Static children are painted with button-face background and button text colours.
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wp);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
  }
  return TControl::HandleMessage(msg, wp, lp);
}

}  // namespace vcl
