// A system call that a signal interrupted (EINTR) is made again: on NFS,
// FUSE and CIFS an open, a read, a write, an fsync or a lock may be
// interrupted long after it began. For the platform's implementations and
// the console's OS layer, the code beside the system.
#pragma once

#include <cerrno>

namespace fardel {

// Makes the call again for as long as it fails with EINTR. close is never
// made again: the descriptor is gone either way.
template <typename Call>
auto Retried(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace fardel
