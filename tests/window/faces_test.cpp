// The three faces of the window: choosing, compressing, completion, and
// what the completion face does.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "fardel_driver.h"
#include "support_address.h"

namespace fardel_test {
namespace {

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
  // The window shows DonePanel first, then hides PackPanel.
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
  ASSERT_TRUE(StartProgram(command, [&] {
    return CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  })) << "error " << GetLastError();
  WaitForSingleObject(pi.hProcess, 60000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  const std::string from_gui = ReadFile(gui + "\\SupportFile.dat");
  EXPECT_GT(from_gui.size(), 1000u);
  EXPECT_TRUE(from_gui == ReadFile(cli + "\\SupportFile.dat"));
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

}  // namespace
}  // namespace fardel_test
