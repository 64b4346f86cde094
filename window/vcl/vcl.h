// The part of the VCL that the packer's window uses, on the plain Win32 API.
//
// Every control is a real child window whose window text is its caption, and
// whose window class is named after the control's class, as in the VCL.
// Event handlers are plain member-function pointers of the form.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vcl {

class TForm;
class TControl;

// Cursor numbers of the VCL.
constexpr int crDefault = 0;
constexpr int crHourGlass = -11;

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
  bool Visible() const { return visible_; }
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
  // The window procedure of every control and form.
  static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);

 protected:
  virtual DWORD Style() const { return WS_CHILD | WS_CLIPSIBLINGS; }
  // Graphic controls (labels) lie beneath the windowed ones of their parent,
  // as the VCL paints them on the parent before its windowed controls.
  virtual bool IsGraphic() const { return false; }
  virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  // Fits the window to the control's bounds and content.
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

 private:
  void PlaceInZOrder();
};

// A control that holds other controls.
class TWinContainer : public TControl {
 public:
  using TControl::TControl;
  std::vector<TControl*> children;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
};

class TPanel : public TWinContainer {
 public:
  TPanel(TForm* form, TControl* parent, const char* name);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
};

// Painted as the VCL paints a label: its caption in its font, on one line
// unless it wraps words; a path that does not fit may lose its middle.
class TLabel : public TControl {
 public:
  TLabel(TForm* form, TControl* parent, const char* name);
  TAlignment Alignment = TAlignment::taLeftJustify;
  bool WordWrap = false;
  bool PathEllipsis = false;  // shorten a path in the middle when it does not fit
  bool AutoSize = true;       // fit the label to its caption in its font

 protected:
  DWORD Style() const override { return TControl::Style() | SS_NOTIFY; }
  bool IsGraphic() const override { return true; }
  void AdjustBounds() override;
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void Notify(WORD code) override;

 private:
  UINT DrawFlags() const;
  std::string Shown(HDC dc) const;
  void Paint();
};

// Enter or Space presses a focused button; the focused one is drawn as the
// default button.
class TButton : public TControl {
 public:
  TButton(TForm* form, TControl* parent, const char* name);
  bool CanFocus() const override { return true; }

 protected:
  DWORD Style() const override { return TControl::Style() | WS_TABSTOP | BS_PUSHBUTTON; }
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void Notify(WORD code) override;
};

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

class TForm : public TWinContainer {
 public:
  TForm(const char* class_name, const char* name);
  ~TForm() override;
  void Show();
  // Asks CloseQuery, then ends the application if this is its main form.
  void Close();
  // Moves the focus to the next control in tab order (VCL order, not the
  // order of the windows).
  void SelectNext(bool forward);
  // Gives the control the focus, now if the form is active, else when the
  // form is next activated.
  void FocusControl(TControl* control);

  // The control that has the focus, or had it when the form was left.
  TControl* ActiveControl = nullptr;

 protected:
  DWORD Style() const override;
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  // Whether the form may close now.
  virtual bool CloseQuery() { return true; }

 private:
  std::vector<TControl*> TabStops();
  void CollectTabStops(TWinContainer* container, std::vector<TControl*>* stops);
  void RestoreFocus();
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
  // Minimises the application: its task-bar button stays, its form hides.
  void Minimize();
  int MessageBox(const char* text, const char* caption, UINT flags);
  // The standard display of an exception that no handler caught.
  void ShowException(const std::exception& e);
  // Shows the exception being handled; called in a catch block.
  void HandleException();
  // The hidden window that carries the title on the task bar.
  HWND Handle() const { return handle_; }
  TForm* MainForm() const { return main_form_; }

  // Sees each message the loop takes from the queue first; true: the
  // message is handled and goes no further.
  std::function<bool(const MSG&)> OnMessage;

  // The application window's own messages.
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);

 private:
  void Resized(WPARAM how);

  std::string title_;
  HWND handle_ = nullptr;
  TForm* main_form_ = nullptr;
  bool terminated_ = false;
  bool minimized_ = false;
};

// A worker thread, as the VCL's: the work runs on a thread of its own, and
// OnTerminate on the application's thread once the work has returned (or
// thrown: the exception is shown first).
class TThread {
 public:
  TThread(std::function<void()> execute, std::function<void()> on_terminate);
  ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Runs call on the application's thread and waits until it has returned.
  static void Synchronize(const std::function<void()>& call);
  // On the application's thread, once the work has returned.
  void Terminated();

 private:
  std::function<void()> on_terminate_;
  std::thread worker_;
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

}  // namespace vcl
