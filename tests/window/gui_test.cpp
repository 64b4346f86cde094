// Drives fardel.exe as a user would: it is started in a prepared folder, and
// found, read and worked through its windows' own messages and real input.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "png_writer.h"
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
  char text[1024] = "";
  if (hwnd) GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

std::string ClassOf(HWND hwnd) {
  char name[256] = "";
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

std::string TableLike(size_t size) {
  std::string bytes;
  unsigned seed = 7;
  while (bytes.size() < size) {
    seed = seed * 1103515245 + 12345;
    char record[64];
    snprintf(record, sizeof record, "%08u%-20s%06u ", seed % 100000,
             (seed >> 8) % 2 ? "Harbour Mills" : "Blue Widget", (seed >> 4) % 1000);
    bytes += record;
  }
  bytes.resize(size);
  return bytes;
}

// A Velmora folder: Velmora.Ini naming Data, and a few table files.
void MakeVelmora(const std::string& folder, size_t big_file) {
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA((folder + "\\Data").c_str(), nullptr);
  WriteFile(folder + "\\Velmora.Ini", "[Qor]\r\nDatabase=Data\r\n");
  WriteFile(folder + "\\Data\\Co.DB", TableLike(big_file));
  WriteFile(folder + "\\Data\\Cust.DB", TableLike(20000));
  WriteFile(folder + "\\Data\\Sched.PX", "index");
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
                               folder.c_str(), &si, &process_));
    // The form is ready for the user once it is shown.
    WaitFor([&] {
      form = FindOwnWindow("TForm1", kTitle);
      return form && IsWindowVisible(form);
    });
  }
  ~Fardel() {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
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

  void Screenshot(const std::string& name) const {
    SetForegroundWindow(form);
    Sleep(300);
    RECT r;
    GetWindowRect(form, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    std::vector<uint8_t> rgb;
    for (int i = 0; i < w * h; ++i) {
      const uint8_t* px = static_cast<uint8_t*>(bits) + i * 4;
      rgb.insert(rgb.end(), {px[2], px[1], px[0]});
    }
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    EXPECT_TRUE(WritePng(Here() + "\\screenshots\\" + name + ".png", w, h, rgb));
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

  bool Exited(DWORD* code) const {
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) return false;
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
  EXPECT_FALSE(IsWindowVisible(app.PackPanel()));
  EXPECT_NE(app.Control("TLabel", gui), nullptr);  // DoneDir names the folder
  EXPECT_EQ(app.MessageBoxWindow(), nullptr);
  app.Screenshot("completion-face");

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
    ASSERT_TRUE(WaitFor([&] { return (box = app.MessageBoxWindow()) != nullptr; }));
    EXPECT_EQ(Fardel::MessageText(box), c.message);
    app.Screenshot(std::string("message-") + c.folder);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return app.MessageBoxWindow() == nullptr; }));
    EXPECT_FALSE(IsWindowVisible(app.DonePanel()));
    EXPECT_FALSE(IsWindowVisible(app.PackPanel()));
    EXPECT_FALSE(Exists(folder + "\\SupportFile.dat"));
  }
}

TEST_F(Window, OpeningAFolderMakesItTheOneThatIsPacked) {
  const std::string child = root_ + "\\child";
  MakeVelmora(child, 1000);
  Fardel app(root_);
  ASSERT_NE(app.form, nullptr);
  HWND dirbox = app.Control("TDirectoryListBox");
  // Lines: c:\, the root folder (open), then its subfolder "child".
  SetForegroundWindow(app.form);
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

TEST_F(Window, TabFollowsTheDesignedTabOrder) {
  Fardel app(root_);
  ASSERT_NE(app.form, nullptr);
  const DWORD thread = GetWindowThreadProcessId(app.form, nullptr);
  const auto focus = [thread] {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(thread, &info);
    return info.hwndFocus;
  };
  HWND dirbox = app.Control("TDirectoryListBox");
  HWND create = app.Control("TButton", "Create Upload File");
  HWND drives = app.Control("TDriveComboBox");
  SetForegroundWindow(app.form);
  ASSERT_TRUE(WaitFor([&] { return focus() == dirbox; }));
  // DirBox 0, DoCreate 1, the hidden panels 2 and 3, DriveComboBox1 4.
  for (HWND next : {create, drives, dirbox}) {
    PressKey(VK_TAB);
    EXPECT_TRUE(WaitFor([&] { return focus() == next; }, 3000)) << ClassOf(next);
  }
  PressKey(VK_TAB, true);
  EXPECT_TRUE(WaitFor([&] { return focus() == drives; }, 3000));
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
  SetForegroundWindow(app.form);
  RECT r;
  GetClientRect(line, &r);
  Fardel::ClickAt(line, r.right / 2, r.bottom - 6);
  ASSERT_TRUE(WaitFor([&] { return Exists(root_ + "\\QorMail.args"); }));
  EXPECT_EQ(ReadFile(root_ + "\\QorMail.args"), std::string("0\n") + kSupportAddress + "\n");
  EXPECT_TRUE(IsWindowVisible(app.DonePanel()));

  PostMessageA(app.Control("TButton", "Close"), BM_CLICK, 0, 0);
  DWORD code = 1;
  ASSERT_TRUE(app.Exited(&code));
  EXPECT_EQ(code, 0u);
}

}  // namespace
