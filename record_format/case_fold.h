// Names compared without regard to case by folding the ASCII letters A to
// Z, and no other byte, on every platform. On both sides they compare names
// with ASCII ones: a file's with the table base names, a record's with the
// device names. Names of any letters are compared differently on the two
// sides: on POSIX the console tool's FileNameKey and the profile reader use
// these, so names that differ only in the case of a letter outside ASCII
// (an E acute, 0xC9 and 0xE9 in Windows-1252) are two names there; on Windows
// FileNameKey (console/os/console_os_win32.cpp) folds the whole ANSI code
// page, as the file system does, and the system's profile call compares
// section and key names by its own rules.
#pragma once

#include <string>

namespace fardel {

inline char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

inline std::string FoldedCopy(std::string text) {
  for (char& c : text) c = FoldCase(c);
  return text;
}

// True when the first size characters of a and b agree but for case.
inline bool SameFolded(const char* a, const char* b, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

inline bool SameFolded(const std::string& a, const std::string& b) {
  return a.size() == b.size() && SameFolded(a.data(), b.data(), a.size());
}

}  // namespace fardel
