// Drives fardel.exe as a user would: it is started in a prepared folder, and
// found, read and worked through its windows' own messages and real input.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "png_writer.h"
#include "test_data.h"
#include "support_address.h"

namespace {

const char kTitle[] = "Create Upload File for Support";
const char kAppTitle[] = "Velmora Support File Compression";

std::string Here() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string dir = path;
  return dir.substr(0, dir.rfind('\\'));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Text read without a message, so it works while the program is busy.
std::string TextOf(HWND hwnd) {
  char text[4096] = "";
  if (hwnd) GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

std::string ClassOf(HWND hwnd) {
  char name[256] = "";
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

// Starting or ending a Wine process can take most of a minute on a machine
// that is busy with other work; nothing else the tests wait for takes long.
constexpr int kProcessMs = 60000;

bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

// A table file big enough for a run of several seconds.
constexpr size_t kLongRunFile = 40 << 20;

const char kNoVelmora[] = "The selected folder does not contain Velmora!";

// A Velmora folder: Velmora.Ini naming Data, and a few table files.
void MakeVelmora(const std::string& folder, size_t big_file) {
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA((folder + "\\Data").c_str(), nullptr);
  WriteFile(folder + "\\Velmora.Ini", "[Qor]\r\nDatabase=Data\r\n");
  WriteFile(folder + "\\Data\\Co.DB", fardel_test::TableLikeBytes(big_file, 7));
  WriteFile(folder + "\\Data\\Cust.DB", fardel_test::TableLikeBytes(20000, 8));
  WriteFile(folder + "\\Data\\Sched.PX", "index");
}

// What the screen shows in a rectangle, row by row.
struct Pixels {
  int width = 0, height = 0;
  std::vector<COLORREF> colours;
  COLORREF At(int x, int y) const { return colours[static_cast<size_t>(y * width + x)]; }
};

Pixels FromBitmap(HDC from, int left, int top, int width, int height) {
  Pixels pixels;
  pixels.width = width, pixels.height = height;
  HDC mem = CreateCompatibleDC(from);
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(from, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, width, height, from, left, top, SRCCOPY);
  for (int i = 0; i < width * height; ++i) {
    const uint8_t* px = static_cast<uint8_t*>(bits) + i * 4;
    pixels.colours.push_back(RGB(px[2], px[1], px[0]));
  }
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  return pixels;
}

Pixels Capture(const RECT& r) {
  HDC screen = GetDC(nullptr);
  Pixels pixels = FromBitmap(screen, r.left, r.top, r.right - r.left, r.bottom - r.top);
  ReleaseDC(nullptr, screen);
  return pixels;
}

RECT ScreenRect(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  return r;
}

// Pixels of anything but the button face: text, borders, pictures.
int Ink(const Pixels& pixels) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  int ink = 0;
  for (COLORREF px : pixels.colours) ink += px != face;
  return ink;
}

void PressKey(WORD key, bool shift = false) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD k, DWORD flags) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = k;
    in.ki.dwFlags = flags;
    inputs.push_back(in);
  };
  if (shift) add(VK_SHIFT, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (shift) add(VK_SHIFT, KEYEVENTF_KEYUP);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

struct Child {
  HWND hwnd;
  HWND parent;
  std::string cls, text;
};

class Fardel {
 public:
  explicit Fardel(const std::string& folder) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::string command = "\"" + Here() + "\\fardel.exe\"";
    EXPECT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                               folder.c_str(), &si, &process_))
        << "error " << GetLastError() << " starting " << command << " in " << folder;
    WaitForTheForm();
  }
  // Started in a folder whose name the ANSI code page may not hold.
  explicit Fardel(const std::wstring& folder) {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    const std::string here = Here();
    std::wstring command = L"\"" + std::wstring(here.begin(), here.end()) + L"\\fardel.exe\"";
    EXPECT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                               folder.c_str(), &si, &process_));
    WaitForTheForm();
  }
  ~Fardel() {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }

  // The form is ready for the user once it is shown.
  void WaitForTheForm() {
    WaitFor([&] {
      form = FindOwnWindow("TForm1", kTitle);
      return form && IsWindowVisible(form);
    }, kProcessMs);
  }

  HWND FindOwnWindow(const char* cls, const char* title) const {
    HWND found = nullptr;
    while ((found = FindWindowExA(nullptr, found, cls, title))) {
      DWORD pid = 0;
      GetWindowThreadProcessId(found, &pid);
      if (pid == process_.dwProcessId) return found;
    }
    return nullptr;
  }

  std::vector<Child> Children() const {
    std::vector<Child> all;
    EnumChildWindows(
        form,
        [](HWND hwnd, LPARAM lp) CALLBACK -> BOOL {
          reinterpret_cast<std::vector<Child>*>(lp)->push_back(
              {hwnd, GetParent(hwnd), ClassOf(hwnd), TextOf(hwnd)});
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
  }
  HWND Control(const std::string& cls, const std::string& text = "") const {
    for (const Child& c : Children())
      if (c.cls == cls && (text.empty() || c.text == text)) return c.hwnd;
    return nullptr;
  }
  HWND LabelStartingWith(const std::string& start) const {
    for (const Child& c : Children())
      if (c.cls == "TLabel" && c.text.rfind(start, 0) == 0) return c.hwnd;
    return nullptr;
  }
  // The panel holding the control of that class and text.
  HWND PanelOf(const std::string& cls, const std::string& text) const {
    return GetParent(Control(cls, text));
  }
  HWND DonePanel() const { return PanelOf("TButton", "Close"); }
  HWND PackPanel() const { return PanelOf("TLabel", "Compressing"); }
  // The label on the compressing face that names the table being packed.
  HWND DBName() const {
    for (const Child& c : Children())
      if (c.parent == PackPanel() && c.cls == "TLabel" && c.text != "Compressing") return c.hwnd;
    return nullptr;
  }

  // The form, and the message box over it if one is given.
  void Screenshot(const std::string& name, HWND box = nullptr) const {
    SetForegroundWindow(box ? box : form);
    Sleep(300);
    RECT r, box_rect;
    GetWindowRect(form, &r);
    if (box && GetWindowRect(box, &box_rect)) UnionRect(&r, &r, &box_rect);
    const Pixels shot = Capture(r);
    std::vector<uint8_t> rgb;
    for (COLORREF px : shot.colours) rgb.insert(rgb.end(), {GetRValue(px), GetGValue(px), GetBValue(px)});
    EXPECT_TRUE(WritePng(Here() + "\\screenshots\\" + name + ".png", shot.width, shot.height, rgb));
  }

  // Keys from SendInput go to the foreground window. Brings the window (the
  // form or its message box) to the front, then presses the key; when the
  // window cannot be brought there, says which one is in front instead.
  ::testing::AssertionResult PressKeyIn(HWND window, WORD key, bool shift = false) const {
    const ::testing::AssertionResult front = BringToFront(window);
    if (front) PressKey(key, shift);
    return front;
  }
  ::testing::AssertionResult BringToFront(HWND window) const {
    const bool in_front = WaitFor([&] {
      if (GetForegroundWindow() != window) SetForegroundWindow(window);
      return GetForegroundWindow() == window;
    }, 5000);
    if (in_front) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << TextOf(window) << "\" is not the foreground window, so keys "
                                         << "would not reach it; in front: " << Foreground();
  }
  // The foreground window, for messages: its class, caption and owner.
  std::string Foreground() const {
    HWND front = GetForegroundWindow();
    if (!front) return "no window";
    DWORD pid = 0;
    GetWindowThreadProcessId(front, &pid);
    const std::string owner = pid == process_.dwProcessId ? "this fardel.exe"
                              : pid == GetCurrentProcessId() ? "the test" : "process " + std::to_string(pid);
    return ClassOf(front) + " \"" + TextOf(front) + "\" of " + owner;
  }

  // The control that has the keyboard focus in the program.
  HWND Focus() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &info);
    return info.hwndFocus;
  }

  // A real click (or double click) of the mouse at a window's point.
  static void ClickAt(HWND hwnd, int x, int y, int clicks = 1) {
    POINT p = {x, y};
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

  // The message box of the run, if one is up.
  HWND MessageBoxWindow() const { return FindOwnWindow("#32770", "Support File Create"); }
  // The message box once its text is in it: the box window comes first.
  HWND FilledMessageBox() const {
    HWND box = MessageBoxWindow();
    return box && !MessageText(box).empty() ? box : nullptr;
  }
  static std::string MessageText(HWND box) {
    std::string text;
    EnumChildWindows(
        box,
        [](HWND hwnd, LPARAM lp) CALLBACK -> BOOL {
          if (ClassOf(hwnd) == "Static" && !TextOf(hwnd).empty()) *reinterpret_cast<std::string*>(lp) = TextOf(hwnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
  }

  bool Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

  bool Exited(DWORD* code) const {
    if (WaitForSingleObject(process_.hProcess, kProcessMs) != WAIT_OBJECT_0) return false;
    GetExitCodeProcess(process_.hProcess, code);
    return true;
  }

  HWND form = nullptr;

 private:
  PROCESS_INFORMATION process_ = {};
};

class Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CreateDirectoryA((Here() + "\\screenshots").c_str(), nullptr);
  }
  void SetUp() override {
    root_ = "C:\\fgui-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    RemoveTree(root_);
    CreateDirectoryA(root_.c_str(), nullptr);
  }
  void TearDown() override { RemoveTree(root_); }
  static void RemoveTree(const std::string& path) {
    std::string from = path + std::string(2, '\0');
    SHFILEOPSTRUCTA op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationA(&op);
  }
  std::string root_;
};

// Pixels as the test draws them on the button face, w x h.
Pixels Drawn(int w, int h, const std::function<void(HDC, RECT*)>& draw) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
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
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST_F(Window, StartsOnTheChoosingFace) {
  Fardel app(root_);
  ASSERT_NE(app.form, nullptr);
  EXPECT_EQ(TextOf(app.form), kTitle);
  EXPECT_NE(app.FindOwnWindow("TApplication", kAppTitle), nullptr);
  EXPECT_FALSE(IsWindowVisible(app.DonePanel()));
  EXPECT_FALSE(IsWindowVisible(app.PackPanel()));
  EXPECT_EQ(TextOf(app.Control("TDirectoryListBox")), root_);
  EXPECT_EQ(TextOf(app.Control("TLabel", root_)), root_);  // Label2 shows the folder
  RECT outer;
  GetWindowRect(app.form, &outer);
  EXPECT_EQ(outer.right - outer.left, 340);
  EXPECT_EQ(outer.bottom - outer.top, 272);

  // The controls that do not size themselves stand where they were designed,
  // in their parent's client coordinates.
  const struct {
    HWND hwnd;
    int left, top, width, height;
  } designed[] = {
      {app.Control("TDirectoryListBox"), 56, 39, 198, 111},
      {app.Control("TButton", "Create Upload File"), 75, 193, 166, 25},
      {app.Control("TLabel", root_), 14, 21, 313, 19},
      {app.DonePanel(), 5, 3, 321, 233},
      {app.PackPanel(), 4, 2, 323, 235},
      {app.Control("TButton", "Close"), 128, 199, 75, 25},
  };
  for (const auto& d : designed) {
    ASSERT_NE(d.hwnd, nullptr);
    RECT r;
    GetWindowRect(d.hwnd, &r);
    MapWindowPoints(nullptr, GetParent(d.hwnd), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, d.left) << ClassOf(d.hwnd) << " " << TextOf(d.hwnd);
    EXPECT_EQ(r.top, d.top) << ClassOf(d.hwnd) << " " << TextOf(d.hwnd);
    EXPECT_EQ(r.right - r.left, d.width) << ClassOf(d.hwnd) << " " << TextOf(d.hwnd);
    EXPECT_EQ(r.bottom - r.top, d.height) << ClassOf(d.hwnd) << " " << TextOf(d.hwnd);
  }
  // PackPanel lies uppermost, over DonePanel, over the choosing controls.
  HWND top = GetWindow(app.form, GW_CHILD);
  EXPECT_EQ(top, app.PackPanel());
  EXPECT_EQ(GetWindow(top, GW_HWNDNEXT), app.DonePanel());
  app.Screenshot("choosing-face");

  // Label2 (14, 21, 313 x 19) reaches over the top border of DirBox, and is
  // painted beneath it: the border is drawn all along.
  ASSERT_TRUE(app.BringToFront(app.form));
  RECT border = ScreenRect(app.Control("TDirectoryListBox"));
  border.bottom = border.top + 1;
  border.left += 2, border.right -= 2;
  EXPECT_EQ(Ink(Capture(border)), border.right - border.left);
}

TEST_F(Window, CreatesTheSameFileAsTheConsoleTool) {
  const std::string gui = root_ + "\\gui", cli = root_ + "\\cli";
  MakeVelmora(gui, 12 << 20);  // big enough to watch the compressing face
  MakeVelmora(cli, 12 << 20);
  Fardel app(gui);
  ASSERT_NE(app.form, nullptr);
  PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);

  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.PackPanel()) != 0; }));
  EXPECT_TRUE(WaitFor([&] { return app.Control("TLabel", "Companies DataBase") != nullptr; }));
  app.Screenshot("compressing-face");
  EXPECT_EQ(FindWindowA("Ghost", nullptr), nullptr);

  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.DonePanel()) != 0; }, 60000));
  // The run shows DonePanel first, then hides PackPanel.
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(app.PackPanel()); }, 5000));
  EXPECT_NE(app.Control("TLabel", gui), nullptr);  // DoneDir names the folder
  EXPECT_EQ(app.MessageBoxWindow(), nullptr);
  app.Screenshot("completion-face");
  // The focus is on "Close", and Tab reaches nothing under the panel.
  HWND close = app.Control("TButton", "Close");
  EXPECT_TRUE(WaitFor([&] { return app.Focus() == close; }, 10000)) << "in front: " << app.Foreground();
  ASSERT_TRUE(app.PressKeyIn(app.form, VK_TAB));
  Sleep(300);
  EXPECT_EQ(app.Focus(), close) << "in front: " << app.Foreground();

  std::string command = "\"" + Here() + "\\fardel-cli.exe\" pack \"" + cli + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  WaitForSingleObject(pi.hProcess, 60000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  const std::string from_gui = ReadFile(gui + "\\SupportFile.dat");
  EXPECT_GT(from_gui.size(), 1000u);
  EXPECT_TRUE(from_gui == ReadFile(cli + "\\SupportFile.dat"));
}

