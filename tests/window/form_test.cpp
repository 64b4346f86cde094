// The form and the VCL stand-in in the test's own process, for what a driver
// from outside cannot bring about.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "SupportFile.h"
#include "fardel_driver.h"
#include "run_faces.h"
#include "support_run.h"
#include "vcl/internal.h"
#include "vcl/vcl.h"

namespace {

const char kTitle[] = "form test";

// Waits on a thread of its own for a message box of this process with the
// given title, keeps its text and presses its OK.
class BoxCloser {
 public:
  explicit BoxCloser(const char* title) : title_(title), worker_([this] { Watch(); }) {}
  ~BoxCloser() { Wait(); }
  const std::string& Text() {
    Wait();
    return text_;
  }

 private:
  void Wait() {
    if (worker_.joinable()) worker_.join();
  }
  // Wine's message box ignores a posted OK, and one found before its text is
  // in it may not take a sent one yet: press OK until the box is gone.
  void Watch() {
    for (int waited = 0; waited < 30000; waited += 20, Sleep(20)) {
      HWND box = OwnBox();
      if (!box) {
        if (!text_.empty()) return;
        continue;
      }
      if (text_.empty()) text_ = TextOf(box);
      if (!text_.empty())
        SendMessageTimeoutA(box, WM_COMMAND, IDOK, 0, SMTO_ABORTIFHUNG, 1000, nullptr);
    }
  }
  // Only this process's box: the window tests may have boxes of the same
  // title up at the same time.
  HWND OwnBox() const {
    for (HWND box = nullptr; (box = FindWindowExA(nullptr, box, "#32770", title_));) {
      DWORD process = 0;
      GetWindowThreadProcessId(box, &process);
      if (process == GetCurrentProcessId()) return box;
    }
    return nullptr;
  }
  static std::string TextOf(HWND box) {
    std::string text;
    EnumChildWindows(
        box,
        [](HWND hwnd, LPARAM lp) CALLBACK -> BOOL {
          char cls[64] = "", text[4096] = "";
          GetClassNameA(hwnd, cls, sizeof cls);
          GetWindowTextA(hwnd, text, sizeof text);
          if (std::string(cls) == "Static" && text[0]) *reinterpret_cast<std::string*>(lp) = text;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
  }
  const char* title_;
  std::string text_;
  std::thread worker_;
};

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Hands the messages of this thread on until done() or a minute, but for
// those that held_back() keeps.
void PumpUntil(const std::function<bool()>& done,
               const std::function<bool(const MSG&)>& held_back = nullptr) {
  for (int waited = 0; waited < 60000 && !done(); waited += 10) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!held_back || !held_back(msg)) DispatchMessageA(&msg);
    Sleep(10);
  }
}

constexpr UINT kThrowError = WM_APP + 100;
constexpr UINT kThrowOther = WM_APP + 101;

class ThrowingPanel : public vcl::TPanel {
 public:
  using TPanel::TPanel;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == kThrowError) throw std::runtime_error("The folder list failed");
    if (msg == kThrowOther) throw 42;
    return TPanel::HandleMessage(msg, wp, lp);
  }
};

class Vcl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vcl::Application->Initialize();
    vcl::Application->SetTitle(kTitle);
  }
};

TEST_F(Vcl, ExceptionInAWindowProcedureIsShownAndTheWindowStays) {
  vcl::TForm form("TTestForm", "Form");
  auto* panel = new ThrowingPanel(&form, &form, "Panel");
  form.CreateHandle();
  const struct {
    UINT message;
    const char* shown;
  } cases[] = {
      {kThrowError, "The folder list failed."},
      {kThrowOther, "An unexpected error occurred."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    BoxCloser closer(kTitle);
    EXPECT_EQ(SendMessageA(panel->Handle(), c.message, 0, 0), 0);
    EXPECT_EQ(closer.Text(), c.shown);
    EXPECT_TRUE(IsWindow(panel->Handle()));
  }
}

TEST_F(Vcl, ThreadWorksApartAndEndsOnTheApplicationsThread) {
  const DWORD application_thread = GetCurrentThreadId();
  DWORD worked_on = 0, synchronized_on = 0, terminated_on = 0;
  BoxCloser closer(kTitle);
  vcl::TThread thread(
      [&] {
        worked_on = GetCurrentThreadId();
        vcl::TThread::Synchronize([&] { synchronized_on = GetCurrentThreadId(); });
        throw std::runtime_error("The run failed");
      },
      [&] { terminated_on = GetCurrentThreadId(); });
  PumpUntil([&] { return terminated_on != 0; });
  EXPECT_NE(worked_on, application_thread);
  EXPECT_EQ(synchronized_on, application_thread);
  EXPECT_EQ(terminated_on, application_thread);
  EXPECT_EQ(closer.Text(), "The run failed.");  // shown before the end
}

// Deleting a thread whose work runs would hang the window: it stops the
// program and says why.
TEST_F(Vcl, ThreadDeletedWhileItsWorkRunsStopsTheProgram) {
  EXPECT_DEATH(
      { vcl::TThread thread([] { Sleep(3000); }, [] {}); },
      "TThread deleted before its work had ended");
}

// Counts the messages that other threads send the application's window:
// each is a round trip for which the sender waits.
class RoundTrips {
 public:
  RoundTrips() {
    count_ = 0;
    base_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        vcl::Application->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Count)));
  }
  ~RoundTrips() {
    SetWindowLongPtrA(vcl::Application->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base_));
  }
  int Made() const { return count_; }

 private:
  static LRESULT CALLBACK Count(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (InSendMessage()) ++count_;
    return CallWindowProcA(base_, hwnd, msg, wp, lp);
  }
  static inline std::atomic<int> count_{0};
  static inline WNDPROC base_ = nullptr;
};

