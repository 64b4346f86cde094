// Drives fardel.exe as a user would: it is started in a prepared folder, and
// found, read and worked through its windows' own messages and real input.
// Also what the window tests share: waits, files, the screen's pixels, and
// the fixture that gives each test a folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace fardel_test {

extern const char kTitle[];     // the form's
extern const char kAppTitle[];  // the application's, on the task bar

// The folder of the test program, where fardel.exe and the other programs
// it starts are.
std::string Here();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool Exists(const std::string& path);

// Text read without a message, so it works while the program is busy.
std::string TextOf(HWND hwnd);
std::string ClassOf(HWND hwnd);

// Starting or ending a Wine process can take most of a minute on a machine
// that is busy with other work; nothing else the tests wait for takes long.
constexpr int kProcessMs = 60000;

bool WaitFor(const std::function<bool()>& done, int ms = 15000);

// Starts a program through `start` (a call of CreateProcess), true when it
// started. Under load Wine has been seen to fail a start with
// ERROR_INTERNAL_ERROR: the new process ended before it told the Wine server
// it had started, so nothing of the program ran. That error alone gets one
// more try, said on stderr with the count of such tries so far; any other
// failure, and a second one, is the test's to report.
bool StartProgram(const std::string& what, const std::function<BOOL()>& start);

// A Velmora folder: Velmora.Ini naming Data, and a few table files, of
// which Co.DB has big_file bytes. With slow_file, OrdItem.DB has that many
// bytes that deflate slowly, and on one thread: too few to be split.
void MakeVelmora(const std::string& folder, size_t big_file, size_t slow_file = 0);

// What the screen shows in a rectangle, row by row.
struct Pixels {
  int width = 0, height = 0;
  std::vector<COLORREF> colours;
};

Pixels Capture(const RECT& r);
// Pixels as the test draws them on the button face, w x h.
Pixels Drawn(int w, int h, const std::function<void(HDC, RECT*)>& draw);
// Pixels of anything but the button face: text, borders, pictures.
int Ink(const Pixels& pixels);

// Saves what the screen shows in r as screenshots\NAME.png beside the
// test program.
void SaveScreenshot(const std::string& name, const RECT& r);

RECT ScreenRect(HWND hwnd);
RECT ClientOnScreen(HWND hwnd);

struct Child {
  HWND hwnd;
  HWND parent;
  std::string cls, text;
};

// One fardel.exe, started in a folder and ended (if it has not ended
// itself) when the driver goes.
class Fardel {
 public:
  explicit Fardel(const std::string& folder);
  // Started in a folder whose name the ANSI code page may not hold.
  explicit Fardel(const std::wstring& folder);
  ~Fardel();
  Fardel(const Fardel&) = delete;
  Fardel& operator=(const Fardel&) = delete;

  HWND FindOwnWindow(const char* cls, const char* title) const;

  std::vector<Child> Children() const;
  HWND Control(const std::string& cls, const std::string& text = "") const;
  HWND LabelStartingWith(const std::string& start) const;
  // The panel holding the control of that class and text.
  HWND PanelOf(const std::string& cls, const std::string& text) const {
    return GetParent(Control(cls, text));
  }
  HWND DonePanel() const { return PanelOf("TButton", "Close"); }
  HWND PackPanel() const { return PanelOf("TLabel", "Compressing"); }
  // The label on the compressing face that names the table being packed.
  HWND DBName() const;

  // The form, and the message box over it if one is given.
  void Screenshot(const std::string& name, HWND box = nullptr) const;

  // Keys from SendInput go to the foreground window. Brings the window (the
  // form or its message box) to the front, then presses the key; when the
  // window cannot be brought there, says which one is in front instead.
  ::testing::AssertionResult PressKeyIn(HWND window, WORD key, bool shift = false) const;
  ::testing::AssertionResult BringToFront(HWND window) const;
  // The foreground window, for messages: its class, caption and owner.
  std::string Foreground() const;

  // The control that has the keyboard focus in the program.
  HWND Focus() const;

  // A real click (or double click) of the mouse at a window's point.
  static void ClickAt(HWND hwnd, int x, int y, int clicks = 1);

  // The message box of the run, if one is up.
  HWND MessageBoxWindow() const { return FindOwnWindow("#32770", "Support File Create"); }
  // The message box once its text is in it: the box window comes first.
  HWND FilledMessageBox() const;
  static std::string MessageText(HWND box);

  bool Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
  bool Exited(DWORD* code) const;

  HWND form = nullptr;

 private:
  // The form is ready for the user once it is shown.
  void StartWithItsForm(const std::function<void()>& start);
  bool WaitForTheForm();

  PROCESS_INFORMATION process_ = {};
};

// Each test works in a folder of its own, C:\fgui-NAME, made empty for it
// and removed after it.
class Window : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string root_;
};

}  // namespace fardel_test
