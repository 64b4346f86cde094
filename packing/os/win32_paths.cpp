#include "win32_paths.h"

namespace fardel {
namespace win32 {

std::wstring Widened(const std::string& narrow) {
  std::wstring wide(narrow.size() + 1, L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, narrow.data(),
                                                      static_cast<int>(narrow.size()), &wide[0],
                                                      static_cast<int>(wide.size()))));
  return wide;
}

std::string FullNarrowPath(const std::string& path) {
  const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return "";
  std::string full(needed, '\0');
  const DWORD size = GetFullPathNameA(path.c_str(), needed, &full[0], nullptr);
  full.resize(size < needed ? size : 0);
  return full;
}

std::wstring FullWidePath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return L"";
  std::wstring full(needed, L'\0');
  const DWORD size = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
  full.resize(size < needed ? size : 0);
  return full;
}

// The narrow (ANSI) full path, turned back into UTF-16, is the real name
// only when each character has a place in the code page: the others read
// back as "?" or as a look-alike letter. "." is the current directory by
// its own wide name.
bool NarrowNameFits(const std::string& path) {
  const size_t prefix = path.compare(0, 4, "\\\\?\\") == 0 ? 4 : 0;
  if (path.find('?', prefix) != std::string::npos) return false;
  const std::string narrow = FullNarrowPath(path);
  const std::wstring wide = path == "." ? FullWidePath(L".") : FullWidePath(Widened(path));
  // With either name out of reach there is nothing to compare.
  return narrow.empty() || wide.empty() || Widened(narrow) == wide;
}

namespace {

bool IsAbsolute(const std::string& name) {
  return (!name.empty() && (name[0] == '\\' || name[0] == '/')) ||
         (name.size() > 1 && name[1] == ':');
}

}  // namespace

std::string PathOf(const Place& at) {
  if (!at.folder || IsAbsolute(at.name)) return at.name;
  const std::string& folder = at.folder->full_path;
  return folder + (folder.back() == '\\' ? "" : "\\") + at.name;
}

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':') path.pop_back();
  return path;
}

}  // namespace win32
}  // namespace fardel
