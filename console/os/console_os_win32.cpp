// The console tool's platform on Windows.
#include <windows.h>

#include "console_os.h"
#include "win32_error.h"

namespace fardel {

// The file system compares names in UTF-16 without regard to case, across
// the whole of the ANSI code page: the name in the system's upper case.
std::string FileNameKey(const std::string& name) {
  if (name.empty()) return name;
  const int size = static_cast<int>(name.size());
  std::wstring wide(static_cast<size_t>(size), L'\0');
  const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), size, &wide[0], size);
  wide.resize(static_cast<size_t>(length > 0 ? length : 0));
  CharUpperBuffW(&wide[0], static_cast<DWORD>(wide.size()));
  return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

namespace {

InterruptAction interrupt_action;  // set once, before the handler is

// Runs on a thread of its own. The run's files are open for sharing their
// deletion, so they can be removed while the run still writes them.
BOOL WINAPI EndOnConsoleEvent(DWORD event) {
  interrupt_action();
  ExitProcess(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 143);
  return TRUE;
}

}  // namespace

// The C runtime counts descriptors 0, 1 and 2 as open even when the program
// was started without standard handles, so no file the program opens takes
// their number. A Ctrl+C that the parent set to be ignored (a process group
// of its own, SetConsoleCtrlHandler with no handler) reaches no handler, so
// it stays ignored. The system starts the handler's thread when the event
// comes; nothing is started here.
ProcessStart StartProcess(InterruptAction on_interrupt) {
  ProcessStart start;
  interrupt_action = on_interrupt;
  if (!SetConsoleCtrlHandler(EndOnConsoleEvent, TRUE))
    start.no_removal = "cannot take the console's Ctrl+C and close events (" +
                       Win32ErrorText(GetLastError()) + "), so nothing was done";
  return start;
}

// _isatty is true for any character device, NUL included; only a console
// has a console mode.
bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

size_t StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace fardel
