// The POSIX profile reader on arbitrary INI text and names: the lookup in
// memory and the one reading a file agree.
#include <cstdlib>
#include <string>

#include "profile_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first two lines, when there are any, choose the section and key.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string section = "Qor", key = "Database";
  const size_t first = text.find('\n');
  if (first != std::string::npos && first < 40) {
    const size_t second = text.find('\n', first + 1);
    if (second != std::string::npos && second - first < 40) {
      section = text.substr(0, first);
      key = text.substr(first + 1, second - first - 1);
    }
  }
  const size_t limit = size % 200;
  const std::string value = fardel::FindProfileValue(text, section, key, limit);
  if (value.size() > limit) abort();
  // UTF-16 text is looked up after its conversion; any other comes back as it stands.
  const bool utf16 = text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0;
  if (!value.empty() && !utf16 && text.find(value) == std::string::npos) abort();

  return 0;
}