TEST_F(Window, FolderThatFailsTheChecksGivesItsMessage) {
  const struct {
    const char* folder;
    const char* ini;  // null: no Velmora.Ini
    const char* message;
  } cases[] = {
      {"empty", nullptr, "The selected folder does not contain Velmora!"},
      {"noini", "[Qor]\r\nUser=Admin\r\n",
       "The Velmora.Ini is invalid - it does not contain a database directory!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = root_ + "\\" + c.folder;
    CreateDirectoryA(folder.c_str(), nullptr);
    if (c.ini) WriteFile(folder + "\\Velmora.Ini", c.ini);
    Fardel app(folder);
    ASSERT_NE(app.form, nullptr);
    PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = app.FilledMessageBox()) != nullptr; }));
    EXPECT_EQ(Fardel::MessageText(box), c.message);
    HWND create = app.Control("TButton", "Create Upload File");
    EXPECT_TRUE(IsWindowEnabled(create)) << "the choosing face is greyed under the message";
    app.Screenshot(std::string("message-") + c.folder, box);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return app.MessageBoxWindow() == nullptr; }));
    EXPECT_TRUE(IsWindowEnabled(create));
    EXPECT_TRUE(WaitFor([&] { return app.Focus() == create; }, 10000)) << "in front: " << app.Foreground();
    EXPECT_FALSE(IsWindowVisible(app.DonePanel()));
    EXPECT_FALSE(IsWindowVisible(app.PackPanel()));
    EXPECT_FALSE(Exists(folder + "\\SupportFile.dat"));
  }
}

