// The VCL's FileCtrl unit, as far as the form uses it: the folder list and
// the drive chooser that moves it.
#pragma once

#include <string>
#include <vector>

#include "controls.h"
#include "std_controls.h"

namespace vcl {

class TDirectoryListBox;

// The drives, each with its volume label; choosing one moves the folder list.
class TDriveComboBox : public TControl {
 public:
  TDriveComboBox(TForm* form, TControl* parent, const char* name);
  TDirectoryListBox* DirList = nullptr;
  int DropDownCount = 8;  // lines the open list shows before it scrolls
  bool CanFocus() const override { return true; }
  void Fill();
  void ShowDrive(char drive);

 protected:
  DWORD Style() const override;
  void AdjustBounds() override;
  void Notify(WORD code) override;

 private:
  std::vector<char> drives_;
};

// The folders from the drive's root down to the current one (open), and the
// current one's subfolders (closed). Opening a line makes it the current
// directory.
class TDirectoryListBox : public TControl {
 public:
  TDirectoryListBox(TForm* form, TControl* parent, const char* name);
  TLabel* DirLabel = nullptr;
  TDriveComboBox* DriveCombo = nullptr;
  int ItemHeight = 16;
  bool CanFocus() const override { return true; }

  // Empty when the list has no folder: the one it was to show could not be
  // entered.
  const std::string& Directory() const { return directory_; }
  // Makes path the list's folder and the process's current directory.
  bool SetDirectory(const std::string& path);

 protected:
  DWORD Style() const override;
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void Notify(WORD code) override;

 private:
  struct Line {
    std::string path;
    int depth;
    bool open;
  };
  void Fill();
  int ListFolderAndAncestors();
  void ListSubfolders(int current);
  void ShowLines(int current);
  void OpenLine(int index);
  void DrawLine(const DRAWITEMSTRUCT& item) const;

  std::string directory_;
  std::vector<Line> lines_;
};

}  // namespace vcl
