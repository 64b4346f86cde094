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

// Follows the lookup through the text one line at a time.
class ProfileScanner {
 public:
  ProfileScanner(const std::string& section, const std::string& key, size_t max_chars)
      : section_(section), key_(key), max_chars_(max_chars) {}

  // Takes the next line, without its line feed; true once no later line can
  // change the answer.
  bool Settled(const std::string& raw_line) {
    const bool first = first_line_;
    first_line_ = false;
    const bool bom = first && raw_line.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const std::string line = Trim(bom ? raw_line.substr(3) : raw_line);

    if (!line.empty() && line[0] == '[') {
      // Only the first section of that name counts.
      if (in_section_) return true;
      const size_t close = line.find(']');
      const std::string name =
          line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      in_section_ = SameFolded(Trim(name), section_);
      return false;
    }
    if (!in_section_) return false;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    if (!SameFolded(Trim(line.substr(0, equals)), key_)) return false;
    value_ = Unquote(Trim(line.substr(equals + 1))).substr(0, max_chars_);
    return true;
  }

  const std::string& value() const { return value_; }

 private:
  const std::string& section_;
  const std::string& key_;
  const size_t max_chars_;
  bool first_line_ = true;
  bool in_section_ = false;
  std::string value_;
};

}  // namespace

std::string FindProfileValue(const std::string& text, const std::string& section,
                             const std::string& key, size_t max_chars) {
  ProfileScanner scanner(section, key, max_chars);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (scanner.Settled(text.substr(pos, end - pos))) break;
    pos = end + 1;
  }
  return scanner.value();
}

std::string ReadProfileValue(FILE* file, const std::string& section,
                             const std::string& key, size_t max_chars) {
  ProfileScanner scanner(section, key, max_chars);
  std::string line;
  int c;
  while ((c = getc(file)) != EOF) {
    if (c != '\n') {
      if (line.size() < kMaxProfileLine) line += static_cast<char>(c);
      continue;
    }
    if (scanner.Settled(line)) return scanner.value();
    line.clear();
  }
  scanner.Settled(line);  // the last line, when it has no line feed
  return scanner.value();
}

}  // namespace fardel
