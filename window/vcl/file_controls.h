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
// directory. Folders are shown in their own letters; one whose path has
// letters that the code page for non-Unicode programs lacks cannot be
// opened (the program's files are named in that code page): opening it
// fires OnNameOutsideCodePage instead.
class TDirectoryListBox : public TControl {
 public:
  TDirectoryListBox(TForm* form, TControl* parent, const char* name);
  TLabel* DirLabel = nullptr;
  TDriveComboBox* DriveCombo = nullptr;
  int ItemHeight = 16;
  TNotifyEvent OnNameOutsideCodePage = nullptr;
  bool CanFocus() const override { return true; }

  // Empty when the list has no folder that the program can name: the one
  // it was to show could not be entered, or its path has letters outside
  // the code page.
  const std::string& Directory() const { return directory_; }
  // The folder the list shows, in its own letters; empty when it shows none.
  const std::wstring& ShownDirectory() const { return shown_; }
  // Makes path the process's current directory and the list's folder.
  bool SetDirectory(const std::string& path);

  // The highlighted line's folder when it is not the list's own (a single
  // click or the arrow keys highlight a line without opening it); empty
  // otherwise.
  std::wstring HighlightedFolder() const;
  // Opens the highlighted line, as a double click does; false when it
  // could not be opened (it said why).
  bool OpenHighlighted();

 protected:
  DWORD Style() const override;
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void Notify(WORD code) override;

 private:
  struct Line {
    std::wstring path;
    int depth;
    bool open;
  };
  void Fill();
  int ListFolderAndAncestors();
  void ListSubfolders(int current);
  void ShowLines(int current);
  bool OpenLine(int index);
  std::wstring LineText(size_t index) const;
  void DrawLine(const DRAWITEMSTRUCT& item) const;

  std::string directory_;
  std::wstring shown_;
  int current_ = -1;  // the line of shown_
  std::vector<Line> lines_;
};

}  // namespace vcl
