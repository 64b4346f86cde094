// A reader for Windows profile (INI) files, for platforms without one:
// ReadProfileString reads the file and, where the platform has no profile
// call of its own, looks the key up with FindProfileValue. The lookup is
// declared here on its own so that the tests can run their table of INI texts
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

// What reading a profile file came to.
enum class ProfileFault {
  kNone,           // the file was read; the value may still be empty
  kNotFound,       // there is no file at the place
  kNotPermitted,   // it is there, but the user may not read it
  kCannotOpen,     // it is there, but could not be opened for another cause
  kCannotExamine,  // it was opened, but its size could not be told
  kTooLarge,       // it is larger than kMaxProfileBytes, and is not read
  kCannotRead,     // it could not be read to its end
};

struct ProfileValue {
  ProfileFault fault = ProfileFault::kNone;
  std::string error;  // the system's words for the fault; may be empty
  std::string value;  // empty when the section or the key is missing
};

// The profile value of key in section of the plain file at the place. The
// file is opened and read through the platform first, so that a file that
// cannot be read is told as such, with the system's words, and never taken
// for a file without the key. The value is then looked up through the
// system's own profile call where the platform has one, else through
// FindProfileValue on what was read.
ProfileValue ReadProfileString(Platform& os, const Place& ini, const std::string& section,
                               const std::string& key, size_t max_chars);

}  // namespace fardel
