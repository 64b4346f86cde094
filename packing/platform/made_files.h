// The files this process has made and not yet removed or renamed: the part
// file and the temporary files of a run, the scratch file of an extraction.
// A program that is interrupted removes them before it ends, and nothing
// else.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "forwarding_platform.h"

namespace fardel {

class MadeFiles {
 public:
  // Held while a file is made, renamed or removed and the list is brought
  // up to date, so that a removal on an interrupt finds the list as the disk
  // is, and a thread that goes on making or renaming files waits until the
  // program has ended.
  std::unique_lock<std::mutex> Lock();

  // Records a file that os removes, named in its open folder, which stays
  // open until the file is forgotten; an output is removed through its own
  // handle, which stays open while it is recorded. Called under the lock of
  // Lock().
  void Add(Platform& os, const Place& at, File* output = nullptr);

  // Forgets the file once it is removed or has taken another name; called
  // under the lock of Lock().
  void Forget(const Place& at);
  // Forgets the output, whose handle is about to be closed; called under
  // the lock of Lock().
  void ForgetOutput(const File* output);
  // Forgets every file in folder, which is about to be closed: what is left
  // of them stays on the disk.
  void ForgetFolder(const Folder* folder);

  // Removes every file recorded and keeps the lock, so that no further file
  // is made: for a program about to end. A file in an open folder is
  // removed there, by the platform that made it.
  void RemoveAllAndHold();

 private:
  struct Made {
    Platform* os;
    Place at;
    File* output;  // null for a file removed by its name
  };
  std::mutex mutex_;
  std::vector<Made> files_;  // guarded by mutex_
};

// The list of this process, which the platform a program wraps at its
// entry keeps and an interrupt empties.
MadeFiles& ProcessMadeFiles();

// Keeps the list of the files made through os: a file that CreateOutput or
// MakeTempFile makes is recorded as an output, removed by its handle, and
// forgotten once RemoveFile or DiscardOutput removes it or PublishOutput gives it another name; nothing
// is recorded or forgotten for a call that fails. An output is forgotten
// when it is closed, whatever became of it (every close waits for the list's
// lock, to tell an output from any other file). Each of those calls, and each
// open of a file for writing, which may make a removed file again, holds the
// list's lock while os does its work.
class MadeFilesPlatform final : public ForwardingPlatform {
 public:
  MadeFilesPlatform(Platform& os, MadeFiles& made) : ForwardingPlatform(os), made_(made) {}

  File* CreateOutput(const Place& at, const Access& access, CreateFailure* why,
                     std::string* error) override;
  bool PublishOutput(File* file, const Place& to, AtTheName existing, bool* taken,
                     std::string* error) override;
  bool DiscardOutput(File* file, std::string* error) override;
  bool Close(File* file, std::string* error) override;
  File* MakeTempFile(const Folder* in, std::string* name, std::string* error) override;
  void CloseFolder(Folder* folder) override;
  bool RemoveFile(const Place& at, std::string* error) override;

 private:
  MadeFiles& made_;
  // Guarded by outputs_mutex_, which is taken under the list's lock.
  std::mutex outputs_mutex_;
  std::map<const File*, Place> outputs_;  // where each open output was made
};

}  // namespace fardel
