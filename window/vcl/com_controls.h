// The VCL's ComCtrls unit, as far as the form uses it: the progress bar.
#pragma once

#include "controls.h"

namespace vcl {

// The system's progress bar (the common control), from 0 to Max.
class TProgressBar : public TControl {
 public:
  TProgressBar(TForm* form, TControl* parent, const char* name);
  void SetMax(int max);
  int Max() const { return max_; }
  void SetPosition(int position);
  int Position() const { return position_; }

 protected:
  void HandleCreated() override;

 private:
  int max_ = 100;
  int position_ = 0;
};

}  // namespace vcl
