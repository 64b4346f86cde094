// Making and naming the files this program writes on Windows: for the
// platform of this folder alone.
#pragma once

#include <windows.h>

#include <string>

#include "platform.h"

namespace fardel::win32 {

// Removes what a run that died left at the part name: a file or a link
// (never followed) that this user may delete. One that a live run holds
// open refuses with a sharing violation.
bool RemoveLeftOver(const std::string& path, CreateFailure* why, std::string* error);

// Gives the open file the name path, by its handle: what is renamed is the
// file written, whatever stands at its old name by now. A file that has
// the name is replaced only when replace is true; else *taken is set.
bool RenameByHandle(HANDLE handle, const std::string& path, bool replace, bool* taken,
                    std::string* error);

}  // namespace fardel::win32
