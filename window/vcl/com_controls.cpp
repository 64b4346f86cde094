// The progress bar, on the common control of that name.
#include "com_controls.h"

#include <commctrl.h>

#include "internal.h"

namespace vcl {

// The control is a subclass of the system's progress class, so the common controls library is
// initialised first for that class to exist when RegisterWindowClass looks it up.
TProgressBar::TProgressBar(TForm* form, TControl* parent, const char* name)
    : TControl(form, parent, "TProgressBar", name) {
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&classes);
  internal::RegisterWindowClass("TProgressBar", WindowProc, PROGRESS_CLASSA);
}

void TProgressBar::SetMax(int max) {
  max_ = max;
  if (handle_) SendMessageA(handle_, PBM_SETRANGE32, 0, max);
}

void TProgressBar::SetPosition(int position) {
  position_ = position;
  if (handle_) SendMessageA(handle_, PBM_SETPOS, position, 0);
}

// Range and position set before the window existed were only stored by SetMax and SetPosition;
// they reach the new window here.
void TProgressBar::HandleCreated() {
  SendMessageA(handle_, PBM_SETRANGE32, 0, max_);
  SendMessageA(handle_, PBM_SETPOS, position_, 0);
}

}  // namespace vcl
