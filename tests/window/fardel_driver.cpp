/*
 * Implements the helpers that the window tests share and the Fardel driver that works one
 * fardel.exe from outside. A Fardel constructor builds a quoted command line and hands a
 * CreateProcess call to StartWithItsForm, which starts through StartProgram and then polls in
 * WaitForTheForm until `form` is set to the program's visible TForm1. Every later lookup (Control,
 * LabelStartingWith, DBName, PackPanel, DonePanel) walks the descendants of that `form` afresh, so
 * they find nothing until it is set. Pixel helpers copy screen or memory bitmaps into Pixels so
 * drawn and shown areas can be compared colour by colour.
 */
#include "fardel_driver.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "png_writer.h"
#include "test_data.h"

namespace fardel_test {

const char kTitle[] = "Create Upload File for Support";
const char kAppTitle[] = "Velmora Support File Compression";

std::string Here() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string dir = path;
  // Cuts at the last backslash, so "C:\t\tests.exe" gives "C:\t".
  return dir.substr(0, dir.rfind('\\'));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that cannot be opened inserts nothing, so it reads as an empty string; the tests rely
  // on this when they poll for a file that has not yet been written.
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string TextOf(HWND hwnd) {
  char text[4096] = "";
  // A null window reads as empty text; longer text is cut to 4095 characters.
  if (hwnd) GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

std::string ClassOf(HWND hwnd) {
  char name[256] = "";
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  // Time is counted by the 20 ms sleeps, not the clock, so slow checks stretch the wait. The check
  // after the loop catches a condition that came true during the last sleep.
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

void MakeVelmora(const std::string& folder, size_t big_file, size_t slow_file) {
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA((folder + "\\Data").c_str(), nullptr);
  WriteFile(folder + "\\Velmora.Ini", "[Qor]\r\nDatabase=Data\r\n");
  WriteFile(folder + "\\Data\\Co.DB", TableLikeBytes(big_file, 7));
  WriteFile(folder + "\\Data\\Cust.DB", TableLikeBytes(20000, 8));
  WriteFile(folder + "\\Data\\Sched.PX", "index");
  // OrdItem.DB is only written when slow_file is nonzero.
  if (slow_file) WriteFile(folder + "\\Data\\OrdItem.DB", SlowToDeflateBytes(slow_file, 9));
}

namespace {

Pixels FromBitmap(HDC from, int left, int top, int width, int height) {
  Pixels pixels;
  pixels.width = width, pixels.height = height;
  HDC mem = CreateCompatibleDC(from);
  BITMAPINFO info = {};
  // The negative height makes the bitmap top-down, so the bytes come in screen order, row by row,
  // as Pixels promises.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(from, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, width, height, from, left, top, SRCCOPY);
  for (int i = 0; i < width * height; ++i) {
    const uint8_t* px = static_cast<uint8_t*>(bits) + i * 4;
    // Each 32-bit pixel is stored blue, green, red, unused; RGB() puts it back into COLORREF order
    // so it compares with GetSysColor values.
    pixels.colours.push_back(RGB(px[2], px[1], px[0]));
  }
  // The old bitmap goes back into the DC first, because a bitmap still selected into a DC cannot
  // be deleted.
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  return pixels;
}

void PressKey(WORD key, bool shift) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD k, DWORD flags) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = k;
    in.ki.dwFlags = flags;
    inputs.push_back(in);
  };
  // Shift goes down before the key and up after it, and all the events go to a single SendInput
  // call so other input cannot fall between them.
  if (shift) add(VK_SHIFT, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (shift) add(VK_SHIFT, KEYEVENTF_KEYUP);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void RemoveTree(const std::string& path) {
  // pFrom must end in two nulls. Two are appended here, and c_str adds a third. The flags keep any
  // failure silent and without dialogs.
  std::string from = path + std::string(2, '\0');
  SHFILEOPSTRUCTA op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  SHFileOperationA(&op);
}

}  // namespace

// --- pixels ------------------------------------------------------------------

Pixels Capture(const RECT& r) {
  HDC screen = GetDC(nullptr);
  Pixels pixels = FromBitmap(screen, r.left, r.top, r.right - r.left, r.bottom - r.top);
  ReleaseDC(nullptr, screen);
  return pixels;
}

void SaveScreenshot(const std::string& name, const RECT& r) {
  const Pixels shot = Capture(r);
  std::vector<uint8_t> rgb;
  // Each COLORREF becomes three bytes, red, green and blue, in the order they are passed to
  // WritePng.
  for (COLORREF px : shot.colours) rgb.insert(rgb.end(), {GetRValue(px), GetGValue(px), GetBValue(px)});
  CreateDirectoryA((Here() + "\\screenshots").c_str(), nullptr);
  EXPECT_TRUE(WritePng(Here() + "\\screenshots\\" + name + ".png", shot.width, shot.height, rgb));
}

RECT ScreenRect(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  return r;
}

int Ink(const Pixels& pixels) {
  // Counts the pixels that differ from the button face. For example, a one-pixel border row 40
  // wide with every pixel dark gives 40.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  int ink = 0;
  for (COLORREF px : pixels.colours) ink += px != face;
  return ink;
}

Pixels Drawn(int w, int h, const std::function<void(HDC, RECT*)>& draw) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  // The bitmap is made compatible with the screen, so it has the same colour depth as Capture. It
  // is filled with the button face first, so anything `draw` leaves untouched counts as no ink.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bitmap);
  RECT r = {0, 0, w, h};
  FillRect(mem, &r, GetSysColorBrush(COLOR_BTNFACE));
  draw(mem, &r);
  const Pixels pixels = FromBitmap(mem, 0, 0, w, h);
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return pixels;
}

RECT ClientOnScreen(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  // The rectangle is passed as its two corner points, and both are mapped from client to screen
  // coordinates.
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// --- the program -------------------------------------------------------------

bool StartProgram(const std::string& what, const std::function<BOOL()>& start) {
  // Counts the retries made over the whole test program and not per call, so the stderr line shows
  // how often Wine needed one.
  static int second_tries = 0;
  if (start()) return true;
  // GetLastError is read right after the failed start. Any error other than ERROR_INTERNAL_ERROR
  // is returned for the caller to report.
  if (GetLastError() != ERROR_INTERNAL_ERROR) return false;
  ++second_tries;
  std::fprintf(stderr, "starting %s failed with ERROR_INTERNAL_ERROR; trying once more (%d %s)\n",
               what.c_str(), second_tries, second_tries == 1 ? "such try" : "such tries");
  return start();
}

Fardel::Fardel(const std::string& folder) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  // The path is quoted so spaces in the test folder survive. The folder is passed as the working
  // directory, so fardel.exe starts in the folder to pack.
  std::string command = "\"" + Here() + "\\fardel.exe\"";
  StartWithItsForm([&] {
    EXPECT_TRUE(StartProgram(command, [&] {
      return CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                            folder.c_str(), &si, &process_);
    })) << "error " << GetLastError() << " starting " << command << " in " << folder;
  });
}

