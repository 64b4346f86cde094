// The system's text for a Win32 error code, for messages to the user.
// Windows only; implemented by the platform layer.
#pragma once

#include <string>

namespace fardel {

// The text without its closing period and line break, or "error N" when the
// system has none for code.
std::string Win32ErrorText(unsigned long code);

}  // namespace fardel
