// A busy run: while the support file is made on the run's thread, the form
// goes on answering, shows each table as it comes, and takes no input.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "fardel_driver.h"

namespace fardel_test {
namespace {

// A table file big enough for a run of several seconds under qemu, where it
// takes most of a minute. Eight cores pack it in two seconds: a run that
// ends before a test's steps are done is made again with a second file that
// one thread deflates for about six seconds, whatever the number of cores.
constexpr size_t kLongRunFile = size_t{40} << 20;
constexpr size_t kSlowFile = size_t{2} << 20;

// The faces, the table descriptions and the progress bar's positions, each
// time one changes.
class FaceRecorder {
 public:
  explicit FaceRecorder(const Fardel& app)
      : done_(app.DonePanel()),
        pack_(app.PackPanel()),
        db_name_(app.DBName()),
        bar_(app.Control("TProgressBar")),
        worker_([this] { Record(); }) {}
  ~FaceRecorder() { Stop(); }
  void Stop() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
  }
  bool Started() const { return started_; }
  std::vector<std::string> faces, descriptions;
  std::vector<int> positions;  // while the compressing face shows

 private:
  static bool Shown(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }
  // The two panels are read one after the other, and the form may change
  // them in between: at a run's end it shows DonePanel, then hides
  // PackPanel, and a read of DonePanel before the first change and of
  // PackPanel after the second would be a choosing face that the form never
  // showed. Each panel changes at most twice in a run, once in a row, so
  // two readings in a row that agree are the panels as they stood together.
  std::string Face() const {
    for (;;) {
      const bool done = Shown(done_), pack = Shown(pack_);
      if (done == Shown(done_) && pack == Shown(pack_))
        return done ? "completion" : pack ? "compressing" : "choosing";
    }
  }
  void Record() {
    while (!stop_) {
      const std::string face = Face();
      if (faces.empty() || faces.back() != face) faces.push_back(face);
      started_ = true;
      const std::string text = TextOf(db_name_);
      if (!text.empty() && (descriptions.empty() || descriptions.back() != text))
        descriptions.push_back(text);
      DWORD_PTR position = 0;
      if (face == "compressing" &&
          SendMessageTimeoutA(bar_, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 1000, &position) &&
          (positions.empty() || positions.back() != static_cast<int>(position)))
        positions.push_back(static_cast<int>(position));
      Sleep(5);
    }
  }
  const HWND done_, pack_, db_name_, bar_;
  std::atomic<bool> stop_{false}, started_{false};
  std::thread worker_;
};

TEST_F(Window, FormAnswersWhileTheRunWorks) {
  for (size_t slow = 0;; slow = kSlowFile) {
    SCOPED_TRACE(slow ? "with a file slow to deflate" : "the big file alone");
    MakeVelmora(root_, kLongRunFile, slow);
    Fardel app(root_);
    ASSERT_NE(app.form, nullptr);
    HWND application = app.FindOwnWindow("TApplication", kAppTitle);
    FaceRecorder recorder(app);
    ASSERT_TRUE(WaitFor([&] { return recorder.Started(); }));
    PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.PackPanel()) != 0; }));

    // The choosing face stays as it was beneath the compressing face.
    EXPECT_TRUE(IsWindowEnabled(app.Control("TButton", "Create Upload File")));
    // Each answer below may take its time on a busy machine: what shows that
    // the run did not hold the window is that they all came while the
    // compressing face still showed (checked after them). A window that
    // does not answer within five seconds is one that Windows calls hung.
    const DWORD start = GetTickCount();
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutA(app.form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result), 0);
    EXPECT_LT(GetTickCount() - start, 5000u);
    // A move and a paint.
    const RECT before = ScreenRect(app.form);
    SetWindowPos(app.form, nullptr, before.left + 40, before.top + 30, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    EXPECT_TRUE(WaitFor([&] { return ScreenRect(app.form).left == before.left + 40; }, 10000));
    HWND label3 = app.Control("TLabel", "Compressing");
    InvalidateRect(label3, nullptr, TRUE);
    EXPECT_TRUE(WaitFor([&] { return !GetUpdateRect(label3, nullptr, FALSE); }, 10000));
    // Minimised and restored; Wine without a window manager takes its time
    // to map the windows again.
    PostMessageA(app.form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(WaitFor([&] { return IsIconic(application) && !IsWindowVisible(app.form); }, 10000));
    PostMessageA(application, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(app.form) != 0; }, 10000));
    // Closing asks nothing and does nothing.
    PostMessageA(app.form, WM_CLOSE, 0, 0);
    PostMessageA(application, WM_CLOSE, 0, 0);
    app.Screenshot("compressing-face-moved");
    if (!IsWindowVisible(app.PackPanel())) {
      ASSERT_EQ(slow, 0u) << "the run ended too soon to show anything";
      continue;
    }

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
    return;
  }
}