Fardel::Fardel(const std::wstring& folder) {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  const std::string here = Here();
  // Each char of the ANSI path is copied into one wchar_t.
  std::wstring command = L"\"" + std::wstring(here.begin(), here.end()) + L"\\fardel.exe\"";
  StartWithItsForm([&] {
    EXPECT_TRUE(StartProgram("fardel.exe", [&] {
      return CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                            folder.c_str(), &si, &process_);
    })) << "error " << GetLastError() << " starting fardel.exe";
  });
}

// Under Wine a program now and then ends before it shows anything, or does
// not start at all; such a start is made once more, and said on stderr.
void Fardel::StartWithItsForm(const std::function<void()>& start) {
  start();
  // A form that showed, or a process that is still running, counts as a start; only a process that
  // has already ended gets the second try.
  if (WaitForTheForm() || Running()) return;
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  std::fprintf(stderr, "fardel.exe ended (exit code %lu) before its form showed; starting it once more\n",
               static_cast<unsigned long>(code));
  CloseHandle(process_.hProcess);
  CloseHandle(process_.hThread);
  // Zeroing process_ keeps FindOwnWindow from matching the ended process's id while the second
  // start runs. The result of that second start is not checked, so `form` may stay null.
  process_ = {};
  start();
  WaitForTheForm();
}

Fardel::~Fardel() {
  // Only a process that is still running is terminated, with exit code 1.
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
  CloseHandle(process_.hProcess);
  CloseHandle(process_.hThread);
}

// False when the program ended, or the time ran out, before its form showed.
bool Fardel::WaitForTheForm() {
  auto shown = [&] {
    // `form` is reassigned on every poll, so after a timeout it holds the last lookup, which may
    // be null.
    form = FindOwnWindow("TForm1", kTitle);
    return form && IsWindowVisible(form);
  };
  // Stops as soon as the process ends, so a dead start does not wait the full kProcessMs.
  WaitFor([&] { return shown() || !Running(); }, kProcessMs);
  return shown();
}

HWND Fardel::FindOwnWindow(const char* cls, const char* title) const {
  HWND found = nullptr;
  // Walks the top-level windows one after another and keeps only those of this process, so windows
  // of the same class and title from other processes are skipped.
  while ((found = FindWindowExA(nullptr, found, cls, title))) {
    DWORD pid = 0;
    GetWindowThreadProcessId(found, &pid);
    if (pid == process_.dwProcessId) return found;
  }
  return nullptr;
}

