/*
 * Reads a profile file through the platform and finds one key's value in it. ReadText loads at
 * most kMaxProfileBytes of the file. FindProfileValue decodes the bytes with DecodedText, cuts
 * them into trimmed lines, uses SectionName to follow whether each line lies in the wanted
 * section, and matches names with SameFolded. ReadProfileString reads the file before any lookup,
 * so a file that cannot be read comes back as a ProfileFault, and then it takes the platform's own
 * profile call when that answers, and the local lookup otherwise.
 */
#include "profile_reader.h"

#include "case_fold.h"

namespace fardel {
namespace {

// What the Windows profile reader takes for blanks: white space, and the
// Ctrl+Z that ends old MS-DOS text files.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\x1A';
}

std::string Trim(const std::string& s) {
  // Blanks go from both ends, and a string of nothing but blanks comes back empty.
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

std::string Unquote(const std::string& value) {
  // Only a matching pair is stripped: a value opened by a double quote and closed by a single one
  // stays whole, and so does a lone quote.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

void AppendUtf8(uint32_t code, std::string* out) {
  // The range of the code point picks the one- to four-byte UTF-8 form; U+00E9 is below 0x800, so
  // it becomes 0xC3 0xA9.
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | code >> 6);
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | code >> 12);
    *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | code >> 18);
    *out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16 text after its byte-order mark, as UTF-8; a surrogate without its
// partner becomes U+FFFD, and an odd last byte is dropped.
std::string Utf16ToUtf8(const std::string& bytes, bool big_endian) {
  std::string out;
  const auto unit = [&](size_t i) {
    const unsigned char a = static_cast<unsigned char>(bytes[i]);
    const unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<uint32_t>(big_endian ? a << 8 | b : b << 8 | a);
  };
  // Starting at 2 skips the byte-order mark, and the test i + 1 < size leaves an odd last byte
  // out.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    uint32_t code = unit(i);
    // A high surrogate joins the next unit only when that unit is a low surrogate: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i then steps over the low unit.
    if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    AppendUtf8(code, &out);
  }
  return out;
}

// The text the lookup works on, its byte-order mark gone.
std::string DecodedText(const std::string& bytes) {
  // For text shorter than the mark, compare just reports a difference, so short text falls through
  // and is taken as ANSI.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
  if (bytes.compare(0, 2, "\xFF\xFE") == 0) return Utf16ToUtf8(bytes, false);
  if (bytes.compare(0, 2, "\xFE\xFF") == 0) return Utf16ToUtf8(bytes, true);
  return bytes;
}

// The name of the section that line heads, or false when it heads none.
bool SectionName(const std::string& line, std::string* name) {
  if (line.empty() || line[0] != '[') return false;
  // The last bracket ends the name, so a line reading [a]b] names the section a]b.
  const size_t close = line.rfind(']');
  if (close == std::string::npos || close == 0) return false;
  *name = Trim(line.substr(1, close - 1));
  return true;
}

}  // namespace

std::string FindProfileValue(const std::string& bytes, const std::string& section,
                             const std::string& key, size_t max_chars) {
  const std::string text = DecodedText(bytes);
  bool in_section = false;
  size_t pos = 0;
  while (pos < text.size()) {
    // Any run of CR and LF ends a line, so empty lines between lines are skipped rather than seen.
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(pos, end - pos));
    pos = text.find_first_not_of("\r\n", end);
    if (pos == std::string::npos) pos = text.size();

    std::string name;
    if (SectionName(line, &name)) {
      // Only the first section of that name counts.
      if (in_section) return "";
      in_section = SameFolded(name, section);
      continue;
    }
    if (!in_section) continue;
    // A line without "=" is a key of that name without a value.
    const size_t equals = line.find('=');
    // When equals is npos, substr takes the whole line, so a line without = is matched on all of
    // its text.
    if (!SameFolded(Trim(line.substr(0, equals)), key)) continue;
    // A matching key without = gives an empty value; later lines are not searched.
    if (equals == std::string::npos) return "";
    std::string value = Unquote(Trim(line.substr(equals + 1)));
    // The value is cut at an embedded NUL first and then to max_chars, which counts bytes of the
    // decoded text.
    return value.substr(0, value.find('\0')).substr(0, max_chars);
  }
  // A missing section or key, or empty text, gives an empty string.
  return "";
}

namespace {

ProfileValue Failed(ProfileFault fault, const std::string& error = std::string()) {
  return {fault, error, ""};
}

// The whole file, at most kMaxProfileBytes of it.
ProfileValue ReadText(Platform& os, const Place& ini, std::string* text) {
  std::string error;
  OpenFailure why = OpenFailure::kOther;
  FileHandle file(os, os.Open(OpenFor::kReadListed, ini, &why, &error));
  if (!file) {
    // Only not-found and denied have faults of their own; every other open failure becomes
    // kCannotOpen.
    const ProfileFault fault = why == OpenFailure::kNotFound ? ProfileFault::kNotFound
                               : why == OpenFailure::kDenied ? ProfileFault::kNotPermitted
                                                             : ProfileFault::kCannotOpen;
    return Failed(fault, error);
  }
  FileStamp stamp;
  if (!os.Stamp(file.get(), &stamp, &error)) return Failed(ProfileFault::kCannotExamine, error);
  // The stamp's size refuses a large file before anything is read.
  if (stamp.size > kMaxProfileBytes) return Failed(ProfileFault::kTooLarge);
  char buffer[16384];
  size_t got = 0;
  // The loop also stops at the limit, so a file that grows after Stamp is read only up to it, and
  // the excess of the last buffer is cut off below.
  while (text->size() < kMaxProfileBytes) {
    if (!os.Read(file.get(), buffer, sizeof buffer, &got, &error))
      return Failed(ProfileFault::kCannotRead, error);
    if (got == 0) break;
    text->append(buffer, got);
  }
  if (text->size() > kMaxProfileBytes) text->resize(kMaxProfileBytes);
  // A default ProfileValue has the fault kNone and empty strings.
  return ProfileValue();
}

}  // namespace

ProfileValue ReadProfileString(Platform& os, const Place& ini, const std::string& section,
                               const std::string& key, size_t max_chars) {
  std::string text;
  ProfileValue read = ReadText(os, ini, &text);
  // A fault of the file is returned with the system's words, before any lookup.
  if (read.fault != ProfileFault::kNone) return read;
  // When SystemProfileString returns false, the bytes already read are searched here instead.
  if (!os.SystemProfileString(ini, section, key, max_chars, &read.value))
    read.value = FindProfileValue(text, section, key, max_chars);
  return read;
}

}  // namespace fardel
