// The part of the VCL that the packer's window uses, on the plain Win32 API.
//
// Every control is a real child window whose window text is its caption, and
// whose window class is named after the control's class, as in the VCL.
// Event handlers are plain member-function pointers of the form.
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <vector>

namespace vcl {

class TForm;
class TControl;

// Cursor numbers of the VCL.
constexpr int crDefault = 0;
constexpr int crHourGlass = -11;
constexpr int crHandPoint = -21;

enum class TAlignment { taLeftJustify, taCenter };

struct TFont {
  std::string name = "MS Sans Serif";
  int height = -11;
  bool bold = false;
};

using TNotifyEvent = void (TForm::*)(TControl* sender);

class TControl {
 public:
  TControl(TForm* form, TControl* parent, const char* class_name, const char* name);
  virtual ~TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  void SetBounds(int left, int top, int width, int height);
  void SetCaption(const std::string& caption);
  void SetVisible(bool visible);
  void SetEnabled(bool enabled);
  void SetFont(const TFont& font);
  void SetTabOrder(int order) { tab_order_ = order; }
  void Refresh();  // repaint now, with everything on it

  HWND Handle() const { return handle_; }
  int TabOrder() const { return tab_order_; }
  virtual bool CanFocus() const { return false; }

  TNotifyEvent OnClick = nullptr;

  // Creates the window; called once the control's settings are made.
  void CreateHandle();
  // A notification (WM_COMMAND code) from this control's own window.
  virtual void Notify(WORD code);
  // The window procedure of controls built on a system class.
  static LRESULT CALLBACK SuperclassProc(HWND, UINT, WPARAM, LPARAM);

 protected:
  virtual DWORD Style() const { return WS_CHILD | WS_CLIPSIBLINGS; }
  virtual DWORD ExStyle() const { return 0; }
  virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  // Fits the bounds to the content, for controls that size themselves.
  virtual void AdjustBounds() {}
  LRESULT CallDefault(UINT msg, WPARAM wp, LPARAM lp);
  void Fire(TNotifyEvent event);

  TForm* form_;
  TControl* parent_;
  std::string class_name_;
  std::string name_;
  std::string caption_;
  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  int tab_order_ = -1;
  WNDPROC base_proc_ = nullptr;
};

// A control that holds other controls.
class TWinContainer : public TControl {
 public:
  using TControl::TControl;
  std::vector<TControl*> children;
  static LRESULT CALLBACK ContainerProc(HWND, UINT, WPARAM, LPARAM);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
};

class TPanel : public TWinContainer {
 public:
  TPanel(TForm* form, TControl* parent, const char* name);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
};

class TLabel : public TControl {
 public:
  TLabel(TForm* form, TControl* parent, const char* name);
  TAlignment Alignment = TAlignment::taLeftJustify;
  bool WordWrap = false;
  bool PathEllipsis = false;  // shorten a path in the middle when it does not fit
  bool AutoSize = true;       // fit the label to its caption in its font

 protected:
  DWORD Style() const override;
  void AdjustBounds() override;
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void Notify(WORD code) override;
};

class TButton : public TControl {
 public:
  TButton(TForm* form, TControl* parent, const char* name);
  bool CanFocus() const override { return true; }

 protected:
  DWORD Style() const override { return TControl::Style() | WS_TABSTOP | BS_PUSHBUTTON; }
  void Notify(WORD code) override;
};

class TDirectoryListBox;

// The drives, each with its volume label; choosing one moves the folder list.
class TDriveComboBox : public TControl {
 public:
  TDriveComboBox(TForm* form, TControl* parent, const char* name);
  TDirectoryListBox* DirList = nullptr;
  bool CanFocus() const override { return true; }
  void Fill();
  void ShowDrive(char drive);

 protected:
  DWORD Style() const override;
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
  void OpenLine(int index);
  void DrawLine(const DRAWITEMSTRUCT& item) const;

  std::string directory_;
  std::vector<Line> lines_;
};

class TForm : public TWinContainer {
 public:
  TForm(const char* class_name, const char* name);
  ~TForm() override;
  void Show();
  // Moves the focus to the next control in tab order (VCL order, not the
  // order of the windows).
  void SelectNext(bool forward);

 protected:
  DWORD Style() const override;
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void CollectTabStops(TWinContainer* container, std::vector<TControl*>* stops);
};

class TApplication {
 public:
  void Initialize();
  void SetTitle(const std::string& title);
  const std::string& Title() const { return title_; }
  template <class Form>
  void CreateForm(Form** form) {
    *form = new Form();
    if (!main_form_) main_form_ = *form;
  }
  void Run();
  void Terminate();
  int MessageBox(const char* text, const char* caption, UINT flags);
  // The standard display of an exception that no handler caught.
  void ShowException(const std::exception& e);
  // The hidden window that carries the title on the task bar.
  HWND Handle() const { return handle_; }
  TForm* MainForm() const { return main_form_; }

 private:
  std::string title_;
  HWND handle_ = nullptr;
  TForm* main_form_ = nullptr;
  bool terminated_ = false;
};

class TScreen {
 public:
  void SetCursor(int cursor);
  int Cursor() const { return cursor_; }

 private:
  int cursor_ = crDefault;
};

extern TApplication* Application;
extern TScreen* Screen;

HCURSOR CursorHandle(int cursor);

}  // namespace vcl