// A folder named in Greek on a Western system: its ANSI path holds "?" in
// place of the letters, and the message says so rather than "no Velmora".
TEST_F(Window, FolderNameOutsideTheCodePageIsNamedAsTheReason) {
  if (GetACP() != 1252) GTEST_SKIP() << "the folder name is for code page 1252";
  MakeVelmora(root_ + "\\velmora", 1000);
  const std::wstring greek = std::wstring(root_.begin(), root_.end()) +
                             L"\\\u0394\u03BF\u03BA\u03B9\u03BC\u03AE";
  ASSERT_TRUE(MoveFileW(std::wstring(root_.begin(), root_.end()).append(L"\\velmora").c_str(),
                        greek.c_str()));
  Fardel app(greek);
  ASSERT_NE(app.form, nullptr);
  PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = app.FilledMessageBox()) != nullptr; }));
  EXPECT_NE(Fardel::MessageText(box).find("characters that this program cannot use"),
            std::string::npos)
      << Fardel::MessageText(box);
  app.Screenshot("message-folder-name", box);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitFor([&] { return app.MessageBoxWindow() == nullptr; }));
  EXPECT_FALSE(IsWindowVisible(app.PackPanel()));
  EXPECT_EQ(GetFileAttributesW((greek + L"\\SupportFile.dat").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Window, OpeningAFolderMakesItTheOneThatIsPacked) {
  const std::string child = root_ + "\\child";
  MakeVelmora(child, 1000);
  Fardel app(root_);
  ASSERT_NE(app.form, nullptr);
  HWND dirbox = app.Control("TDirectoryListBox");
  // Lines: c:\, the root folder (open), then its subfolder "child".
  ASSERT_TRUE(app.BringToFront(app.form));
  Fardel::ClickAt(dirbox, 40, 2 * 16 + 8, 2);
  ASSERT_TRUE(WaitFor([&] { return TextOf(dirbox) == child; })) << TextOf(dirbox);
  EXPECT_NE(app.Control("TLabel", child), nullptr);  // Label2 follows

  PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.DonePanel()) != 0; }));
  EXPECT_NE(app.Control("TLabel", child), nullptr);
  // Database=Data was found under the opened folder: it is the current one.
  EXPECT_GT(ReadFile(child + "\\SupportFile.dat").size(), 100u);
  EXPECT_FALSE(Exists(root_ + "\\SupportFile.dat"));
}

