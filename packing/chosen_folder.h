// The folder a support file run packs, entered for as long as it lives.
#pragma once

#include <string>

#include "platform.h"
#include "result.h"

namespace fardel {

// Makes the chosen folder the current directory, and the previous one
// current again when it goes. The run names its files relative to it, so
// that they can be opened wherever the platform lets a folder's full path
// grow past its limit; the full path is only shown. Only one should live at
// a time: the current directory belongs to the whole process.
class ChosenFolder {
 public:
  // path may be relative to the current directory; "." takes that one as
  // it is, even where its name could not be entered again.
  ChosenFolder(Platform& os, const std::string& path);
  ~ChosenFolder();
  ChosenFolder(const ChosenFolder&) = delete;
  ChosenFolder& operator=(const ChosenFolder&) = delete;

  // True while the folder is the current directory. Whenever it is not,
  // the current directory is the one this found (unless that one's path
  // could not be told, and the folder was entered without a full path).
  bool entered() const { return result_.ok(); }
  // Fault::kCannotEnterFolder, with the platform's words, or
  // Fault::kNoFullPath: it was entered, but its full path could not be told.
  const Result& result() const { return result_; }
  // Without a trailing separator, except for a root folder.
  const std::string& full_path() const { return full_path_; }
  // False when the folder's name has characters that the narrow (ANSI)
  // names this program works with cannot hold, so that its full path names
  // no folder, or another one; told once, when the folder is entered.
  bool name_fits() const { return name_fits_; }

 private:
  void GoBack();

  Platform& os_;
  const std::string previous_;  // empty when it could not be told
  Result result_;
  std::string full_path_;
  bool name_fits_ = false;
};

}  // namespace fardel
