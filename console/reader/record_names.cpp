#include "record_names.h"

#include "case_fold.h"
#include "console_os.h"

namespace fardel {
namespace {

// A digit of COM and LPT device names: 1 to 9, or the superscript digits
// 1, 2 and 3 of the ANSI code page (0xB9, 0xB2, 0xB3 in Windows-1252).
bool IsDeviceDigit(char c) {
  return (c >= '1' && c <= '9') || c == '\xB9' || c == '\xB2' || c == '\xB3';
}

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 and LPT1 to LPT9 (and
// with a superscript digit), with any extension: Windows opens the device
// for them in every folder.
bool IsDeviceName(const std::string& name) {
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = FoldedCopy(base);
  for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
    if (base == device) return true;
  return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
         IsDeviceDigit(base[3]);
}

}  // namespace

const char* UnsafeNameReason(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name == "." || name == "..") return "the name refers to a folder";
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return "the name holds a control character";
    if (c == '/' || c == '\\') return "the name holds a path separator";
    if (c == ':') return "the name holds a drive letter or colon";
    if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
      return "the name holds a character that Windows does not allow in file names";
  }
  if (name.back() == '.' || name.back() == ' ')
    return "the name ends in a dot or blank, which Windows drops";
  if (IsDeviceName(name)) return "the name is that of a device on Windows";
  return nullptr;
}

std::string RecordNames::Problem(const RecordHeader& header) {
  if (const char* reason = UnsafeNameReason(header.name)) return reason;
  const auto first = first_.emplace(FileNameKey(header.name), header);
  if (first.second) return "";
  return "the name appears twice: record " + std::to_string(first.first->second.index) +
         " (" + first.first->second.name + ") has it already";
}

}  // namespace fardel