TEST_F(Window, TabFollowsTheDesignedTabOrder) {
  Fardel app(root_);
  ASSERT_NE(app.form, nullptr);
  const auto focus = [&] { return app.Focus(); };
  HWND dirbox = app.Control("TDirectoryListBox");
  HWND create = app.Control("TButton", "Create Upload File");
  HWND drives = app.Control("TDriveComboBox");
  ASSERT_TRUE(app.BringToFront(app.form));
  ASSERT_TRUE(WaitFor([&] { return focus() == dirbox; }));
  // DirBox 0, DoCreate 1, the hidden panels 2 and 3, DriveComboBox1 4.
  for (HWND next : {create, drives, dirbox}) {
    ASSERT_TRUE(app.PressKeyIn(app.form, VK_TAB));
    EXPECT_TRUE(WaitFor([&] { return focus() == next; }, 10000)) << ClassOf(next);
  }
  ASSERT_TRUE(app.PressKeyIn(app.form, VK_TAB, true));
  EXPECT_TRUE(WaitFor([&] { return focus() == drives; }, 10000));
}

// The position of a drive in the drive chooser, which lists them all in
// order of their letters.
int DriveIndex(char letter) {
  const DWORD mask = GetLogicalDrives();
  int index = 0;
  for (int d = 0; d < 26; ++d) {
    if (!(mask & (1u << d))) continue;
    if ('a' + d == letter) return index;
    ++index;
  }
  return -1;
}

