#include "SupportFile.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "run_texts.h"
#include "support_run.h"

using namespace vcl;

TForm1* Form1 = nullptr;

namespace {

TLabel* MakeLabel(TForm1* form, TControl* parent, const char* name, int left, int top, int width,
                  int height, const std::string& caption) {
  auto* label = new TLabel(form, parent, name);
  label->SetBounds(left, top, width, height);
  label->SetCaption(caption);
  return label;
}

TButton* MakeButton(TForm1* form, TControl* parent, const char* name, int left, int top,
                    int width, int height, const char* caption, int tab_order) {
  auto* button = new TButton(form, parent, name);
  button->SetBounds(left, top, width, height);
  button->SetCaption(caption);
  button->SetTabOrder(tab_order);
  return button;
}

constexpr char kNoFolderMessage[] =
    "The selected folder cannot be opened - choose the folder containing Velmora!";

// The bar follows the bytes read this often while a run works.
constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressEveryMs = 100;

bool HoldsVelmoraIni(std::wstring folder) {
  if (folder.empty()) return false;
  if (folder.back() != L'\\') folder += L'\\';
  const DWORD attributes = GetFileAttributesW((folder + L"Velmora.Ini").c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// The form as designed (96 pixels per inch; the form's numbers are its outer
// bounds). Later controls lie over earlier ones, PackPanel uppermost.
TForm1::TForm1() : TForm("TForm1", "Form1") {
  SetBounds(243, 173, 340, 272);
  SetCaption("Create Upload File for Support");
  SetFont(TFont{});

  DirBox = new TDirectoryListBox(this, this, "DirBox");
  DirBox->SetBounds(56, 39, 198, 111);
  DirBox->SetTabOrder(0);
  Label1 = MakeLabel(this, this, "Label1", 82, 4, 174, 13, "Select the Folder containing Velmora:");
  DoCreate = MakeButton(this, this, "DoCreate", 75, 193, 166, 25, "Create Upload File", 1);
  DoCreate->OnClick = static_cast<TNotifyEvent>(&TForm1::DoCreateClick);
  Label2 = MakeLabel(this, this, "Label2", 14, 21, 313, 19, "");
  Label2->Alignment = TAlignment::taCenter;
  Label2->AutoSize = false;
  Label2->PathEllipsis = true;
  DirBox->DirLabel = Label2;
  DriveComboBox1 = new TDriveComboBox(this, this, "DriveComboBox1");
  DriveComboBox1->SetBounds(56, 156, 198, 19);
  DriveComboBox1->SetTabOrder(4);
  DriveComboBox1->DirList = DirBox;
  DirBox->DriveCombo = DriveComboBox1;

  DonePanel = new TPanel(this, this, "DonePanel");
  DonePanel->SetBounds(5, 3, 321, 233);
  DonePanel->SetVisible(false);
  DonePanel->SetTabOrder(3);
  Label4 = MakeLabel(this, DonePanel, "Label4", 80, 28, 161, 13, "The Upload file has been created!");
  Label5 = MakeLabel(this, DonePanel, "Label5", 115, 69, 77, 13, "It is in the folder ");
  DoneDir = MakeLabel(this, DonePanel, "DoneDir", 12, 88, 297, 13, "");
  DoneDir->Alignment = TAlignment::taCenter;
  DoneDir->AutoSize = false;
  DoneDir->PathEllipsis = true;
  Label6 = MakeLabel(this, DonePanel, "Label6", 67, 126, 136, 13, "and is called  SupportFile.dat");
  Label7 = MakeLabel(this, DonePanel, "Label7", 28, 161, 265, 26,
                     std::string("Please attach this file to an E-mail message and send to ") +
                         kSupportAddress);
  Label7->Alignment = TAlignment::taCenter;
  Label7->WordWrap = true;
  Label7->OnClick = static_cast<TNotifyEvent>(&TForm1::Label7Click);
  DoneCLose = MakeButton(this, DonePanel, "DoneCLose", 128, 199, 75, 25, "Close", 0);
  DoneCLose->OnClick = static_cast<TNotifyEvent>(&TForm1::DoneCLoseClick);

  PackPanel = new TPanel(this, this, "PackPanel");
  PackPanel->SetBounds(4, 2, 323, 235);
  PackPanel->SetVisible(false);
  PackPanel->SetTabOrder(2);
  Label3 = MakeLabel(this, PackPanel, "Label3", 101, 51, 112, 24, "Compressing");
  Label3->SetFont(TFont{"MS Sans Serif", -19, false});
  DBName = MakeLabel(this, PackPanel, "DBName", 26, 93, 264, 26, "");
  DBName->Alignment = TAlignment::taCenter;
  DBName->AutoSize = false;
  DBName->SetFont(TFont{"MS Sans Serif", -13, true});
  // Beneath the description: how much of the table files has been read.
  ProgressBar1 = new TProgressBar(this, PackPanel, "ProgressBar1");
  ProgressBar1->SetBounds(26, 131, 264, 16);
  ProgressBar1->SetMax(fardel::kProgressSteps);
  DirBox->OnNameOutsideCodePage = static_cast<TNotifyEvent>(&TForm1::DirBoxNameOutsideCodePage);

  CreateHandle();
  DriveComboBox1->Fill();
  // A starting folder that cannot be entered leaves the list without one.
  DirBox->SetDirectory(".");
  Application->OnMessage = [this](const MSG& msg) { return IgnoredDuringRun(msg); };
}

// The run works on a thread of its own, so that the window goes on painting
// and can be moved and minimised; the run's calls on the window are carried
// out on the window's thread (below).
void TForm1::DoCreateClick(TControl*) {
  if (run_) return;
  std::string folder;
  if (!ChooseFolder(&folder)) return;
  run_ = std::make_unique<TThread>(
      [this, folder] {
        fardel::RunSupportFile(folder, {fardel::DefaultJobs()}, *this, fardel::NativePlatform());
      },
      [this] { RunReturned(); });
}

// A single click only highlights a line of the folder list. When the list's
// own folder holds no Velmora but the highlighted one does, that is the one
// meant: it is opened, so that the list shows the folder packed. The run is
// given the folder's path and opens the folder itself.
bool TForm1::ChooseFolder(std::string* folder) {
  if (!HoldsVelmoraIni(DirBox->ShownDirectory()) && HoldsVelmoraIni(DirBox->HighlightedFolder()) &&
      !DirBox->OpenHighlighted())
    return false;
  *folder = DirBox->Directory();
  if (!folder->empty()) return true;
  // The list has no folder it can name when it could not enter the folder
  // the program started in, or when that folder's path has letters that the
  // program cannot use: the message tells which.
  Application->MessageBox(DirBox->ShownDirectory().empty() ? kNoFolderMessage
                                                           : fardel::kFolderNameUnusableMessage,
                          fardel::kMessageCaption, 0);
  return false;
}

void TForm1::DirBoxNameOutsideCodePage(TControl*) {
  Application->MessageBox(fardel::kFolderNameUnusableMessage, fardel::kMessageCaption, 0);
}

// On the window's thread once the run has returned, or an exception (shown
// already) has stopped it, which may have left any face up: the face and
// the message of the run's end. The window stays closed to input and to
// closing until the message has been answered.
void TForm1::RunReturned() {
  ShowPendingFace();
  ShowRunEnd();
  run_.reset();
}

// The completion face is shown before the compressing face goes, so that
// the choosing face does not show between them.
void TForm1::ShowEndFace(std::optional<fardel::RunOutcome> outcome) {
  const bool made = outcome && fardel::MadeSupportFile(*outcome);
  // The bar stands full once the file is made, whatever the last tick saw.
  KillTimer(Handle(), kProgressTimer);
  if (made) ProgressBar1->SetPosition(fardel::kProgressSteps);
  DonePanel->SetVisible(made);
  PackPanel->SetVisible(false);
  if (Screen->Cursor() != crDefault) Screen->SetCursor(crDefault);
  FocusControl(made ? DoneCLose : DoCreate);
}

void TForm1::ShowMessage(const char* text, const char* caption) {
  Application->MessageBox(text, caption, 0);
}

// During a run the form takes no input: keys and clicks for its controls are
// dropped, while its title bar and system menu (move, minimise) still work.
bool TForm1::IgnoredDuringRun(const MSG& msg) const {
  if (!run_ || (msg.hwnd != Handle() && !IsChild(Handle(), msg.hwnd))) return false;
  if (msg.message >= WM_SYSKEYDOWN && msg.message <= WM_SYSDEADCHAR)
    return msg.wParam != VK_MENU && msg.wParam != VK_SPACE && msg.wParam != VK_F4;
  return (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
         (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST);
}

void TForm1::DoneCLoseClick(TControl*) { Application->Terminate(); }

void TForm1::Label7Click(TControl*) {
  const std::string command = std::string("QorMail 0 ") + kSupportAddress;
  WinExec(command.c_str(), SW_SHOWNORMAL);
}

// The faces the run's events call for. The panel and the description of the
// compressing face are only noted, and shown with the next call that goes to
// the window's thread: for each table, the repaint that follows them. So a
// table costs the run one round trip, and the window shows the changes in
// the order the run made them.
void TForm1::SetPackPanelVisible(bool visible) { pending_face_.visible = visible; }

void TForm1::SetDBNameCaption(const char* text) { pending_face_.description = text; }

void TForm1::RefreshPackPanel() {
  OnWindowThread([&] { PackPanel->Refresh(); });
}

void TForm1::SetDoneDirCaption(const char* text) {
  OnWindowThread([&] { DoneDir->SetCaption(text); });
}

void TForm1::ShowBusyCursor() {
  OnWindowThread([] { Screen->SetCursor(crHourGlass); });
}

void TForm1::StartProgress(uint64_t total, const fardel::BytesRead& read) {
  OnWindowThread([&] {
    progress_ = {total, read};
    ProgressBar1->SetPosition(0);
    SetTimer(Handle(), kProgressTimer, kProgressEveryMs, nullptr);
  });
}

void TForm1::ShowProgress() {
  ProgressBar1->SetPosition(fardel::ProgressPosition(progress_.read.SoFar(), progress_.total));
}

LRESULT TForm1::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER && wp == kProgressTimer) {
    ShowProgress();
    return 0;
  }
  return TForm::HandleMessage(msg, wp, lp);
}

void TForm1::OnWindowThread(const std::function<void()>& call) {
  TThread::Synchronize([&] {
    ShowPendingFace();
    call();
  });
}

void TForm1::ShowPendingFace() {
  if (pending_face_.visible) PackPanel->SetVisible(*pending_face_.visible);
  if (pending_face_.description) DBName->SetCaption(*pending_face_.description);
  pending_face_ = {};
}
