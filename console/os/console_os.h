// What the console tool needs from the operating system beyond the packing
// core's Platform: telling files apart, the form in which file names
// compare, readying the process (its standard streams and signals), the
// standard streams as the commands use them, and whether the progress and
// the listings go to a terminal. These are the tool's alone: the window and
// the run never ask for them, and the window's build has no console, so
// they stay out of the Platform that both front ends share. The
// implementations stand beside this header, two files per platform
// (console_os_*.cpp, std_streams_*.cpp); nothing else in the tool includes
// an operating-system header, and these include nothing of the tool. The
// files the tool writes go through the Platform, as the run's do.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>

namespace fardel {

// The form in which this platform's file names compare: two names with one
// key name the same file in a folder.
std::string FileNameKey(const std::string& name);

// What StartProcess found. Each text is empty when all is well.
struct ProcessStart {
  // Why the program cannot go on at all: a closed standard stream could not
  // be opened on the null device.
  std::string failure;
  // Why an interrupt could not remove the files a command makes: no thread
  // could be started to wait for the signals. The commands that make files
  // are refused then; those that only read may run.
  std::string no_removal;
};

// What an interrupt does before the program ends: undo what the program has
// left half done. It runs on a thread of its own, once.
using InterruptAction = void (*)();

// Readies the process; the first thing main does, before anything else is
// opened or started. Standard input, output and error that are closed are
// opened on the null device, so that no file the program opens later takes
// their number (the progress written to standard error would go into it).
// Then an interrupt (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT; on Windows the
// console's Ctrl+C, Ctrl+Break and close) is made to run on_interrupt (which
// removes the files the program has made and not yet put in place or
// removed, and clears the progress line), and to end the program with
// 128 and the signal's number (130 for an interrupt, 143 for a request to
// end, 129 for a closed terminal, 131 for SIGQUIT). A signal that the
// program's parent set to be ignored (nohup, a shell's background job)
// stays ignored. On POSIX a write to a pipe whose reader is gone fails
// rather than ending the program.
ProcessStart StartProcess(InterruptAction on_interrupt);

// True when standard error is a terminal (a console on Windows), not a
// file, a pipe or a device.
bool StandardErrorIsTerminal();

// The width of the terminal (console) that standard error shows on, in
// columns; 0 when it cannot be told.
size_t StandardErrorColumns();

// Standard output as the commands see it (its bytes go through the
// platform's handle on it).

// The line end of text on standard output: "\r\n" on Windows, "\n" here.
const char* StandardOutputLineEnd();

// True when standard output is a terminal (a console on Windows).
bool StandardOutputIsTerminal();

// The width of the terminal (console) that standard output shows on, in
// columns; 0 when it cannot be told.
size_t StandardOutputColumns();

}  // namespace fardel