TEST_F(Window, ChoosingADriveMovesTheFolderList) {
  // tools/wine-run.sh maps R: and Q: to folders of their own.
  const std::string q_folder = std::string(getenv("WINEPREFIX") ? getenv("WINEPREFIX") : "") + "/drive_q";
  if (DriveIndex('r') < 0 || DriveIndex('q') < 0) GTEST_SKIP() << "no drives Q: and R:";
  Fardel app(root_);
  ASSERT_NE(app.form, nullptr);
  HWND combo = app.Control("TDriveComboBox");
  HWND dirbox = app.Control("TDirectoryListBox");
  const auto choose = [&](char letter) {
    SendMessageA(combo, CB_SETCURSEL, DriveIndex(letter), 0);
    PostMessageA(app.form, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  };
  choose('r');
  ASSERT_TRUE(WaitFor([&] { return TextOf(dirbox) == "R:\\"; })) << TextOf(dirbox);
  EXPECT_NE(app.Control("TLabel", "R:\\"), nullptr);

  // A drive that has gone away is not ready: a message, and the choice goes back.
  std::string unix_q = "Z:" + q_folder;
  for (char& c : unix_q) if (c == '/') c = '\\';
  ASSERT_TRUE(RemoveDirectoryA(unix_q.c_str())) << unix_q;
  choose('q');
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = app.FindOwnWindow("#32770", kAppTitle)) != nullptr; }));
  EXPECT_EQ(Fardel::MessageText(box).rfind("Drive Q: is not ready", 0), 0u) << Fardel::MessageText(box);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitFor([&] { return app.FindOwnWindow("#32770", kAppTitle) == nullptr; }));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), DriveIndex('r'));
  EXPECT_EQ(TextOf(dirbox), "R:\\");
  CreateDirectoryA(unix_q.c_str(), nullptr);
}

TEST_F(Window, SupportLineStartsTheMailProgramAndCloseEnds) {
  MakeVelmora(root_, 1000);
  Fardel app(root_);
  ASSERT_NE(app.form, nullptr);
  PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.DonePanel()) != 0; }));

  HWND line = app.LabelStartingWith("Please attach this file");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(TextOf(line),
            std::string("Please attach this file to an E-mail message and send to ") + kSupportAddress);
  ASSERT_TRUE(app.BringToFront(app.form));
  RECT r;
  GetClientRect(line, &r);
  Fardel::ClickAt(line, r.right / 2, r.bottom - 6);
  // Waits for the content, not the name: under Wine a read made as soon as
  // the name appeared has come back empty.
  const std::string expected = std::string("0\n") + kSupportAddress + "\n";
  std::string args;
  EXPECT_TRUE(WaitFor([&] { return (args = ReadFile(root_ + "\\QorMail.args")) == expected; }, kProcessMs))
      << "QorMail.args holds: \"" << args << "\"";
  EXPECT_TRUE(IsWindowVisible(app.DonePanel()));

  PostMessageA(app.Control("TButton", "Close"), BM_CLICK, 0, 0);
  DWORD code = 1;
  ASSERT_TRUE(app.Exited(&code));
  EXPECT_EQ(code, 0u);
}

TEST_F(Window, EnterAndSpacePressTheFocusedButton) {
  Fardel app(root_);  // no Velmora here: each press gives the message
  ASSERT_NE(app.form, nullptr);
  HWND create = app.Control("TButton", "Create Upload File");
  ASSERT_TRUE(app.BringToFront(app.form));
  ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control("TDirectoryListBox"); }));
  ASSERT_TRUE(app.PressKeyIn(app.form, VK_TAB));
  ASSERT_TRUE(WaitFor([&] { return app.Focus() == create; }, 10000));
  for (WORD key : {VK_RETURN, VK_SPACE}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(app.PressKeyIn(app.form, key));
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = app.FilledMessageBox()) != nullptr; }));
    EXPECT_EQ(Fardel::MessageText(box), kNoVelmora);
    // The box is Wine's own: closed by its OK, as the other tests close it.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return app.MessageBoxWindow() == nullptr; }));
    // The focus comes back to the button, so the next key presses it again.
    EXPECT_TRUE(WaitFor([&] { return app.Focus() == create; }, 10000)) << "in front: " << app.Foreground();
  }
}

