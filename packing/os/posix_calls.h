// The system calls as the POSIX platform makes them: again when a signal
// interrupted them, and failures in the system's words. For the platform of
// this folder alone.
#pragma once

#include <cerrno>
#include <string>

#include "retried.h"

namespace fardel::posix {

// The system's words for an errno value; strerror_r, unlike strerror, may be
// called from several threads at once.
std::string ErrorText(int code = errno);

}  // namespace fardel::posix
