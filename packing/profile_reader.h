// A reader for Windows profile (INI) files, for platforms without one:
// where the platform has no profile call of its own, ReadProfileString
// reads the file and looks the key up with FindProfileValue. The lookup is declared
// here on its own so that the tests can run their table of INI texts
// through it on every build, the Windows builds included, where the same
// table goes through the system's profile call as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform.h"

namespace fardel {

// Profile files larger than this are refused unread: Velmora writes a few
// hundred bytes, and the Windows profile call holds the whole file in
// memory, several times over.
constexpr uint64_t kMaxProfileBytes = 1 << 20;

// Looks up key in [section] of the profile text the way the Windows profile
// reader does. The text may be ANSI, or UTF-8 or UTF-16 with a byte-order
// mark (UTF-16 values come back as UTF-8). Lines end at any run of CR and
// LF characters. A line opening with "[" and holding a "]" heads a section
// named by what lies between the "[" and the last "]"; without one it is an
// ordinary line of the section before. Section and key names match without
// regard to case and with blanks around them ignored, the first section of
// the name and the first matching key in it win, blanks around the value
// are removed, and so is one pair of quotes enclosing it; a value ends at a
// NUL. At most max_chars characters of the value are returned; empty when
// not found.
std::string FindProfileValue(const std::string& text, const std::string& section,
                             const std::string& key, size_t max_chars);

// The profile value of key in section of the file at the place: through
// the system's own profile call where the platform has one, else through
// FindProfileValue on the file's first kMaxProfileBytes. Empty when the
// file, the section or the key is missing, or when the file is not a
// regular file.
std::string ReadProfileString(Platform& os, const Place& ini, const std::string& section,
                              const std::string& key, size_t max_chars);

}  // namespace fardel
