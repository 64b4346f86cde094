// Names compared without regard to case, as Windows compares file names and
// profile keys: only the ASCII letters fold, whatever the code page.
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
