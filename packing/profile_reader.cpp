#include "profile_reader.h"

#include "case_fold.h"

namespace fardel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::string FindProfileValue(const std::string& text, const std::string& section,
                             const std::string& key, size_t max_chars) {
  bool in_section = false;
  size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;

    if (!line.empty() && line[0] == '[') {
      const size_t close = line.find(']');
      const std::string name = line.substr(1, close == std::string::npos
                                                  ? std::string::npos
                                                  : close - 1);
      // Only the first section of that name counts.
      if (in_section) break;
      in_section = SameFolded(Trim(name), section);
      continue;
    }
    if (!in_section) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (SameFolded(Trim(line.substr(0, equals)), key))
      return Unquote(Trim(line.substr(equals + 1))).substr(0, max_chars);
  }
  return std::string();
}

}  // namespace fardel
