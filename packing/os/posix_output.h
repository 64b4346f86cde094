// The files this program makes, writes and publishes on POSIX systems: for
// the platform of this folder alone.
#pragma once

#include <string>

#include "platform.h"

namespace fardel {

// An open file; one made by CreateOutput is locked against another run for
// as long as it is open, and known by its name in its folder.
struct File {
  int fd;
  int folder = -1;   // where name is: a folder's descriptor, or AT_FDCWD
  std::string name;  // empty for a file not made by CreateOutput
};

namespace posix {

// The calls of the Platform of the same names, on the folder's descriptor.
File* CreateOutput(int folder, const std::string& name, const Access& access,
                   CreateFailure* why, std::string* error);
bool PublishOutput(const File& file, int to_folder, const std::string& to, AtTheName existing,
                   bool* taken, std::string* error);
bool DiscardOutput(const File& file, std::string* error);
bool Sync(const File& file, std::string* error);

}  // namespace posix
}  // namespace fardel
