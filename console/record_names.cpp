#include "record_names.h"

#include <cstdint>

#include "case_fold.h"
#include "tool_platform.h"

namespace fardel {

namespace {

// The length of the well-formed UTF-8 sequence at text[at], 0 when none
// starts there: no overlong form, no surrogate, nothing past U+10FFFF.
size_t Utf8Length(const std::string& text, size_t at, uint32_t* code_point) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, least = 0x80, *code_point = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, least = 0x800, *code_point = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, least = 0x10000, *code_point = lead & 0x07;
  else return 0;
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    *code_point = *code_point << 6 | (next & 0x3F);
  }
  const bool surrogate = *code_point >= 0xD800 && *code_point <= 0xDFFF;
  return *code_point < least || surrogate || *code_point > 0x10FFFF ? 0 : length;
}

void AppendEscaped(std::string* shown, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  *shown += "\\x";
  *shown += kHex[byte >> 4];
  *shown += kHex[byte & 0x0F];
}

}  // namespace

std::string Printable(const std::string& name) {
  std::string shown;
  for (size_t at = 0; at < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[at]);
    if (c >= 0x20 && c < 0x7F) {
      shown += name[at++];
      continue;
    }
    uint32_t code_point = 0;
    const size_t length = c < 0x80 ? 0 : Utf8Length(name, at, &code_point);
    // C1 controls are escaped in their UTF-8 form too.
    const bool keep = length > 0 && code_point > 0x9F;
    for (size_t end = at + (length ? length : 1); at < end; ++at) {
      if (keep)
        shown += name[at];
      else
        AppendEscaped(&shown, static_cast<unsigned char>(name[at]));
    }
  }
  return shown;
}

std::string PrintableLines(const std::string& text) {
  std::string shown;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    shown += Printable(text.substr(start, end - start)) + "\n";
  return shown + Printable(text.substr(start));
}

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