TEST_F(Window, EnterAndSpaceOnCloseEndTheProgram) {
  MakeVelmora(root_, 1000);
  for (WORD key : {VK_RETURN, VK_SPACE}) {
    SCOPED_TRACE(key);
    Fardel app(root_);
    ASSERT_NE(app.form, nullptr);
    PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.DonePanel()) != 0; }));
    ASSERT_TRUE(app.BringToFront(app.form));
    ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control("TButton", "Close"); }, 10000));
    ASSERT_TRUE(app.PressKeyIn(app.form, key));
    DWORD code = 1;
    ASSERT_TRUE(app.Exited(&code));
    EXPECT_EQ(code, 0u);
  }
}

TEST_F(Window, FocusComesBackWhenTheFormIsActivatedAgain) {
  Fardel app(root_);
  ASSERT_NE(app.form, nullptr);
  HWND create = app.Control("TButton", "Create Upload File");
  ASSERT_TRUE(app.BringToFront(app.form));
  ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control("TDirectoryListBox"); }));
  ASSERT_TRUE(app.PressKeyIn(app.form, VK_TAB));
  ASSERT_TRUE(WaitFor([&] { return app.Focus() == create; }, 10000));

  HWND other = CreateWindowA("STATIC", "another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             200, 100, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(other);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == other; }, 10000));
  ASSERT_TRUE(app.BringToFront(app.form));
  EXPECT_TRUE(WaitFor([&] { return app.Focus() == create; }, 10000));
  DestroyWindow(other);
}

TEST_F(Window, MinimisingTakesTheApplicationToItsTaskBarButton) {
  Fardel app(root_);
  ASSERT_NE(app.form, nullptr);
  HWND application = app.FindOwnWindow("TApplication", kAppTitle);
  HWND create = app.Control("TButton", "Create Upload File");
  ASSERT_TRUE(app.PressKeyIn(app.form, VK_TAB));
  ASSERT_TRUE(WaitFor([&] { return app.Focus() == create; }, 10000));

  PostMessageA(app.form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(WaitFor([&] { return IsIconic(application) && !IsWindowVisible(app.form); }));
  EXPECT_FALSE(IsIconic(app.form));  // no title bar of its own left behind
  // What a click on the task-bar button sends.
  PostMessageA(application, WM_SYSCOMMAND, SC_RESTORE, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsIconic(application) && IsWindowVisible(app.form); }));
  EXPECT_TRUE(WaitFor([&] { return app.Focus() == create; }, 10000));
}

TEST_F(Window, DriveListDropsDownEightLines) {
  Fardel app(root_);
  ASSERT_NE(app.form, nullptr);
  HWND combo = app.Control("TDriveComboBox");
  RECT dropped = {};
  SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  const auto line = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
  const RECT field = ScreenRect(combo);
  ASSERT_GT(line, 0);
  // The rectangle of the list when it drops down (Windows adds the field).
  EXPECT_GE(dropped.bottom - dropped.top, 8 * line) << field.bottom - field.top;
}

TEST_F(Window, LongFolderNameStaysOnOneLineShortenedInItsMiddle) {
  const std::string folder =
      root_ + "\\Velmora for the office in the north building\\Velmora as installed there";
  CreateDirectoryA(folder.substr(0, folder.rfind('\\')).c_str(), nullptr);
  MakeVelmora(folder, 1000);
  Fardel app(folder);
  ASSERT_NE(app.form, nullptr);
  PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.DonePanel()) != 0; }));
  HWND done_dir = app.Control("TLabel", folder);
  ASSERT_NE(done_dir, nullptr);
  app.Screenshot("completion-face-long-folder");

  // On the screen: the folder's start, an ellipsis and its end, on one
  // line, as DrawText shortens a path.
  const RECT r = ClientOnScreen(done_dir);
  const Pixels shown = Capture(r);
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
  const Pixels expected = Drawn(shown.width, shown.height, [&](HDC dc, RECT* area) {
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextA(dc, folder.c_str(), -1, area, DT_SINGLELINE | DT_CENTER | DT_PATH_ELLIPSIS | DT_NOPREFIX);
  });
  DeleteObject(font);
  EXPECT_GT(Ink(expected), 100);
  EXPECT_TRUE(shown.colours == expected.colours);
}

