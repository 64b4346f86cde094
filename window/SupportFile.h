// The packer's one window: choose the Velmora folder, press the button, and
// send the file it makes to Velmora's support desk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "run_faces.h"
#include "support_address.h"
#include "support_run.h"
#include "vcl/vcl.h"

class TForm1 : public vcl::TForm, private fardel::RunFaces {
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
  vcl::TProgressBar* ProgressBar1;

  void DoCreateClick(vcl::TControl* sender);
  void DoneCLoseClick(vcl::TControl* sender);
  void Label7Click(vcl::TControl* sender);

 protected:
  // The window does not close while a run is making the support file, nor
  // while it shows the run's end.
  bool CloseQuery() override { return !run_; }
  // The progress bar's timer.
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  // What the support file run's events do to this window: called on the
  // run's thread, and carried out on the window's (SupportFile.cpp tells
  // when).
  void SetDoneDirCaption(const char* text) override;
  void SetPackPanelVisible(bool visible) override;
  void SetDBNameCaption(const char* text) override;
  void RefreshPackPanel() override;
  void ShowBusyCursor() override;
  void StartProgress(uint64_t total, const fardel::BytesRead& read) override;
  // The end of a run, on the window's thread once the run has returned.
  void ShowEndFace(std::optional<fardel::RunOutcome> outcome) override;
  void ShowMessage(const char* text, const char* caption) override;

  // Runs call on the window's thread, once the compressing face shows what
  // the run has asked of it so far, and waits until it has returned.
  void OnWindowThread(const std::function<void()>& call);
  void ShowPendingFace();

  bool IgnoredDuringRun(const MSG& msg) const;
  // The folder to pack: the list's, or the highlighted one when only that
  // one holds Velmora (opened first); false, once the clerk has been told
  // why, when there is none.
  bool ChooseFolder(std::string* folder);
  void RunReturned();
  void ShowProgress();
  // A folder opened in the list whose name the program cannot use.
  void DirBoxNameOutsideCodePage(vcl::TControl* sender);

  // While a run is making the support file, and until its end is shown.
  std::unique_ptr<vcl::TThread> run_;

  // What the run has asked of the compressing face and the window does not
  // show yet: written on the run's thread, shown on the window's while the
  // run waits for it, or once the run has returned.
  struct PackFace {
    std::optional<bool> visible;
    std::optional<std::string> description;
  };
  PackFace pending_face_;

  // What the progress bar follows while a run works: set on the window's
  // thread, while the run waits, and read there by the timer.
  struct Progress {
    uint64_t total = 0;
    fardel::BytesRead read;
  };
  Progress progress_;
};

extern TForm1* Form1;
