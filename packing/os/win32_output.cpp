/*
 * Clears what a dead run left at a name and renames an open file through its handle, turning Win32
 * failure codes into the platform's CreateFailure reasons, or a taken flag, with the system's
 * text.
 */
#include "win32_output.h"

#include <algorithm>
#include <vector>

#include "win32_error.h"
#include "win32_paths.h"

namespace fardel::win32 {

bool RemoveLeftOver(const std::string& path, CreateFailure* why, std::string* error) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    *why = CreateFailure::kNameTaken;
    *error = "it is a folder";
    return false;
  }
  // A file gone between the attribute check and the delete counts as removed.
  if (DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
  const DWORD code = GetLastError();
  *why = code == ERROR_SHARING_VIOLATION ? CreateFailure::kHeldElsewhere : CreateFailure::kNameTaken;
  *error = Win32ErrorText(code);
  return false;
}

bool RenameByHandle(HANDLE handle, const std::string& path, bool replace, bool* taken,
                    std::string* error) {
  const std::wstring wide = FullWidePath(Widened(path));
  // FILE_RENAME_INFO ends in a one-character name array, so its size plus the path's characters
  // leaves room for every character.
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + wide.size() * sizeof(WCHAR));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  // No root handle, so the name must be the full path.
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(wide.size() * sizeof(WCHAR));
  std::copy(wide.begin(), wide.end(), info->FileName);
  if (SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(buffer.size())))
    return true;
  const DWORD code = GetLastError();
  *taken = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
  *error = Win32ErrorText(code);
  return false;
}

}  // namespace fardel::win32
