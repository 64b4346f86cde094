// Opening a folder at any depth, and telling its full path, on POSIX
// systems: for the platform of this folder alone.
#pragma once

#include <string>

#include "platform.h"

namespace fardel {

struct Folder {
  int fd;
  std::string full_path;  // empty when it could not be told
};

namespace posix {

// How the folder opened is opened; one on the way to it is opened for
// searching alone, where the system can.
extern const int kFolderOpened;
extern const int kFolderOnTheWay;

// The folder at path below base (a folder's descriptor, or AT_FDCWD), one
// folder at a time, for a path longer than the system takes in one call;
// -1, with errno set, when it cannot be opened.
int OpenStepByStep(int base, const std::string& path);

// The path of the place written out in full, for showing alone: "." steps
// and trailing separators dropped, links resolved where the system can;
// empty when it cannot be told.
std::string FullPath(const Place& at);

}  // namespace posix
}  // namespace fardel
