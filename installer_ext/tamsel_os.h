// The little that GetShortPath needs of the operating system.
#pragma once

#include <cstddef>

namespace tamsel {

extern const char kSeparator;
// Whether a path's leading separator names the root (POSIX), rather than
// being passed over while the folders are built up (Windows).
extern const bool kLeadingSeparatorIsRoot;

bool ChangeDirectory(const char* path);
void MakeFolder(const char* path);  // failure (it exists already) is ignored
// The short (8.3) form of an existing folder; false when there is none or it
// does not fit.
bool ShortPathOf(const char* path, char* buffer, size_t buffer_size);

}  // namespace tamsel
