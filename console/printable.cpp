/*
 * Makes text safe to show on a terminal: printable ASCII is copied, well-formed UTF-8 sequences
 * above U+009F are kept whole, and every other byte becomes \xNN. Printable asks Utf8Length
 * whether a valid sequence starts at each non-ASCII byte and escapes the rest with AppendEscaped;
 * PrintableLines applies it per line so newlines survive.
 */
#include "printable.h"

#include <cstdint>

namespace fardel {
namespace {

// The length of the well-formed UTF-8 sequence at text[at], 0 when none
// starts there: no overlong form, no surrogate, nothing past U+10FFFF.
size_t Utf8Length(const std::string& text, size_t at, uint32_t* code_point) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  uint32_t least = 0;
  // Leads 0xC0, 0xC1 and above 0xF4 are refused here, since they only start overlong forms or code
  // points past U+10FFFF.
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
  // least catches overlong forms: E0 80 80 decodes to 0, below 0x800, so the length is 0.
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
    // ASCII controls get length 0 and are escaped.
    const size_t length = c < 0x80 ? 0 : Utf8Length(name, at, &code_point);
    // C1 controls are escaped in their UTF-8 form too.
    const bool keep = length > 0 && code_point > 0x9F;
    // With no sequence, one byte is escaped and the next tried afresh; C2 85 (U+0085) has length 2
    // but is not kept, giving \xC2\x85.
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
  // Text after the last newline, even empty, is appended without one.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    shown += Printable(text.substr(start, end - start)) + "\n";
  return shown + Printable(text.substr(start));
}

}  // namespace fardel
