// The files this process has made and not yet removed or renamed: the part
// file and the temporary files of a run, the scratch file of an extraction.
// A program that is interrupted removes them before it ends, and nothing
// else.
#pragma once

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

  // Records path; called under the lock of Lock().
  void Add(const std::string& path);

  // Forgets path once it is removed or has taken another name; called under
  // the lock of Lock().
  void Forget(const std::string& path);

  // Removes every file recorded and keeps the lock, so that no further file
  // is made: for a program about to end. Paths that are relative resolve
  // against the current directory, which a run leaves as it found it.
  void RemoveAllAndHold();

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;  // guarded by mutex_
};

// The list of this process, which NativePlatform() keeps and an interrupt
// empties.
MadeFiles& ProcessMadeFiles();

// Keeps the list of the files made through os: a file that CreateOutput or
// MakeTempFile makes is recorded, and forgotten once RemoveFile removes it
// or RenameOver gives it another name; nothing is recorded or forgotten for
// a call that fails. Each of those calls, and each open of a stream for
// writing, which may make a removed file again, holds the list's lock while
// os does its work.
class MadeFilesPlatform final : public ForwardingPlatform {
 public:
  MadeFilesPlatform(Platform& os, MadeFiles& made) : ForwardingPlatform(os), made_(made) {}

  OutputFile* CreateOutput(const std::string& path, bool* held_elsewhere,
                           std::string* error) override;
  bool MakeTempFile(std::string* name, std::string* error) override;
  FILE* OpenStream(const std::string& path, const char* mode, std::string* error) override;
  bool RemoveFile(const std::string& path, std::string* error) override;
  bool RenameOver(const std::string& from, const std::string& to,
                  std::string* error) override;

 private:
  MadeFiles& made_;
};

}  // namespace fardel
