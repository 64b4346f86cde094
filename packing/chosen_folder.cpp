#include "chosen_folder.h"

namespace fardel {

ChosenFolder::ChosenFolder(Platform& os, const std::string& path)
    : os_(os), previous_(os.CurrentFolder()) {
  if (!os_.EnterFolder(path, &result_.detail)) {
    result_.code = Fault::kCannotEnterFolder;
    return;
  }
  full_path_ = os_.CurrentFolder();
  if (full_path_.empty()) {
    result_.code = Fault::kNoFullPath;
    GoBack();
    return;
  }
  name_fits_ = os_.CurrentFolderNameFits();
}

ChosenFolder::~ChosenFolder() {
  if (entered()) GoBack();
}

// Where the previous directory is the chosen one there is nowhere to go:
// entering its path again could fail, or lead elsewhere, when its name does
// not fit. Nor can a previous directory be found again without its path.
void ChosenFolder::GoBack() {
  if (previous_.empty() || previous_ == full_path_) return;
  std::string ignored;
  os_.EnterFolder(previous_, &ignored);
}

}  // namespace fardel
