// Paths on Windows: made full, and checked against the narrow (ANSI) names
// this program works with; for the platform of this folder alone.
#pragma once

#include <windows.h>

#include <string>

#include "platform.h"

namespace fardel {

// Files in it are named by the full path told once when it was opened.
struct Folder {
  HANDLE handle;
  std::string full_path;
  bool name_fits;
};

namespace win32 {

std::wstring Widened(const std::string& narrow);
// Empty when it cannot be told.
std::string FullNarrowPath(const std::string& path);
std::wstring FullWidePath(const std::wstring& path);

// False when the narrow path has lost letters that the code page for
// non-Unicode programs cannot hold, so that it names no folder, or another.
bool NarrowNameFits(const std::string& path);

// The full path of a place: a name in an open folder is found below the
// folder's full path, told once.
std::string PathOf(const Place& at);

// Without a trailing separator, except for a root folder.
std::string WithoutTrailingSeparator(std::string path);

}  // namespace win32
}  // namespace fardel
