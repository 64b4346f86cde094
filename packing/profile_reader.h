// A reader for Windows profile (INI) files, for platforms without one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace fardel {

// Looks up key in [section] of the profile text the way the Windows profile
// reader does: section and key names match without regard to case and with
// blanks around them ignored, the first matching section and key win, blanks
// around the value are removed, and so is one pair of quotes enclosing it.
// At most max_chars characters of the value are returned; empty when not
// found.
std::string FindProfileValue(const std::string& text, const std::string& section,
                             const std::string& key, size_t max_chars);

// The same lookup on an open file, read line by line and only as far as the
// answer needs. Memory stays bounded whatever the file holds: of a line
// longer than kMaxProfileLine bytes only the first kMaxProfileLine count.
std::string ReadProfileValue(FILE* file, const std::string& section,
                             const std::string& key, size_t max_chars);

constexpr size_t kMaxProfileLine = 4096;

}  // namespace fardel
