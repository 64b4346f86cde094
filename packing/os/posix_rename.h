// Giving a file a new name in a folder without replacing a file that has
// that name, on the file systems that have no call for it too: for the
// platform of this folder alone.
#pragma once

#include <string>

namespace fardel::posix {

// Renames from (below the folder descriptor from_folder) to to (below
// to_folder), and fails with EEXIST when something has that name; false,
// with errno set, when it fails.
bool RenameWithoutReplacing(int from_folder, const std::string& from, int to_folder,
                            const std::string& to);

}  // namespace fardel::posix
