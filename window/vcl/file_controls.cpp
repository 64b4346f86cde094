// The folder list and the drive chooser, on the system's list box and
// combo box.
#include "file_controls.h"

#include <algorithm>

#include "forms.h"
#include "internal.h"

namespace vcl {

using internal::kDrawItemMessage;
using internal::LastErrorText;
using internal::NarrowName;
using internal::RegisterWindowClass;

// A subclass of the system list box; its items are drawn by DrawLine.
TDirectoryListBox::TDirectoryListBox(TForm* form, TControl* parent, const char* name)
    : TControl(form, parent, "TDirectoryListBox", name) {
  RegisterWindowClass("TDirectoryListBox", WindowProc, "LISTBOX");
}

// LBS_NOTIFY makes the list box send the double-click notification that Notify opens a line on.
// Owner-drawn items keep their strings, and the height stays as set instead of being rounded to
// whole lines.
DWORD TDirectoryListBox::Style() const {
  return TControl::Style() | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY |
         LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
}

// Changes the process's current directory, then reads it back as wide text. The folder shown is
// therefore the full path the system resolved. It returns false for an empty path, a failed change
// or a path of MAX_PATH characters or more. On an early return shown_, the lines and the linked
// controls are left as they were.
bool TDirectoryListBox::SetDirectory(const std::string& path) {
  if (path.empty() || !SetCurrentDirectoryA(path.c_str())) return false;
  wchar_t current[MAX_PATH] = L"";
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
  if (length == 0 || length >= MAX_PATH) return false;
  shown_ = current;
  std::string narrow;
  const bool named = NarrowName(shown_, &narrow);
  // A folder whose name cannot be narrowed exactly is still shown, but directory_ is left empty
  // for it.
  directory_ = named ? narrow : "";
  Fill();
  // The list's window text names its folder, for screen readers and tests.
  SetWindowTextA(handle_, narrow.c_str());
  if (DirLabel) DirLabel->SetCaption(shown_);
  // For a network path the first character is a backslash, which ShowDrive matches to no drive, so
  // the drive box keeps its selection.
  if (DriveCombo) DriveCombo->ShowDrive(static_cast<char>(shown_[0]));
  return true;
}

// Ancestors come first, so the current folder's line is known before its subfolders are listed one
// level deeper.
void TDirectoryListBox::Fill() {
  lines_.clear();
  current_ = ListFolderAndAncestors();
  ListSubfolders(current_);
  ShowLines(current_);
}

// The root ("C:\" or "\\server\share") and each folder down to the current
// one, all open; returns the current one's line.
int TDirectoryListBox::ListFolderAndAncestors() {
  size_t root_end = 3;
  if (shown_.compare(0, 2, L"\\\\") == 0) {
    root_end = shown_.find(L'\\', shown_.find(L'\\', 2) + 1);
    if (root_end == std::wstring::npos) root_end = shown_.size();
  }
  lines_.push_back({shown_.substr(0, root_end), 0, true});
  // The search starts after the backslash at `at`, so each pass takes one more path element.
  for (size_t at = root_end; at < shown_.size();) {
    size_t end = shown_.find(L'\\', at + 1);
    if (end == std::wstring::npos) end = shown_.size();
    lines_.push_back({shown_.substr(0, end), static_cast<int>(lines_.size()), true});
    at = end;
  }
  return static_cast<int>(lines_.size()) - 1;
}

// The current folder's visible subfolders, closed, in the order of names.
void TDirectoryListBox::ListSubfolders(int current) {
  std::wstring base = shown_;
  // Only a root such as "C:\" already ends in a backslash.
  if (base.back() != L'\\') base += L'\\';
  std::vector<std::wstring> subfolders;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((base + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Files, the "." and ".." entries, and hidden or system folders are skipped.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..")
        continue;
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
      subfolders.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // Sorted regardless of letter case.
  std::sort(subfolders.begin(), subfolders.end(), [](const std::wstring& a, const std::wstring& b) {
    return lstrcmpiW(a.c_str(), b.c_str()) < 0;
  });
  for (const std::wstring& name : subfolders) lines_.push_back({base + name, current + 1, false});
}

// The root in small letters, as the VCL shows it; any other folder by its
// own name.
std::wstring TDirectoryListBox::LineText(size_t index) const {
  // "C:\Velmora" shows as "Velmora"; the root line shows its whole path lowercased, "c:\".
  const std::wstring& path = lines_[index].path;
  if (index > 0) return path.substr(path.rfind(L'\\') + 1);
  std::wstring root = path;
  CharLowerW(&root[0]);
  return root;
}

// Puts the lines into the list box, the current folder selected. The list
// box holds each line's narrow text, for screen readers and tests; the
// lines are drawn in their own letters.
void TDirectoryListBox::ShowLines(int current) {
  // Redrawing is off while the list is rebuilt, then the whole list box is repainted once.
  SendMessageA(handle_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(handle_, LB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string text;
    // The conversion's result is ignored: a name outside the code page still gets its closest
    // narrow text, and DrawLine draws the exact name from the wide path.
    NarrowName(LineText(i), &text);
    SendMessageA(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // With fixed owner-drawn items, the height set for item 0 applies to every line.
  SendMessageA(handle_, LB_SETITEMHEIGHT, 0, ItemHeight);
  SendMessageA(handle_, LB_SETCURSEL, current, 0);
  SendMessageA(handle_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(handle_, nullptr, TRUE);
}

// An index outside the lines (LB_GETCURSEL returns -1 when nothing is selected) opens nothing. A
// name that cannot be narrowed cannot reach SetDirectory, so the form's OnNameOutsideCodePage
// handler is fired instead. A folder that fails to open is reported with the system's error text.
bool TDirectoryListBox::OpenLine(int index) {
  if (index < 0 || index >= static_cast<int>(lines_.size())) return false;
  std::string path;
  if (!NarrowName(lines_[index].path, &path)) {
    Fire(OnNameOutsideCodePage);
    return false;
  }
  if (SetDirectory(path)) return true;
  const std::string text = "Cannot open the folder " + path + ": " + LastErrorText() + ".";
  Application->MessageBox(text.c_str(), Application->Title().c_str(), MB_OK | MB_ICONSTOP);
  return false;
}

// Returns an empty string when nothing is selected, or when the selected line is the open folder.
// So a non-empty result is always a line other than the current one.
std::wstring TDirectoryListBox::HighlightedFolder() const {
  const auto index = static_cast<int>(SendMessageA(handle_, LB_GETCURSEL, 0, 0));
  if (index < 0 || index >= static_cast<int>(lines_.size()) || index == current_) return L"";
  return lines_[index].path;
}

bool TDirectoryListBox::OpenHighlighted() {
  return OpenLine(static_cast<int>(SendMessageA(handle_, LB_GETCURSEL, 0, 0)));
}

void TDirectoryListBox::Notify(WORD code) {
  if (code == LBN_DBLCLK) OpenHighlighted();
}

// A small folder, open (with its front tilted) or closed.
void TDirectoryListBox::DrawLine(const DRAWITEMSTRUCT& item) const {
  // An empty list box asks to draw item -1, which as an unsigned itemID lies past every line.
  if (item.itemID >= lines_.size()) return;
  const Line& line = lines_[item.itemID];
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  HDC dc = item.hDC;
  FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));

  // Indented 7 pixels per level; the 11-pixel-high icon is centred in the line.
  const int x = item.rcItem.left + 2 + line.depth * 7;
  const int y = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - 11) / 2;
  // The brush is deleted only after the previous brush and pen have been selected back.
  HBRUSH yellow = CreateSolidBrush(RGB(255, 220, 90));
  HGDIOBJ old_brush = SelectObject(dc, yellow);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  const POINT tab[] = {{x, y + 2}, {x + 1, y}, {x + 5, y}, {x + 6, y + 2}};
  Polygon(dc, tab, 4);
  Rectangle(dc, x, y + 2, x + 14, y + 11);
  if (line.open) {
    const POINT front[] = {{x + 2, y + 5}, {x + 16, y + 5}, {x + 13, y + 11}, {x, y + 11}};
    Polygon(dc, front, 4);
  }
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(yellow);

  const std::wstring text = LineText(item.itemID);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text_rect = item.rcItem;
  text_rect.left = x + 19;
  DrawTextW(dc, text.c_str(), -1, &text_rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &item.rcItem);
}

LRESULT TDirectoryListBox::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kDrawItemMessage) {
    DrawLine(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
    return TRUE;
  }
  // Enter opens the highlighted line, as a double click does; the key goes no further.
  if (msg == WM_KEYDOWN && wp == VK_RETURN) {
    OpenHighlighted();
    return 0;
  }
  return TControl::HandleMessage(msg, wp, lp);
}

TDriveComboBox::TDriveComboBox(TForm* form, TControl* parent, const char* name)
    : TControl(form, parent, "TDriveComboBox", name) {
  // A subclass of the system combo box, as a list that drops down and cannot be typed into.
  RegisterWindowClass("TDriveComboBox", WindowProc, "COMBOBOX");
}

DWORD TDriveComboBox::Style() const {
  return TControl::Style() | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
}

// As the VCL does: the window is as high as its field and the list it drops
// down, DropDownCount lines and the list's border.
void TDriveComboBox::AdjustBounds() {
  const auto line = static_cast<int>(SendMessageA(handle_, CB_GETITEMHEIGHT, 0, 0));
  // For example, a field of 21 pixels with 8 lines of 13 pixels gives a window 21 + 104 + 2 = 127
  // pixels high.
  MoveWindow(handle_, left_, top_, width_, height_ + DropDownCount * line + 2, TRUE);
}

void TDriveComboBox::Fill() {
  drives_.clear();
  SendMessageA(handle_, CB_RESETCONTENT, 0, 0);
  const DWORD mask = GetLogicalDrives();
  // Bit i of the mask is drive 'a' + i. drives_ keeps the letters in list order, so a combo index
  // is also an index into drives_.
  for (int i = 0; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    const char letter = static_cast<char>('a' + i);
    const char root[] = {letter, ':', '\\', '\0'};
    std::string text = std::string(1, letter) + ":";
    const UINT type = GetDriveTypeA(root);
    // Removable drives are not asked for a label: that would wait for media.
    char label[MAX_PATH] = "";
    // GetVolumeInformationA fails for a drive without media, so no label is shown for it; an empty
    // label adds nothing either.
    if (type != DRIVE_REMOVABLE &&
        GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0) &&
        label[0])
      text += std::string(" [") + label + "]";
    drives_.push_back(letter);
    SendMessageA(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void TDriveComboBox::ShowDrive(char drive) {
  // OR with 0x20 lowercases an ASCII letter, so 'C' matches the stored 'c'.
  drive = static_cast<char>(drive | 0x20);
  for (size_t i = 0; i < drives_.size(); ++i)
    if (drives_[i] == drive) SendMessageA(handle_, CB_SETCURSEL, i, 0);
}

void TDriveComboBox::Notify(WORD code) {
  // The list stays unchanged when nothing is linked, the selection is invalid, or the chosen drive
  // is already shown.
  if (code != CBN_SELCHANGE || !DirList) return;
  const LRESULT index = SendMessageA(handle_, CB_GETCURSEL, 0, 0);
  if (index < 0 || static_cast<size_t>(index) >= drives_.size()) return;
  const char drive = drives_[static_cast<size_t>(index)];
  if ((static_cast<char>(DirList->ShownDirectory()[0]) | 0x20) == drive) return;

  // The drive's own current directory, else its root.
  const char letter = static_cast<char>(drive - 'a' + 'A');
  const char spec[] = {letter, ':', '\0'};
  char full[MAX_PATH] = "";
  // A bare "X:" resolves to the current directory the process keeps for that drive.
  GetFullPathNameA(spec, sizeof full, full, nullptr);
  const char root[] = {letter, ':', '\\', '\0'};
  // Failing both, the clerk is told the drive is not ready, and the drive box goes back to the
  // drive the list still shows.
  if (DirList->SetDirectory(full) || DirList->SetDirectory(root)) return;
  const std::string text =
      std::string("Drive ") + letter + ": is not ready (" + LastErrorText() + ").";
  Application->MessageBox(text.c_str(), Application->Title().c_str(), MB_OK | MB_ICONSTOP);
  ShowDrive(static_cast<char>(DirList->ShownDirectory()[0]));
}

}  // namespace vcl
