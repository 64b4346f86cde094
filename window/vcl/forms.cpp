// The form, the application and the screen.
#include "forms.h"

#include <algorithm>
#include <stdexcept>

#include "internal.h"
#include "thread.h"

namespace vcl {

using internal::Guarded;
using internal::Instance;
using internal::LastErrorText;
using internal::RegisterWindowClass;

// Objects reached by name from every window procedure, form and control, and made before main
// runs. Initialize has to run before any form creates its window, because a control with no parent
// is created under Application->Handle().
TApplication* Application = new TApplication;
TScreen* Screen = new TScreen;

namespace {

// Only the window stored in Application reaches HandleMessage. Messages that arrive inside
// CreateWindowExA, before Initialize has stored the handle, get the default handling.
LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded([&] {
    return Application->Handle() == hwnd ? Application->HandleMessage(msg, wp, lp)
                                         : DefWindowProcA(hwnd, msg, wp, lp);
  });
}

// True when inner lies wholly inside outer, edges included; equal rectangles count as contained.
bool Contains(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// Whether a visible panel laid over the control hides all of it.
bool Covered(const TWinContainer& container, const TControl* control) {
  RECT own, over;
  GetWindowRect(control->Handle(), &own);
  // The control has to be one of the container's children. The search starts just after it,
  // because later children lie over earlier ones.
  auto above = std::find(container.children.begin(), container.children.end(), control);
  for (++above; above != container.children.end(); ++above) {
    // Only visible containers can cover a control; a label or button laid over it never hides it
    // here.
    if (!dynamic_cast<const TWinContainer*>(*above) || !IsWindowVisible((*above)->Handle()))
      continue;
    GetWindowRect((*above)->Handle(), &over);
    if (Contains(over, own)) return true;
  }
  return false;
}

}  // namespace

namespace internal {

// Only crHourGlass gives the wait cursor; every other number, crDefault included, gives the arrow.
HCURSOR CursorHandle(int cursor) {
  LPCSTR id = reinterpret_cast<LPCSTR>(IDC_ARROW);
  if (cursor == crHourGlass) id = reinterpret_cast<LPCSTR>(IDC_WAIT);
  return LoadCursorA(nullptr, id);
}

// Whatever HandleException or its message box throws is swallowed. This lets it run from the catch
// block of a window procedure without a second exception escaping.
void ShowHandledException() {
  try {
    Application->HandleException();
  } catch (...) {
  }
}

}  // namespace internal

// --- the form ------------------------------------------------------------------

TForm::TForm(const char* class_name, const char* name)
    : TWinContainer(this, nullptr, class_name, name) {
  // Registering is skipped when the class already exists, so several forms may share one class
  // name.
  RegisterWindowClass(class_name, WindowProc);
}

TForm::~TForm() {
  // A form whose window was never created has nothing to destroy.
  if (handle_) DestroyWindow(handle_);
}

DWORD TForm::Style() const {
  return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
}

void TForm::Show() {
  ShowWindow(handle_, SW_SHOWNORMAL);
  UpdateWindow(handle_);
  // Runs only when the focus is not already inside the form, so a control that took the focus
  // while the form was shown keeps it.
  if (!IsChild(handle_, GetFocus())) RestoreFocus();
}

// A refused CloseQuery changes nothing. The main form ends the message loop; any other form is
// only hidden and keeps its window.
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
  // The sort is stable, so children with equal tab orders stay in creation order: A(1), B(0), C(1)
  // become B, A, C.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (TControl* child : ordered) {
    // A hidden, disabled or covered container is skipped together with everything inside it.
    if (!IsWindowVisible(child->Handle()) || !IsWindowEnabled(child->Handle()) ||
        Covered(*container, child))
      continue;
    // A container's stops take its place in the order. A panel with TabOrder 1 puts all of its
    // stops between its siblings with TabOrder 0 and 2.
    if (auto* inner = dynamic_cast<TWinContainer*>(child)) CollectTabStops(inner, stops);
    else if (child->CanFocus()) stops->push_back(child);
  }
}

