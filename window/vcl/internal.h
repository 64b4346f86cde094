// What the stand-in's own files share: the messages they send each other,
// the one registration of window classes and the exception backstop of the
// window procedures. Not for the form.
#pragma once

#include <windows.h>

#include <string>

namespace vcl {
namespace internal {

// Messages of the application window.
constexpr UINT kSynchronizeMessage = WM_APP + 1;        // lp: the call to run
constexpr UINT kThreadTerminatedMessage = WM_APP + 2;  // lp: the TThread
// An owner-drawn control's WM_DRAWITEM, handed back to it by its parent.
constexpr UINT kDrawItemMessage = WM_APP + WM_DRAWITEM;

inline HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

std::string LastErrorText();

// A name in the code page for non-Unicode programs, the one the program's
// files are named in; false when a letter of it has no place there (it
// reads back as "?" or as a look-alike letter, a name for nothing or for
// another file), and narrow then holds it with "?" for such letters.
bool NarrowName(const std::wstring& wide, std::string* narrow);
std::wstring WideName(const std::string& narrow);

// A window class of the given name: a plain window of the button face
// colour, or, given a base, a system control class under our own name.
void RegisterWindowClass(const char* name, WNDPROC proc, const char* base = nullptr);

// The system's cursor for a VCL cursor number.
HCURSOR CursorHandle(int cursor);

// Shows the exception being handled, as the application does; never throws.
void ShowHandledException();

// The VCL's backstop: an exception that escapes a window procedure is shown
// and the window stays open. Nothing may unwind into the system's code that
// called the procedure.
template <class Handler>
LRESULT Guarded(Handler handle) {
  try {
    return handle();
  } catch (...) {
    ShowHandledException();
    return 0;
  }
}

}  // namespace internal
}  // namespace vcl
