// The part of the VCL that the packer's window uses, on the plain Win32 API,
// a header for each of the VCL's units it stands in for:
//
//   controls.h       (Controls) TControl and TWinContainer, the one window
//                    procedure of every control and form
//   forms.h          (Forms) TForm, TApplication and its message loop, TScreen
//   std_controls.h   (StdCtrls, ExtCtrls) TLabel, TButton, TPanel
//   file_controls.h  (FileCtrl) TDirectoryListBox, TDriveComboBox
//   thread.h         (Classes) TThread
//
// The form includes this header for all of them.
#pragma once

#include "controls.h"
#include "file_controls.h"
#include "forms.h"
#include "std_controls.h"
#include "thread.h"
