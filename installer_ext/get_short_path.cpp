#include <cstring>

#include "installer_variables.h"
#include "tamsel_os.h"

namespace tamsel {
namespace {

// The platform's short-form buffer: 269 characters.
constexpr size_t kShortPathChars = 269;

// Makes each folder of path from the top down. The first piece (normally
// the drive) is never made itself; runs of separators count as one.
void BuildFolders(const char* path) {
  char building[kPathBuffer] = "";
  size_t used = 0;
  const char* p = path;
  bool first = true;
  if (kLeadingSeparatorIsRoot && *p == kSeparator) {
    building[used++] = kSeparator;  // the root is the first piece
    first = false;
  }
  while (*p) {
    while (*p == kSeparator) ++p;
    const char* end = p;
    while (*end && *end != kSeparator) ++end;
    if (end == p) break;
    const size_t piece = static_cast<size_t>(end - p);
    const size_t joiner = (first || used == 0 || building[used - 1] == kSeparator) ? 0 : 1;
    if (used + joiner + piece >= sizeof building) return;
    if (joiner) building[used++] = kSeparator;
    memcpy(building + used, p, piece);
    used += piece;
    building[used] = '\0';
    if (!first) MakeFolder(building);
    first = false;
    p = end;
  }
}

}  // namespace

void GetShortPathOf(InstallerVariables* table) {
  char main_dir[kPathBuffer];
  char short_dir[kPathBuffer] = "";
  GetVariable(main_dir, sizeof main_dir, "MainDir", table);

  // Without a folder to make there is nothing to do but say so.
  if (main_dir[0] != '\0') {
    if (!ChangeDirectory(main_dir)) BuildFolders(main_dir);
    if (!ShortPathOf(main_dir, short_dir, kShortPathChars)) short_dir[0] = '\0';
  }
  SetVariable(short_dir, "ShortDir", table);
}

}  // namespace tamsel