TEST_F(Window, MissingFilesMessageNamesTenFilesThenHowManyMore) {
  const char* locked_names[] = {"Co.MB",     "CoLink.DB", "Consult.DB", "ConsHst.DB", "Cust.MB",
                                "DevItem.DB", "LoanId.DB", "LoanStk.DB", "Option.DB",  "OnHand.DB",
                                "StkQty.DB", "OrdItem.DB", "OrdMisc.DB"};
  // Ten names fit; from eleven on the rest are counted.
  for (const size_t locked : {10u, 11u, 13u}) {
    SCOPED_TRACE(std::to_string(locked) + " files held");
    const std::string folder = root_ + "\\held" + std::to_string(locked);
    MakeVelmora(folder, 1000);
    std::vector<HANDLE> locks;  // held without sharing, so the packer cannot open them
    std::string named;
    for (size_t i = 0; i < locked; ++i) {
      const std::string path = folder + "\\Data\\" + locked_names[i];
      WriteFile(path, "table");
      locks.push_back(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_NE(locks.back(), INVALID_HANDLE_VALUE);
      if (i < 10) named += std::string("\n") + locked_names[i] + " could not be opened: it is in use by another program";
    }
    if (locked > 10) named += "\nand " + std::to_string(locked - 10) + " more";
    Fardel app(folder);
    ASSERT_NE(app.form, nullptr);
    PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = app.FilledMessageBox()) != nullptr; }));
    // The notes come on the completion face, as before.
    EXPECT_TRUE(IsWindowVisible(app.DonePanel()));
    EXPECT_FALSE(IsWindowVisible(app.PackPanel()));
    EXPECT_EQ(Fardel::MessageText(box),
              "These files could not be packed and are missing from the upload file:\n" + named +
                  "\n\nClosing Velmora and trying again may help.");
    RECT screen;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
    EXPECT_LE(ScreenRect(box).bottom - ScreenRect(box).top, screen.bottom - screen.top);
    if (locked == 13) app.Screenshot("message-files-missing", box);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return app.MessageBoxWindow() == nullptr; }));
    for (HANDLE lock : locks) CloseHandle(lock);
  }
}

// A support file over the build's mail limit (FARDEL_MAIL_LIMIT_MB; the
// win64 tests are built with a small one) gets its note after the
// completion face, as missing files do.
TEST_F(Window, ASupportFileTooLargeToMailGetsANote) {
  constexpr uint64_t kLimit = uint64_t{FARDEL_MAIL_LIMIT_MB} << 20;
  if (FARDEL_MAIL_LIMIT_MB > 12) GTEST_SKIP() << "this build's mail limit is " << FARDEL_MAIL_LIMIT_MB << " MB";
  MakeVelmora(root_, 1000);
  // Random bytes do not compress: the support file is larger than they are.
  WriteFile(root_ + "\\Data\\OrdItem.DB", fardel_test::RandomBytes(kLimit + 1000, 3));
  Fardel app(root_);
  ASSERT_NE(app.form, nullptr);
  PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = app.FilledMessageBox()) != nullptr; }, 60000));
  EXPECT_TRUE(IsWindowVisible(app.DonePanel()));
  const std::string text = Fardel::MessageText(box);
  const std::string size = std::to_string(ReadFile(root_ + "\\SupportFile.dat").size());
  EXPECT_NE(text.find("(" + size + " bytes), which may be too large to send by e-mail"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("larger than " + std::to_string(FARDEL_MAIL_LIMIT_MB) + " MB"),
            std::string::npos)
      << text;
  app.Screenshot("message-too-large-to-mail", box);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitFor([&] { return app.MessageBoxWindow() == nullptr; }));
  EXPECT_TRUE(IsWindowVisible(app.DonePanel()));
}

// The faces and the table descriptions, each time one changes.
class FaceRecorder {
 public:
  explicit FaceRecorder(const Fardel& app) : app_(app), worker_([this] { Record(); }) {}
  ~FaceRecorder() { Stop(); }
  void Stop() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
  }
  bool Started() const { return started_; }
  std::vector<std::string> faces, descriptions;

 private:
  static bool Shown(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }
  void Record() {
    HWND done = app_.DonePanel(), pack = app_.PackPanel(), db_name = app_.DBName();
    while (!stop_) {
      const std::string face = Shown(done) ? "completion" : Shown(pack) ? "compressing" : "choosing";
      if (faces.empty() || faces.back() != face) faces.push_back(face);
      started_ = true;
      const std::string text = TextOf(db_name);
      if (!text.empty() && (descriptions.empty() || descriptions.back() != text))
        descriptions.push_back(text);
      Sleep(5);
    }
  }
  const Fardel& app_;
  std::atomic<bool> stop_{false}, started_{false};
  std::thread worker_;
};

