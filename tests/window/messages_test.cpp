// The messages of a run: a folder that is not a Velmora folder or cannot be
// used, files that could not be packed, a support file too large to mail.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fardel_config.h"
#include "fardel_driver.h"
#include "test_data.h"
#include "user_texts.h"

namespace fardel_test {
namespace {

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

// The program's own failures end with what to do, and a long path stands
// on a line of its own, so that the box does not break it.
TEST_F(Window, ADatabaseFolderThatCannotBeReadSaysWhatToDo) {
  const std::string folder = root_ + "\\unreadable";
  const std::string database =
      root_ + "\\a-folder-with-a-rather-long-name-for-the-velmora-database\\Data";
  CreateDirectoryA(folder.c_str(), nullptr);
  WriteFile(folder + "\\Velmora.Ini", "[Qor]\r\nDatabase=" + database + "\r\n");
  Fardel app(folder);
  ASSERT_NE(app.form, nullptr);
  PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = app.FilledMessageBox()) != nullptr; }));
  const std::string text = Fardel::MessageText(box);
  EXPECT_EQ(text.rfind("The database folder named in Velmora.Ini cannot be read:\n\n" + database +
                           "\n\n",
                       0),
            0u)
      << text;
  const std::string step = std::string(". ") + kDatabaseUnreadableStep;
  EXPECT_EQ(text.substr(text.size() - std::min(text.size(), step.size())), step) << text;
  app.Screenshot("message-database-unreadable", box);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitFor([&] { return app.MessageBoxWindow() == nullptr; }));
}

// An empty database folder is a failure: the choosing face stays, no
// support file is made, and the message names the folder in full.
TEST_F(Window, AnEmptyDatabaseFolderIsAFailure) {
  const std::string folder = root_ + "\\nodata";
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA((folder + "\\Data").c_str(), nullptr);
  WriteFile(folder + "\\Velmora.Ini", "[Qor]\r\nDatabase=Data\r\n");
  Fardel app(folder);
  ASSERT_NE(app.form, nullptr);
  PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = app.FilledMessageBox()) != nullptr; }));
  EXPECT_FALSE(IsWindowVisible(app.DonePanel()));
  EXPECT_EQ(Fardel::MessageText(box), std::string(kNoTableFilesHead) + "\n\n" + folder +
                                          "\\Data\n\n" + kNoTableFilesStep);
  app.Screenshot("message-no-table-files", box);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitFor([&] { return app.MessageBoxWindow() == nullptr; }));
  EXPECT_EQ(GetFileAttributesA((folder + "\\SupportFile.dat").c_str()), INVALID_FILE_ATTRIBUTES);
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

// Ten files are named a line each; more are named a line for each cause,
// every one of them, so that the clerk can tell support which are missing.
TEST_F(Window, MissingFilesMessageNamesEveryFile) {
  const char* locked_names[] = {"Co.MB",     "CoLink.DB", "Consult.DB", "ConsHst.DB", "Cust.MB",
                                "DevItem.DB", "LoanId.DB", "LoanStk.DB", "Option.DB",  "OnHand.DB",
                                "StkQty.DB", "OrdItem.DB", "OrdMisc.DB"};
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
      if (locked <= 10)
        named += std::string("\n") + locked_names[i] +
                 " could not be opened: it is in use by another program";
      else
        named += (i == 0 ? "\nCould not be opened: it is in use by another program: " : ", ") +
                 std::string(locked_names[i]);
    }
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
                  "\n\n" + fardel_test::kInUseStep + "\n\n" + fardel_test::kMissingStep);
    RECT screen;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
    EXPECT_LE(ScreenRect(box).bottom - ScreenRect(box).top, screen.bottom - screen.top);
    if (locked == 13) app.Screenshot("message-files-missing", box);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return app.MessageBoxWindow() == nullptr; }));
    for (HANDLE lock : locks) CloseHandle(lock);
  }
}

// A support file over the build's mail limit (FARDEL_MAIL_LIMIT_MB) gets
// its note after the completion face, as missing files do. The i686 build
// leaves it out: under qemu-i386 packing the limit's megabytes takes most of
// a minute, and the note is the same portable code.
TEST_F(Window, ASupportFileTooLargeToMailGetsANote) {
  if (sizeof(void*) == 4) GTEST_SKIP() << "packing " << FARDEL_MAIL_LIMIT_MB << " MB under qemu-i386";
  constexpr uint64_t kLimit = uint64_t{FARDEL_MAIL_LIMIT_MB} << 20;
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

}  // namespace
}  // namespace fardel_test