std::vector<Child> Fardel::Children() const {
  std::vector<Child> all;
  EnumChildWindows(
      form,
      [](HWND hwnd, LPARAM lp) CALLBACK -> BOOL {
        // EnumChildWindows also visits grandchildren, so controls that sit on the panels are
        // included, in enumeration order.
        reinterpret_cast<std::vector<Child>*>(lp)->push_back(
            {hwnd, GetParent(hwnd), ClassOf(hwnd), TextOf(hwnd)});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

HWND Fardel::Control(const std::string& cls, const std::string& text) const {
  for (const Child& c : Children())
    if (c.cls == cls && (text.empty() || c.text == text)) return c.hwnd;
  return nullptr;
}

HWND Fardel::LabelStartingWith(const std::string& start) const {
  for (const Child& c : Children())
    if (c.cls == "TLabel" && c.text.rfind(start, 0) == 0) return c.hwnd;
  return nullptr;
}

HWND Fardel::DBName() const {
  for (const Child& c : Children())
    if (c.parent == PackPanel() && c.cls == "TLabel" && c.text != "Compressing") return c.hwnd;
  return nullptr;
}

void Fardel::Screenshot(const std::string& name, HWND box) const {
  // The 300 ms sleep gives the window time to repaint in front before the screen is read.
  SetForegroundWindow(box ? box : form);
  Sleep(300);
  RECT r, box_rect;
  GetWindowRect(form, &r);
  if (box && GetWindowRect(box, &box_rect)) UnionRect(&r, &r, &box_rect);
  SaveScreenshot(name, r);
}

::testing::AssertionResult Fardel::PressKeyIn(HWND window, WORD key, bool shift) const {
  const ::testing::AssertionResult front = BringToFront(window);
  if (front) PressKey(key, shift);
  return front;
}

::testing::AssertionResult Fardel::BringToFront(HWND window) const {
  const bool in_front = WaitFor([&] {
    // SetForegroundWindow is tried again on every poll for up to five seconds.
    if (GetForegroundWindow() != window) SetForegroundWindow(window);
    return GetForegroundWindow() == window;
  }, 5000);
  if (in_front) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << TextOf(window) << "\" is not the foreground window, so keys "
                                       << "would not reach it; in front: " << Foreground();
}

std::string Fardel::Foreground() const {
  HWND front = GetForegroundWindow();
  if (!front) return "no window";
  DWORD pid = 0;
  GetWindowThreadProcessId(front, &pid);
  const std::string owner = pid == process_.dwProcessId ? "this fardel.exe"
                            : pid == GetCurrentProcessId() ? "the test" : "process " + std::to_string(pid);
  return ClassOf(front) + " \"" + TextOf(front) + "\" of " + owner;
}

HWND Fardel::Focus() const {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  // GetGUIThreadInfo on the form's thread sees the focus inside another process, which GetFocus in
  // the test could not.
  GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &info);
  return info.hwndFocus;
}

void Fardel::ClickAt(HWND hwnd, int x, int y, int clicks) {
  POINT p = {x, y};
  // The real cursor is moved there, and the sleeps let a second click land within double-click
  // time.
  ClientToScreen(hwnd, &p);
  SetCursorPos(p.x, p.y);
  Sleep(100);
  for (int i = 0; i < clicks; ++i) {
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
    Sleep(30);
  }
}

HWND Fardel::FilledMessageBox() const {
  HWND box = MessageBoxWindow();
  // A box with no Static text yet yields null, so a WaitFor on this keeps waiting until the text
  // is in.
  return box && !MessageText(box).empty() ? box : nullptr;
}

std::string Fardel::MessageText(HWND box) {
  std::string text;
  EnumChildWindows(
      box,
      [](HWND hwnd, LPARAM lp) CALLBACK -> BOOL {
        // The last Static with text wins; Statics with empty text, such as an icon, are passed
        // over.
        if (ClassOf(hwnd) == "Static" && !TextOf(hwnd).empty()) *reinterpret_cast<std::string*>(lp) = TextOf(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  return text;
}

bool Fardel::Exited(DWORD* code) const {
  // While the process is still running after kProcessMs this returns false and leaves *code
  // untouched.
  if (WaitForSingleObject(process_.hProcess, kProcessMs) != WAIT_OBJECT_0) return false;
  GetExitCodeProcess(process_.hProcess, code);
  return true;
}

// --- the fixture ---------------------------------------------------------------

void Window::SetUp() {
  // For a test named Foo the folder is C:\fgui-Foo. It is removed first in case an earlier run
  // left it behind.
  root_ = "C:\\fgui-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
  RemoveTree(root_);
  CreateDirectoryA(root_.c_str(), nullptr);
}

void Window::TearDown() { RemoveTree(root_); }

}  // namespace fardel_test