void TForm::SelectNext(bool forward) {
  const std::vector<TControl*> stops = TabStops();
  if (stops.empty()) return;
  const HWND focus = GetFocus();
  // Starting one past the end means the focus is in no stop. The loop keeps the last stop that
  // holds the focus.
  size_t at = stops.size();
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i]->Handle() == focus || IsChild(stops[i]->Handle(), focus)) at = i;
  size_t next;
  // With no stop focused, forward starts at the first stop and backward at the last. Otherwise it
  // wraps: with 3 stops, forward from 2 gives 0, and backward from 0 gives (0+2)%3 = 2.
  if (at == stops.size()) next = forward ? 0 : stops.size() - 1;
  else next = (at + (forward ? 1 : stops.size() - 1)) % stops.size();
  SetFocus(stops[next]->Handle());
}

void TForm::FocusControl(TControl* control) {
  ActiveControl = control;
  // On an inactive form this only remembers the control; RestoreFocus focuses it on the next
  // activation.
  if (GetActiveWindow() == handle_) SetFocus(control->Handle());
}

// The focus goes back to the control that had it, if it can still take it,
// else to the first one in tab order.
void TForm::RestoreFocus() {
  // The fallbacks run in order: the remembered control, then the first stop, then the form window
  // itself when no control can take the focus.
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
      // A nonzero high word means the form is activated while minimised; the focus is left alone
      // then.
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) RestoreFocus();
      return 0;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_SYSCOMMAND:
      // The mask drops the low four bits of the command, which the system uses itself. Minimising
      // the main form minimises the application window instead, and that window's WM_SIZE then
      // hides the form.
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
  // Centred on the screen with zero width and height.
  handle_ = CreateWindowExA(0, "TApplication", title_.c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                            0, 0, nullptr, nullptr, Instance(), nullptr);
  // The exception carries the system's text for the failure; Run needs this window.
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
      // A minimum track size of zero, so the zero size the window was given is not raised.
      reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {0, 0};
      return 0;
    case WM_SETFOCUS:
    case WM_ACTIVATE:
      // The focus goes on to the main form only while that form is visible, and not on an
      // activation while minimised.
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
    // lp points at a std::function owned by the thread that sent the message. SendMessageA blocks
    // that thread until this returns, so the pointer stays valid throughout the call. A throw from
    // the call is caught by ApplicationProc's Guarded.
    case internal::kSynchronizeMessage:
      (*reinterpret_cast<const std::function<void()>*>(lp))();
      return 0;
    case internal::kThreadTerminatedMessage:
      // Joins the worker and runs OnTerminate, which may delete the TThread; nothing here touches
      // it afterwards.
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
  // Shown without activation, so the main form, shown next, becomes the active window.
  ShowWindow(handle_, SW_SHOWNOACTIVATE);
  if (main_form_) main_form_->Show();
  MSG msg;
  // terminated_ ends the loop right after Terminate, even while messages are still queued.
  // GetMessageA returning 0 (WM_QUIT) or -1 ends it too.
  while (!terminated_ && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // The hook runs first: a message it claims skips tab handling, translation and dispatch.
    if (OnMessage && OnMessage(msg)) continue;
    const bool in_main_form = main_form_ && (msg.hwnd == main_form_->Handle() ||
                                             IsChild(main_form_->Handle(), msg.hwnd));
    // Tab is taken off the queue before any control in the main form sees it. Other forms receive
    // Tab as an ordinary message.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && in_main_form) {
      // GetKeyState is negative while Shift is down, so Shift+Tab moves backward.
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
  // Once a main form exists the box is owned by it, otherwise by the application window.
  HWND owner = main_form_ ? main_form_->Handle() : handle_;
  return ::MessageBoxA(owner, text, caption, flags);
}

void TApplication::ShowException(const std::exception& e) {
  std::string text = e.what();
  // Adds a closing full stop unless the text already ends in one; an empty text stays empty.
  if (!text.empty() && text.back() != '.') text += '.';
  MessageBox(text.c_str(), title_.c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException() {
  try {
    // Rethrows the exception being handled. Outside a catch block, throw; calls std::terminate.
    throw;
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(std::runtime_error("An unexpected error occurred"));
  }
}

void TScreen::SetCursor(int cursor) {
  cursor_ = cursor;
  ::SetCursor(internal::CursorHandle(cursor));
}

}  // namespace vcl