TEST_F(Window, FormAnswersWhileTheRunWorks) {
  MakeVelmora(root_, kLongRunFile);
  Fardel app(root_);
  ASSERT_NE(app.form, nullptr);
  HWND application = app.FindOwnWindow("TApplication", kAppTitle);
  FaceRecorder recorder(app);
  ASSERT_TRUE(WaitFor([&] { return recorder.Started(); }));
  PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.PackPanel()) != 0; }));

  // The choosing face stays as it was beneath the compressing face.
  EXPECT_TRUE(IsWindowEnabled(app.Control("TButton", "Create Upload File")));
  const DWORD start = GetTickCount();
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeoutA(app.form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result), 0);
  EXPECT_LT(GetTickCount() - start, 1000u);
  // A move and a paint.
  const RECT before = ScreenRect(app.form);
  SetWindowPos(app.form, nullptr, before.left + 40, before.top + 30, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  EXPECT_TRUE(WaitFor([&] { return ScreenRect(app.form).left == before.left + 40; }, 1000));
  HWND label3 = app.Control("TLabel", "Compressing");
  InvalidateRect(label3, nullptr, TRUE);
  EXPECT_TRUE(WaitFor([&] { return !GetUpdateRect(label3, nullptr, FALSE); }, 1000));
  // Minimised and restored.
  PostMessageA(app.form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(WaitFor([&] { return IsIconic(application) && !IsWindowVisible(app.form); }, 1000));
  PostMessageA(application, WM_SYSCOMMAND, SC_RESTORE, 0);
  // Wine without a window manager takes its time to map the windows again.
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(app.form) != 0; }, 5000));
  // Closing asks nothing and does nothing.
  PostMessageA(app.form, WM_CLOSE, 0, 0);
  PostMessageA(application, WM_CLOSE, 0, 0);
  app.Screenshot("compressing-face-moved");
  ASSERT_TRUE(IsWindowVisible(app.PackPanel())) << "the run ended too soon to show anything";

  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.DonePanel()) != 0; }, 120000));
  Sleep(300);
  recorder.Stop();
  EXPECT_TRUE(app.Running());
  EXPECT_EQ(app.FindOwnWindow("#32770", nullptr), nullptr);
  EXPECT_EQ(recorder.faces, (std::vector<std::string>{"choosing", "compressing", "completion"}));
  // Each description in table order, the first one while its big file is packed.
  const std::vector<std::string> in_order = {
      "Companies DataBase",     "Distributor DataBase", "Customer DataBase",
      "Delivered Items DataBase", "Loans DataBase",     "Options DataBase",
      "Stock Quantities DataBase", "Sales Orders DataBase", "Companies Orders DataBase",
      "Schedules DataBase"};
  ASSERT_FALSE(recorder.descriptions.empty());
  EXPECT_EQ(recorder.descriptions.front(), "Companies DataBase");
  auto next = in_order.begin();
  for (const std::string& seen : recorder.descriptions) {
    next = std::find(next, in_order.end(), seen);
    ASSERT_NE(next, in_order.end()) << seen << " out of order";
  }
}

TEST_F(Window, KeysDuringTheRunDoNotReachTheControls) {
  MakeVelmora(root_, kLongRunFile);
  Fardel app(root_);
  ASSERT_NE(app.form, nullptr);
  HWND drives = app.Control("TDriveComboBox");
  HWND dirbox = app.Control("TDirectoryListBox");
  ASSERT_TRUE(app.BringToFront(app.form));
  ASSERT_TRUE(WaitFor([&] { return app.Focus() == dirbox; }));
  ASSERT_TRUE(app.PressKeyIn(app.form, VK_TAB));
  ASSERT_TRUE(app.PressKeyIn(app.form, VK_TAB));
  ASSERT_TRUE(WaitFor([&] { return app.Focus() == drives; }, 10000));
  const LRESULT drive = SendMessageA(drives, CB_GETCURSEL, 0, 0);
  // The button's click, with the focus left on the drive chooser.
  PostMessageA(app.form, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
               reinterpret_cast<LPARAM>(app.Control("TButton", "Create Upload File")));
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.PackPanel()) != 0; }));
  for (WORD key : {VK_DOWN, VK_END, VK_UP, VK_HOME}) ASSERT_TRUE(app.PressKeyIn(app.form, key));
  Sleep(300);
  ASSERT_TRUE(IsWindowVisible(app.PackPanel())) << "the run ended too soon to show anything";
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.DonePanel()) != 0; }, 120000));
  EXPECT_EQ(SendMessageA(drives, CB_GETCURSEL, 0, 0), drive);
  EXPECT_EQ(TextOf(dirbox), root_);
  EXPECT_GT(ReadFile(root_ + "\\SupportFile.dat").size(), 1000u);
}

TEST(ProgramFile, VersionInEnglishUkAndNoManifest) {
  HMODULE exe = LoadLibraryExA((Here() + "\\fardel.exe").c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr);
  std::vector<WORD> languages;
  EnumResourceLanguagesA(
      exe, reinterpret_cast<LPCSTR>(RT_VERSION), MAKEINTRESOURCEA(VS_VERSION_INFO),
      [](HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR found) CALLBACK -> BOOL {
        reinterpret_cast<std::vector<WORD>*>(found)->push_back(language);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&languages));
  EXPECT_EQ(languages, std::vector<WORD>{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK)});
  // Without a manifest Windows treats the program as one of Velmora's age.
  int manifests = 0;
  EnumResourceNamesA(
      exe, reinterpret_cast<LPCSTR>(RT_MANIFEST),
      [](HMODULE, LPCSTR, LPSTR, LONG_PTR count) CALLBACK -> BOOL {
        ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&manifests));
  EXPECT_EQ(manifests, 0);
  FreeLibrary(exe);
}

}  // namespace
