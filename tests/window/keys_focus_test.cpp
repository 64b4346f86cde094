// Keys and the focus: the tab order, the keys that press buttons, and where
// the focus goes when the form is activated, minimised and restored.
#include <gtest/gtest.h>
#include <windows.h>

#include "fardel_driver.h"

namespace fardel_test {
namespace {

const char kNoVelmora[] = "The selected folder does not contain Velmora!";

// Brings the form to the front and tabs from the folder list, where the
// focus starts, to "Create Upload File".
void FocusCreateButton(const Fardel& app) {
  ASSERT_TRUE(app.BringToFront(app.form));
  ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control("TDirectoryListBox"); }));
  ASSERT_TRUE(app.PressKeyIn(app.form, VK_TAB));
  ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control("TButton", "Create Upload File"); }, 10000));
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

// A program for each key: a key pressed while the run before is still ending
// is dropped with the rest of the run's input, and from outside the program
// the end of a run that only gave a message cannot be seen.
TEST_F(Window, EnterAndSpacePressTheFocusedButton) {
  for (WORD key : {VK_RETURN, VK_SPACE}) {
    SCOPED_TRACE(key);
    Fardel app(root_);  // no Velmora here: the press gives the message
    ASSERT_NE(app.form, nullptr);
    HWND create = app.Control("TButton", "Create Upload File");
    ASSERT_NO_FATAL_FAILURE(FocusCreateButton(app));
    ASSERT_TRUE(app.PressKeyIn(app.form, key));
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = app.FilledMessageBox()) != nullptr; }));
    EXPECT_EQ(Fardel::MessageText(box), kNoVelmora);
    // The box is Wine's own: closed by its OK, as the other tests close it.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return app.MessageBoxWindow() == nullptr; }));
    // The focus comes back to the button, for the next press.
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
  ASSERT_NO_FATAL_FAILURE(FocusCreateButton(app));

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

}  // namespace
}  // namespace fardel_test
