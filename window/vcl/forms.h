// The VCL's Forms unit: the form, the application that runs its message
// loop, and the screen's cursor.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "controls.h"

namespace vcl {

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
