// Choosing the folder to pack: the folder list and the drive chooser.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "fardel_driver.h"

namespace fardel_test {
namespace {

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

// A single click only highlights a folder in the list. The button packs the
// list's own folder when it holds Velmora, else the highlighted one when
// that one does, which the list then opens.
TEST_F(Window, ASingleClickChoosesTheHighlightedVelmoraFolder) {
  const struct {
    const char* what;
    bool open_holds_velmora, highlighted_holds_velmora;
    const char* packed;  // "open", "highlighted" or none: the message
  } cases[] = {
      {"highlighted", false, true, "highlighted"},
      {"both", true, true, "open"},
      {"neither", false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string open = root_ + "\\" + c.what, highlighted = open + "\\child";
    CreateDirectoryA(open.c_str(), nullptr);
    CreateDirectoryA(highlighted.c_str(), nullptr);
    if (c.open_holds_velmora) MakeVelmora(open, 1000);
    if (c.highlighted_holds_velmora) MakeVelmora(highlighted, 1000);
    Fardel app(open);
    ASSERT_NE(app.form, nullptr);
    HWND dirbox = app.Control("TDirectoryListBox");
    // Lines: c:\, the root folder, the open folder, then its subfolders:
    // "child", and "Data" where the open folder holds Velmora.
    ASSERT_TRUE(app.BringToFront(app.form));
    Fardel::ClickAt(dirbox, 40, 3 * 16 + 8);
    ASSERT_TRUE(WaitFor([&] { return SendMessageA(dirbox, LB_GETCURSEL, 0, 0) == 3; }));
    EXPECT_EQ(TextOf(dirbox), open);  // highlighted, not opened
    if (c.packed && std::string(c.packed) == "highlighted") app.Screenshot("single-click-highlighted");

    PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
    if (!c.packed) {
      HWND box = nullptr;
      ASSERT_TRUE(WaitFor([&] { return (box = app.FilledMessageBox()) != nullptr; }));
      EXPECT_EQ(Fardel::MessageText(box), "The selected folder does not contain Velmora!");
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      EXPECT_TRUE(WaitFor([&] { return app.MessageBoxWindow() == nullptr; }));
      EXPECT_EQ(TextOf(dirbox), open);
      continue;
    }
    const std::string packed = std::string(c.packed) == "open" ? open : highlighted;
    const std::string other = packed == open ? highlighted : open;
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.DonePanel()) != 0; }));
    EXPECT_EQ(TextOf(dirbox), packed);                   // the list shows where it went
    EXPECT_NE(app.Control("TLabel", packed), nullptr);  // and so do Label2 and DoneDir
    EXPECT_GT(ReadFile(packed + "\\SupportFile.dat").size(), 100u);
    EXPECT_FALSE(Exists(other + "\\SupportFile.dat"));
    if (packed == highlighted) app.Screenshot("single-click-completion");
  }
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

}  // namespace
}  // namespace fardel_test
