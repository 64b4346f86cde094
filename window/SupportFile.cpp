#include "SupportFile.h"

#include <string>

#include "platform.h"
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

// Input that arrived while the run held the message loop is dropped, so that
// a click or key pressed during a long run cannot start another one.
void DropQueuedInput() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
  while (PeekMessageA(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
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

  CreateHandle();
  DriveComboBox1->Fill();
  char current[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof current, current);
  DirBox->SetDirectory(current);
}

void TForm1::DoCreateClick(TControl*) {
  if (running_) return;
  running_ = true;
  DoCreate->SetEnabled(false);
  fardel::RunSupportFile(DirBox->Directory(), *this, fardel::NativePlatform());
  DoCreate->SetEnabled(true);
  DropQueuedInput();
  running_ = false;
}

void TForm1::DoneCLoseClick(TControl*) { Application->Terminate(); }

void TForm1::Label7Click(TControl*) {
  const std::string command = std::string("QorMail 0 ") + kSupportAddress;
  WinExec(command.c_str(), SW_SHOWNORMAL);
}

void TForm1::ShowMessage(const char* text, const char* caption) {
  Application->MessageBox(text, caption, 0);
}

void TForm1::SetDoneDirCaption(const char* text) { DoneDir->SetCaption(text); }

void TForm1::SetDonePanelVisible(bool visible) { DonePanel->SetVisible(visible); }

void TForm1::SetPackPanelVisible(bool visible) { PackPanel->SetVisible(visible); }

void TForm1::SetDBNameCaption(const char* text) { DBName->SetCaption(text); }

void TForm1::RefreshPackPanel() { PackPanel->Refresh(); }

void TForm1::SetAppCursor(int cursor) { Screen->SetCursor(cursor); }
