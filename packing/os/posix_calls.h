// The system calls as the POSIX platform makes them: again when a signal
// interrupted them, and failures in the system's words. For the platform of
// this folder alone.
#pragma once

#include <cerrno>
#include <string>

namespace fardel::posix {

// Makes the call again for as long as a signal interrupts it (EINTR), which
// on NFS, FUSE and CIFS may happen to an open, a read, a write, an fsync
// or a lock long after it began. close is never made again: the descriptor
// is gone either way.
template <typename Call>
auto Retried(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// The system's words for an errno value; strerror_r, unlike strerror, may be
// called from several threads at once.
std::string ErrorText(int code = errno);

}  // namespace fardel::posix
