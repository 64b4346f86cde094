// The part of the VCL that the packer's window uses, on the plain Win32 API,
// a header for each of the VCL's units it stands in for:
//
//   controls.h       (Controls) TControl and TWinContainer, the one window
//                    procedure of every control and form
//   forms.h          (Forms) TForm, TApplication and its message loop, TScreen
//   std_controls.h   (StdCtrls, ExtCtrls) TLabel, TButton, TPanel
//   file_controls.h  (FileCtrl) TDirectoryListBox, TDriveComboBox
//   com_controls.h   (ComCtrls) TProgressBar
//   thread.h         (Classes) TThread
//
// The form includes this header for all of them.
//
// The lifetime of a TThread: it is deleted on the application's thread once
// its work has returned, from its OnTerminate or later, as the form deletes
// its run from there. Deleted while the work runs, it would have to wait for
// the work on the application's thread, while the work may itself be waiting
// in Synchronize for that thread: the window would hang for good. So the
// destructor does not wait: it stops the program with a message saying so.
#pragma once

#include "com_controls.h"
#include "controls.h"
#include "file_controls.h"
#include "forms.h"
#include "std_controls.h"
#include "thread.h"