// The run waits for the window once for each table (to show its description
// and repaint the face), and a few times as it starts and ends.
TEST_F(Vcl, RunWaitsForTheWindowOncePerTable) {
  char start[MAX_PATH];
  GetCurrentDirectoryA(sizeof start, start);
  const std::string folder = "C:\\fform-run";
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA((folder + "\\Data").c_str(), nullptr);
  WriteFile(folder + "\\Velmora.Ini", "[Qor]\r\nDatabase=Data\r\n");
  WriteFile(folder + "\\Data\\Co.DB", "the companies");
  WriteFile(folder + "\\Data\\Sched.PX", "index");
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  {
    TForm1 form;
    RoundTrips trips;
    form.DoCreateClick(form.DoCreate);
    PumpUntil([&] { return form.ActiveControl == form.DoneCLose; });
    EXPECT_EQ(form.ActiveControl, form.DoneCLose);
    EXPECT_TRUE(form.DonePanel->Visible());
    EXPECT_FALSE(form.PackPanel->Visible());
    const int tables = static_cast<int>(fardel::kTableCount);
    EXPECT_GE(trips.Made(), tables);
    EXPECT_LT(trips.Made(), 2 * tables);
  }
  SetCurrentDirectoryA(start);
  vcl::Application->OnMessage = nullptr;  // it would call on the form that is gone
  for (const char* file : {"\\Data\\Co.DB", "\\Data\\Sched.PX", "\\Velmora.Ini",
                           "\\SupportFile.dat"})
    DeleteFileA((folder + file).c_str());
  RemoveDirectoryA((folder + "\\Data").c_str());
  RemoveDirectoryA(folder.c_str());
}

// Once the run has read every table file, the bar on the compressing face
// stands full by the bytes counted, before the completion face replaces
// it: the run's end is held back here until the bar has been seen.
TEST_F(Vcl, ProgressBarStandsFullOnceEveryFileHasBeenRead) {
  char start[MAX_PATH];
  GetCurrentDirectoryA(sizeof start, start);
  const std::string folder = "C:\\fform-progress";
  fardel_test::MakeVelmora(folder, 4 << 20);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  {
    TForm1 form;
    form.Show();
    form.DoCreateClick(form.DoCreate);
    std::optional<MSG> run_end;
    PumpUntil([&] { return run_end && form.ProgressBar1->Position() == fardel::kProgressSteps; },
              [&](const MSG& msg) {
                if (msg.message != vcl::internal::kThreadTerminatedMessage) return false;
                run_end = msg;
                return true;
              });
    ASSERT_TRUE(run_end) << "the run did not end";
    EXPECT_EQ(form.ProgressBar1->Position(), fardel::kProgressSteps);
    EXPECT_EQ(form.ProgressBar1->Max(), fardel::kProgressSteps);
    EXPECT_TRUE(form.PackPanel->Visible());
    EXPECT_EQ(SendMessageA(form.ProgressBar1->Handle(), PBM_GETPOS, 0, 0), fardel::kProgressSteps);
    UpdateWindow(form.Handle());
    fardel_test::SaveScreenshot("compressing-face-full", fardel_test::ScreenRect(form.Handle()));
    DispatchMessageA(&*run_end);
    PumpUntil([&] { return form.ActiveControl == form.DoneCLose; });
    EXPECT_TRUE(form.DonePanel->Visible());
    EXPECT_FALSE(form.PackPanel->Visible());
  }
  SetCurrentDirectoryA(start);
  vcl::Application->OnMessage = nullptr;  // it would call on the form that is gone
  for (const char* file : {"\\Data\\Co.DB", "\\Data\\Cust.DB", "\\Data\\Sched.PX",
                           "\\Velmora.Ini", "\\SupportFile.dat"})
    DeleteFileA((folder + file).c_str());
  RemoveDirectoryA((folder + "\\Data").c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST_F(Vcl, FormStartedInAFolderItCannotEnterPacksNothing) {
  // A current directory longer than a path may be: the form cannot take it.
  char start[MAX_PATH];
  GetCurrentDirectoryA(sizeof start, start);
  std::wstring deep = L"C:\\fform-deep";
  while (deep.size() < MAX_PATH + 20) {
    CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr);
    deep += L"\\a folder deep down";
  }
  CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr);
  if (!SetCurrentDirectoryW(deep.c_str())) GTEST_SKIP() << "no current directory that long";
  DeleteFileA("C:\\SupportFile.dat");

  TForm1 form;
  EXPECT_EQ(form.DirBox->Directory(), "");
  BoxCloser closer("Support File Create");
  form.DoCreateClick(form.DoCreate);
  EXPECT_EQ(closer.Text(),
            "The selected folder cannot be opened - choose the folder containing Velmora!");
  EXPECT_EQ(GetFileAttributesA("C:\\SupportFile.dat"), INVALID_FILE_ATTRIBUTES);
  SetCurrentDirectoryA(start);
  vcl::Application->OnMessage = nullptr;  // it would call on the form that is gone
  for (; deep.size() > 3; deep.resize(deep.rfind(L'\\'))) RemoveDirectoryW((L"\\\\?\\" + deep).c_str());
}

// Over the support line of the completion face the mouse keeps the arrow
// that the rest of the form shows.
TEST_F(Vcl, SupportLineShowsTheArrowCursor) {
  TForm1 form;
  form.DonePanel->SetVisible(true);
  HWND line = form.Label7->Handle();
  SetCursor(nullptr);
  SendMessageA(line, WM_SETCURSOR, reinterpret_cast<WPARAM>(line),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_NE(GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  vcl::Application->OnMessage = nullptr;  // it would call on the form that is gone
}

}  // namespace