// A file opened without sharing, as Velmora holds its tables, until the
// end of the scope.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldFile() {
    if (Held()) CloseHandle(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  const HANDLE handle_;
};

int BarPosition(HWND bar) {
  DWORD_PTR position = 0;
  SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &position);
  return static_cast<int>(position);
}

// The bar beneath the table's description fills as the table files are
// read, never going back, and stands full once the file is made, also when
// a file held by another program leaves its bytes unread; the face's texts
// stay as they were.
TEST_F(Window, ProgressBarFillsAsTheTableFilesAreRead) {
  for (size_t slow = 0;; slow = kSlowFile) {
    SCOPED_TRACE(slow ? "with a file slow to deflate" : "the big file alone");
    MakeVelmora(root_, kLongRunFile, slow);
    const std::string held = root_ + "\\Data\\Cust.DB";
    const HeldFile lock(held);
    ASSERT_TRUE(lock.Held());
    Fardel app(root_);
    ASSERT_NE(app.form, nullptr);
    HWND bar = app.Control("TProgressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetParent(bar), app.PackPanel());
    EXPECT_EQ(TextOf(bar), "");
    const RECT under = ScreenRect(app.DBName()), shown = ScreenRect(bar);
    EXPECT_GE(shown.top, under.bottom);
    EXPECT_GE(shown.left, under.left);
    EXPECT_LE(shown.right, under.right);
    const int full = static_cast<int>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
    EXPECT_GE(full, 100);
    EXPECT_EQ(BarPosition(bar), 0);

    FaceRecorder recorder(app);
    ASSERT_TRUE(WaitFor([&] { return recorder.Started(); }));
    PostMessageA(app.Control("TButton", "Create Upload File"), BM_CLICK, 0, 0);
    const bool partly = WaitFor([&] {
      const int at = BarPosition(bar);
      return (at > 0 && at < full && IsWindowVisible(app.PackPanel())) ||
             IsWindowVisible(app.DonePanel());
    }, 120000) && !IsWindowVisible(app.DonePanel());
    if (partly) app.Screenshot("compressing-face-progress");
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.DonePanel()) != 0; }, 120000));
    recorder.Stop();
    HWND box = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (box = app.FilledMessageBox()) != nullptr; }));
    EXPECT_NE(Fardel::MessageText(box).find("Cust.DB"), std::string::npos) << Fardel::MessageText(box);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return app.MessageBoxWindow() == nullptr; }));
    std::vector<int> between;
    for (int at : recorder.positions)
      if (at > 0 && at < full) between.push_back(at);
    if (between.size() < 3) {
      ASSERT_EQ(slow, 0u) << "the bar stood at " << between.size()
                          << " places between empty and full: the run ended too soon, or the "
                             "bar did not move";
      continue;
    }
    EXPECT_TRUE(std::is_sorted(recorder.positions.begin(), recorder.positions.end()));
    EXPECT_EQ(BarPosition(bar), full);
    EXPECT_NE(app.Control("TLabel", "Compressing"), nullptr);
    ASSERT_FALSE(recorder.descriptions.empty());
    EXPECT_EQ(recorder.descriptions.front(), "Companies DataBase");
    return;
  }
}

TEST_F(Window, KeysDuringTheRunDoNotReachTheControls) {
  for (size_t slow = 0;; slow = kSlowFile) {
    SCOPED_TRACE(slow ? "with a file slow to deflate" : "the big file alone");
    MakeVelmora(root_, kLongRunFile, slow);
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
    if (!IsWindowVisible(app.PackPanel())) {
      ASSERT_EQ(slow, 0u) << "the run ended too soon to show anything";
      continue;
    }
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.DonePanel()) != 0; }, 120000));
    EXPECT_EQ(SendMessageA(drives, CB_GETCURSEL, 0, 0), drive);
    EXPECT_EQ(TextOf(dirbox), root_);
    EXPECT_GT(ReadFile(root_ + "\\SupportFile.dat").size(), 1000u);
    return;
  }
}

}  // namespace
}  // namespace fardel_test
