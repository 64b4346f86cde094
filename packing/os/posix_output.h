// The files this program makes, writes and publishes on POSIX systems: for
// the platform of this folder alone.
#pragma once

#include <string>

#include "platform.h"

namespace fardel {

struct OutputFile {
  int fd;      // open for writing, and locked against another run
  int folder;  // where name is, or AT_FDCWD
  std::string name;
};

namespace posix {

// The calls of the Platform of the same names, on the folder's descriptor.
OutputFile* CreateOutput(int folder, const std::string& name, const Access& access,
                         CreateFailure* why, std::string* error);
bool PublishOutput(const OutputFile& file, int to_folder, const std::string& to,
                   AtTheName existing, bool* taken, std::string* error);
bool DiscardOutput(const OutputFile& file, std::string* error);
bool FlushOutput(const OutputFile& file, std::string* error);

}  // namespace posix
}  // namespace fardel
