// The packer's one window: choose the Velmora folder, press the button, and
// send the file it makes to Velmora's support desk.
#pragma once

#include "support_address.h"
#include "support_window.h"
#include "vcl/vcl.h"

class TForm1 : public vcl::TForm, private fardel::SupportWindow {
 public:
  TForm1();

  vcl::TDirectoryListBox* DirBox;
  vcl::TLabel* Label1;
  vcl::TButton* DoCreate;
  vcl::TLabel* Label2;
  vcl::TPanel* PackPanel;
  vcl::TLabel* Label3;
  vcl::TLabel* DBName;
  vcl::TPanel* DonePanel;
  vcl::TLabel* Label4;
  vcl::TLabel* Label5;
  vcl::TLabel* DoneDir;
  vcl::TLabel* Label6;
  vcl::TLabel* Label7;
  vcl::TButton* DoneCLose;
  vcl::TDriveComboBox* DriveComboBox1;

  void DoCreateClick(vcl::TControl* sender);
  void DoneCLoseClick(vcl::TControl* sender);
  void Label7Click(vcl::TControl* sender);

 private:
  // What the support file run does to this window.
  void ShowMessage(const char* text, const char* caption) override;
  void SetDoneDirCaption(const char* text) override;
  void SetDonePanelVisible(bool visible) override;
  void SetPackPanelVisible(bool visible) override;
  void SetDBNameCaption(const char* text) override;
  void RefreshPackPanel() override;
  void SetAppCursor(int cursor) override;

  bool running_ = false;
};

extern TForm1* Form1;
